#!/usr/bin/python3
"""Simulated run-file device: its TCP upload service on 127.0.0.1.

    runfile_sim.py --scenario FILE.json --out DIR [--port N]

Prints "PORT <n>" on standard output when it listens (port 0: the system picks one). Serves one
connection at a time and ends on SIGTERM, or when its standard input reaches end of file.

The device answers the four steps of an upload: "@remoteConn,1\\r", "@FBI,<size>\\r", the file's
bytes, "@FBP,\\r". Written to DIR:
  transcript.bin   every byte the PC sent, in order, over all connections
  received.bin     the file bytes of the last upload
  events.jsonl     one JSON object a line: connect, command, file, reply, fault, disconnect

Scenario keys, each optional:
  "connect", "size", "file", "bootloader": how the device answers that step, an object with
      "reply"       the reply text without terminator (default: the device's positive reply)
      "terminator"  appended to the reply (default "\\r")
      "pieces"      the reply (with terminator) split into this many pieces ...
      "piece_delay" ... with this many seconds between them
      "close_after" close the connection after the reply
      "action"      "silence" (no reply; the connection stays open), "close" (close instead of a
                    reply) or "reset" (reset instead of a reply)
  "file" also takes
      "drop_after"  close the connection after this many file bytes ("reset": true resets it)
      "read_size", "read_delay"  a slow reader: at most read_size bytes per read, delay after each
      "stop_after"  stop reading after this many file bytes, for "stop_for" seconds (default 2),
                    then read and throw away everything until the PC closes
      "flood"       send this many bytes of "~" before reading the file, then wait "flood_pause"
                    seconds (default 0.3)
  "early_replies": true   all four replies go out right after the first command, none later
"""

import argparse
import json
import os
import select
import signal
import socket
import struct
import sys
import time

HOST = "127.0.0.1"
DEFAULT_REPLIES = {
    "connect": "#remoteConn,KIVA Connected ",
    "size": "#FBI,OK,",
    "file": "#FBPREADY",
    "bootloader": "#FBI,OK,",
}


class Stopped(Exception):
    pass


class Session:
    def __init__(self, conn, scenario, out):
        self.conn = conn
        self.scenario = scenario
        self.out = out
        self.buffer = b""

    def log(self, event, **fields):
        fields.update(event=event, time=time.time())
        with open(os.path.join(self.out, "events.jsonl"), "a") as log:
            log.write(json.dumps(fields) + "\n")

    def record(self, data):
        with open(os.path.join(self.out, "transcript.bin"), "ab") as transcript:
            transcript.write(data)

    def receive(self, limit=65536):
        data = self.conn.recv(limit)
        if not data:
            raise ConnectionError("closed by the PC")
        self.record(data)
        return data

    def command(self):
        while b"\r" not in self.buffer:
            self.buffer += self.receive()
        line, self.buffer = self.buffer.split(b"\r", 1)
        text = line.decode("latin-1")
        self.log("command", text=text)
        return text

    def reset(self):
        self.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.conn.close()

    def reply_bytes(self, step):
        plan = self.scenario.get(step, {})
        return (plan.get("reply", DEFAULT_REPLIES[step]) + plan.get("terminator", "\r")).encode("latin-1")

    def answer(self, step):
        if self.scenario.get("early_replies"):
            if step == "connect":
                replies = b"".join(self.reply_bytes(name) for name in DEFAULT_REPLIES)
                self.conn.sendall(replies)
                self.log("fault", step=step, action="early_replies", text=replies.decode("latin-1"))
            return
        plan = self.scenario.get(step, {})
        action = plan.get("action")
        if action:
            self.log("fault", step=step, action=action)
            if action == "silence":
                while True:
                    self.receive()
            if action == "reset":
                self.reset()
            else:
                self.conn.close()
            raise Stopped()
        reply = self.reply_bytes(step)
        pieces = max(1, int(plan.get("pieces", 1)))
        size = -(-len(reply) // pieces)
        for start in range(0, len(reply), size):
            if start:
                time.sleep(plan.get("piece_delay", 0))
            self.conn.sendall(reply[start:start + size])
        self.log("reply", step=step, text=reply.decode("latin-1"))
        if plan.get("close_after"):
            self.conn.close()
            raise Stopped()

    def file(self, size):
        plan = self.scenario.get("file", {})
        drop_after = plan.get("drop_after")
        read_size = int(plan.get("read_size", 65536))
        stop_after = plan.get("stop_after")
        if plan.get("flood"):
            self.flood(int(plan["flood"]))
            time.sleep(plan.get("flood_pause", 0.3))
        data = bytearray(self.buffer)
        self.buffer = b""
        while len(data) < size:
            if stop_after is not None and len(data) >= stop_after:
                self.log("fault", step="file", action="stop", after=len(data))
                time.sleep(plan.get("stop_for", 2))
                while True:
                    self.conn.recv(65536) or self.closed()
            if drop_after is not None and len(data) >= drop_after:
                self.log("fault", step="file", action="drop", after=len(data))
                if plan.get("reset"):
                    self.reset()
                else:
                    self.conn.close()
                raise Stopped()
            want = min(read_size, size - len(data))
            for limit in (drop_after, stop_after):
                if limit is not None:
                    want = min(want, max(1, limit - len(data)))
            data += self.receive(want)
            if plan.get("read_delay"):
                time.sleep(plan["read_delay"])
        self.buffer = bytes(data[size:])
        del data[size:]
        with open(os.path.join(self.out, "received.bin"), "wb") as received:
            received.write(data)
        self.log("file", size=len(data))

    def flood(self, size):
        block = b"~" * 65536
        sent = 0
        while sent < size:
            self.conn.sendall(block[:min(len(block), size - sent)])
            sent += min(len(block), size - sent)
        self.log("fault", step="file", action="flood", size=size)

    @staticmethod
    def closed():
        raise ConnectionError("closed by the PC")

    def run(self):
        self.command()
        self.answer("connect")
        size_command = self.command()
        self.answer("size")
        self.file(int(size_command.split(",", 1)[1]) if "," in size_command else 0)
        self.answer("file")
        self.command()
        self.answer("bootloader")
        while True:  # until the PC closes
            self.receive()


def serve(listener, scenario, out):
    while True:
        readable, _, _ = select.select([listener, sys.stdin], [], [], 0.1)
        if sys.stdin in readable and not os.read(sys.stdin.fileno(), 4096):
            return
        if listener not in readable:
            continue
        conn, _ = listener.accept()
        session = Session(conn, scenario, out)
        session.log("connect")
        try:
            session.run()
        except (ConnectionError, OSError, Stopped):
            pass
        try:
            conn.close()
        except OSError:
            pass
        session.log("disconnect")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    with open(args.scenario) as scenario_file:
        scenario = json.load(scenario_file)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if {"read_size", "stop_after"} & set(scenario.get("file", {})):  # a small window: the PC waits on the reader
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    listener.bind((HOST, args.port))
    listener.listen(1)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    serve(listener, scenario, args.out)


if __name__ == "__main__":
    main()
