#!/usr/bin/python3
"""Upload throughput and memory of the FTP session, compared with `curl -T`.

    bench/ftp_throughput.py [rounds]     (builds in build-bench/)

Uploads a file, in turns, with the session class (bench_ftp_upload) and with `curl -T`, both in
passive mode: 64 MiB to the device simulator, then 256 MiB to bench/ftp_sink.py, a receiver that
throws the data away and so shows the uploaders' own limits. Each round stores under a fresh remote name,
so that no upload finds an old file to replace. Both tools are timed over the same window, from
their first data to the server's final reply (each program measures its own), and as whole
processes (start, login, upload, QUIT). Prints medians with min and max, and the ratio session/curl
(the median of the rounds' ratios; goal: at least 0.95). Then uploads a 256 MiB file with the
session class and prints its peak resident memory (goal: below 30 MB). Not part of the test suite;
on a shared machine run enough rounds and read the spread.
"""

import glob
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
UPLOADER = os.path.join(BUILD, "bin", "bench_ftp_upload")
SIMULATOR = os.path.join(ROOT, "tests", "sim", "device_sim.py")
SINK = os.path.join(ROOT, "bench", "ftp_sink.py")
USER = "bench"
PASSWORD = "bench-secret"
MIB = 1024 * 1024


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DQUILLMARK_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "bench_ftp_upload"], check=True,
                   stdout=subprocess.DEVNULL)


def write_random_file(path, size):
    with open(path, "wb") as out:
        for _ in range(size // MIB):
            out.write(os.urandom(MIB))
    return path


def start_receiver(command):
    receiver = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = receiver.stdout.readline()
    if not line.startswith("PORT "):
        raise RuntimeError("%s did not start: %r" % (os.path.basename(command[1]), line))
    return receiver, int(line.split()[1])


def start_simulator(work):
    scenario = os.path.join(work, "scenario.json")
    with open(scenario, "w") as out:
        json.dump({"user": USER, "password": PASSWORD}, out)
    return start_receiver(["/usr/bin/python3", SIMULATOR, "--scenario", scenario,
                           "--root", os.path.join(work, "device")])


def stop(receiver):
    receiver.stdin.close()
    receiver.wait(timeout=10)


def timed(command, env=None):
    start = time.perf_counter()
    result = subprocess.run(command, env=env, check=True, stdout=subprocess.PIPE, text=True)
    return time.perf_counter() - start, result.stdout


def upload_with_session(port, path, name):
    env = dict(os.environ, QUILLMARK_BENCH_PASSWORD=PASSWORD)
    return timed([UPLOADER, str(port), USER, path, name], env)


def upload_with_curl(port, path, name, netrc):
    return timed(["curl", "-sS", "--netrc-file", netrc, "--ftp-pasv", "--disable-epsv", "-T", path,
                  "-w", "total=%{time_total} pretransfer=%{time_pretransfer}",
                  "ftp://127.0.0.1:%d/%s" % (port, name)])


def report_field(output, key):
    fields = dict(item.split("=", 1) for item in output.split())
    return fields[key]


def transfer_seconds(tool, output):
    if tool == "session":
        return float(report_field(output, "seconds"))
    return float(report_field(output, "total")) - float(report_field(output, "pretransfer"))


def remove_stored(work):
    for path in glob.glob(os.path.join(work, "device", "**", "*.bin"), recursive=True):
        os.remove(path)


def compare(port, path, netrc, rounds, work):
    """Alternating rounds; returns {window: {tool: [seconds per round]}}."""
    times = {"transfer": {"session": [], "curl": []}, "whole process": {"session": [], "curl": []}}
    for turn in range(rounds):
        runs = [("session", lambda name: upload_with_session(port, path, name)),
                ("curl", lambda name: upload_with_curl(port, path, name, netrc))]
        # Alternate who goes first, so that neither always meets a warmer receiver.
        for tool, run in runs if turn % 2 == 0 else reversed(runs):
            seconds, output = run("%s-%d-%d.bin" % (tool.capitalize(), os.getpid(), turn))
            times["whole process"][tool].append(seconds)
            times["transfer"][tool].append(transfer_seconds(tool, output))
            remove_stored(work)
    return times


def spread(values):
    return "median %.3f  min %.3f  max %.3f" % (statistics.median(values), min(values), max(values))


def print_comparison(receiver, times, rounds, mebibytes):
    print("%d MiB uploads to the %s, %d rounds each" % (mebibytes, receiver, rounds))
    for window, by_tool in times.items():
        ratios = [c / s for s, c in zip(by_tool["session"], by_tool["curl"])]
        print("  %s:" % window)
        for tool in ("session", "curl"):
            print("    %-8s %7.1f MiB/s  (s: %s)" % (tool, mebibytes / statistics.median(by_tool[tool]),
                                                     spread(by_tool[tool])))
        print("    throughput ratio session/curl: %s  (goal >= 0.95)" % spread(ratios))


def main(argv):
    rounds = int(argv[1]) if len(argv) > 1 else 9
    build()
    print("load average: %.2f %.2f %.2f" % os.getloadavg())
    with tempfile.TemporaryDirectory(prefix="ftp_bench_") as work:
        netrc = os.path.join(work, "netrc")
        with open(os.open(netrc, os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
            out.write("machine 127.0.0.1 login %s password %s\n" % (USER, PASSWORD))
        small = write_random_file(os.path.join(work, "upload64.bin"), 64 * MIB)
        device, port = start_simulator(work)
        try:
            print_comparison("device simulator", compare(port, small, netrc, rounds, work), rounds, 64)
        finally:
            stop(device)
        os.remove(small)

        large = write_random_file(os.path.join(work, "upload256.bin"), 256 * MIB)
        sink, port = start_receiver(["/usr/bin/python3", SINK])
        try:
            print_comparison("discarding receiver", compare(port, large, netrc, rounds, work), rounds, 256)
            _, output = upload_with_session(port, large, "Session256.bin")
        finally:
            stop(sink)
        peak_mb = int(report_field(output, "peak_rss_kb")) / 1000
        print("256 MiB upload with the session class: peak resident memory %.1f MB (goal < 30 MB)" % peak_mb)
    print("load average: %.2f %.2f %.2f" % os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
