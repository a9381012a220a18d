#!/usr/bin/python3
"""Upload throughput and memory of the FTP session against the device simulator.

    bench/ftp_throughput.py [rounds]     (builds in build-bench/)

Uploads a 64 MiB file to the simulator, in turns, with the session class (bench_ftp_upload) and
with `curl -T`, both in passive mode; prints the median throughput of each and their ratio
(goal: at least 0.95), for the transfer itself (from the upload command to the server's final
reply; each program measures its own) and for the whole process (start, login, upload, QUIT).
Then uploads a 256 MiB file with the session class and prints its peak resident memory (goal:
below 80 MB). Not part of the test suite.
"""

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


def start_simulator(work):
    scenario = os.path.join(work, "scenario.json")
    with open(scenario, "w") as out:
        json.dump({"user": USER, "password": PASSWORD}, out)
    device = subprocess.Popen(["/usr/bin/python3", SIMULATOR, "--scenario", scenario,
                               "--root", os.path.join(work, "device")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = device.stdout.readline()
    if not line.startswith("PORT "):
        raise RuntimeError("the device simulator did not start: %r" % line)
    return device, int(line.split()[1])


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


def transfer_seconds(name, output):
    if name == "session":
        return float(report_field(output, "seconds"))
    return float(report_field(output, "total")) - float(report_field(output, "pretransfer"))


def rates(times):
    return 64 / statistics.median(times), " ".join("%.3f" % t for t in times)


def main(argv):
    rounds = int(argv[1]) if len(argv) > 1 else 9
    build()
    with tempfile.TemporaryDirectory(prefix="ftp_bench_") as work:
        netrc = os.path.join(work, "netrc")
        with open(os.open(netrc, os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
            out.write("machine 127.0.0.1 login %s password %s\n" % (USER, PASSWORD))
        device, port = start_simulator(work)
        try:
            small = write_random_file(os.path.join(work, "upload64.bin"), 64 * MIB)
            whole = {"session": [], "curl": []}
            transfer = {"session": [], "curl": []}
            for turn in range(rounds):
                # Alternate who goes first, so that neither always meets a warmer device.
                runs = [("session", lambda: upload_with_session(port, small, "Session64.bin")),
                        ("curl", lambda: upload_with_curl(port, small, "Curl64.bin", netrc))]
                for name, run in runs if turn % 2 == 0 else reversed(runs):
                    seconds, output = run()
                    whole[name].append(seconds)
                    transfer[name].append(transfer_seconds(name, output))
            print("64 MiB uploads, %d rounds each, medians" % rounds)
            for label, times in (("transfer", transfer), ("whole process", whole)):
                session_rate, session_list = rates(times["session"])
                curl_rate, curl_list = rates(times["curl"])
                print("  %s:" % label)
                print("    session class: %7.1f MiB/s  (%s s)" % (session_rate, session_list))
                print("    curl -T:       %7.1f MiB/s  (%s s)" % (curl_rate, curl_list))
                print("    ratio session/curl: %.3f  (goal >= 0.95)" % (session_rate / curl_rate))
            os.remove(small)

            large = write_random_file(os.path.join(work, "upload256.bin"), 256 * MIB)
            _, output = upload_with_session(port, large, "Session256.bin")
            peak_mb = int(report_field(output, "peak_rss_kb")) / 1000
            print("256 MiB upload with the session class: peak resident memory %.1f MB (goal < 80 MB)" % peak_mb)
        finally:
            device.stdin.close()
            device.wait(timeout=10)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
