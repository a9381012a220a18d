#!/usr/bin/python3
"""Stand-in for the protocol-map tool and the logic IDE in tests.

Called with one argument, the path of its settings file. It appends its argv and the settings
file's bytes as one JSON line to "<input file>.invocations", then does what the input file asks,
one directive a line:
  exit=N         exit with status N (after writing the output unless no-output is given)
  no-output      write no output binary
  sleep=SECONDS  sleep before anything else
  stdout=TEXT    write TEXT and a line end to standard output (CR LF with stdout-crlf=TEXT)
  stdout-tail=TEXT  write TEXT to standard output without a line end, last
  stderr=TEXT    write TEXT and a line end to standard error
  crash          end through SIGABRT
  empty-output   write an output binary of no bytes
  ignore-term    ignore SIGTERM from here on
  wait-for=PATH  wait until PATH exists
Without directives it writes the output binary, b"BUILT\\n" followed by the input file's bytes,
and exits 0. The record of a run also names what its standard input, output and error are
connected to.
"""
import base64
import json
import os
import re
import signal
import sys
import time


def settings_values(data):
    values = {}
    for line in data.split(b"\r\n"):
        match = re.match(rb"^(\w+) ?= ?(.*)$", line)
        if match:
            values[match.group(1).decode()] = match.group(2)
    return values


def standard_streams():
    streams = {}
    for fd in (0, 1, 2):
        try:
            streams[str(fd)] = os.readlink("/proc/self/fd/%d" % fd)
        except OSError:
            streams[str(fd)] = None
    return streams


def main():
    if len(sys.argv) != 2 or not os.path.isfile(sys.argv[1]):
        sys.stderr.write("usage: tool_standin.py SETTINGS\n")
        return 99
    with open(sys.argv[1], "rb") as f:
        settings = f.read()
    values = settings_values(settings)
    input_path = os.fsdecode(values.get("InputFile", b""))
    output_path = os.fsdecode(values.get("OutputFile", b""))
    if not os.path.isabs(input_path) or not os.path.isabs(output_path):
        sys.stderr.write("tool_standin.py: InputFile and OutputFile must be absolute paths\n")
        return 98
    with open(input_path + ".invocations", "a") as log:
        log.write(json.dumps({"argv": sys.argv, "pid": os.getpid(),
                              "streams": standard_streams(), "settings": base64.b64encode(settings).decode()}) + "\n")
    with open(input_path, "rb") as f:
        source = f.read()
    directives = [line.strip() for line in source.decode(errors="replace").splitlines()]
    code = 0
    write_output = True
    tail = None
    empty_output = False
    for directive in directives:
        name, _, value = directive.partition("=")
        if name == "sleep":
            time.sleep(float(value))
        elif name == "exit":
            code = int(value)
        elif name == "no-output":
            write_output = False
        elif name == "empty-output":
            empty_output = True
        elif name == "ignore-term":
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
        elif name == "wait-for":
            while not os.path.exists(value):
                time.sleep(0.01)
        elif name == "stdout":
            sys.stdout.buffer.write(value.encode() + b"\n")
            sys.stdout.flush()
        elif name == "stdout-crlf":
            sys.stdout.buffer.write(value.encode() + b"\r\n")
            sys.stdout.flush()
        elif name == "stdout-tail":
            tail = value
        elif name == "stderr":
            sys.stderr.write(value + "\n")
            sys.stderr.flush()
    if tail is not None:
        sys.stdout.buffer.write(tail.encode())
        sys.stdout.flush()
    if "crash" in directives:
        os.abort()
    if write_output:
        with open(output_path, "wb") as f:
            f.write(b"" if empty_output else b"BUILT\n" + source)
    return code


if __name__ == "__main__":
    sys.exit(main())
