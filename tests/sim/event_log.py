"""JSON-lines event log of the network device simulator, flushed line by line."""

import json
import time


class EventLog:
    def __init__(self, path=None):
        self._out = open(path, "w", encoding="utf-8") if path else None
        self._start = time.monotonic()

    def emit(self, event, **fields):
        if self._out is None:
            return
        record = {"time": round(time.monotonic() - self._start, 3), "event": event}
        record.update(fields)
        self._out.write(json.dumps(record) + "\n")
        self._out.flush()

    def close(self):
        if self._out is not None:
            self._out.close()
            self._out = None
