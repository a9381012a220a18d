#!/usr/bin/python3
"""Simulated network-family device: the FTP server of its bootloader, on 127.0.0.1.

    device_sim.py --scenario FILE.json [--events FILE.jsonl] [--root DIR]

Prints "PORT <n>" on standard output when it listens. Ends when its standard
input reaches end of file, when its parent process goes, or on SIGTERM/SIGINT.
See README.md for the scenario keys and the event log.
"""

import argparse
import errno
import fcntl
import logging
import os
import posixpath
import random
import select
import shutil
import signal
import socket
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The device speaks plain FTP; without this pyftpdlib loads the TLS library,
# which makes every start of the simulator several times slower.
sys.modules.setdefault("OpenSSL", None)

from pyftpdlib.authorizers import DummyAuthorizer  # noqa: E402
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler  # noqa: E402
from pyftpdlib.ioloop import IOLoop  # noqa: E402
from pyftpdlib.log import logger as ftp_logger  # noqa: E402
from pyftpdlib.servers import FTPServer  # noqa: E402

import scenario as scenario_file  # noqa: E402
from scenario import LISTING_COMMANDS, TRANSFER_COMMANDS  # noqa: E402
from device_model import Device  # noqa: E402
from event_log import EventLog  # noqa: E402

HOST = "127.0.0.1"
LOWEST_PORT = 20000
PORT_TRIES = 200
# Every simulator on the machine locks a file named after its port here while it lives.
PORT_LOCK_FOLDER = os.path.join(tempfile.gettempdir(), "quillmark-device-sim-ports")
LISTEN_BACKLOG = 100


def system_port_range():
    """The range of ports the system gives out on its own (ip_local_port_range)."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as text:
            low, high = (int(value) for value in text.read().split())
            return low, high
    except (OSError, ValueError):
        return 32768, 60999
WATCH_INTERVAL = 0.1
REBIND_RETRY = 0.05
PATH_EVENTS = {"CWD": "cwd", "XCWD": "cwd", "CDUP": "cwd", "XCUP": "cwd",
               "MKD": "mkd", "XMKD": "mkd", "RMD": "rmd", "XRMD": "rmd"}
LIST_FLAGS = ("-a", "-l", "-al", "-la")


class Transfer:
    """One STOR, RETR or listing from its command to the close of its data connection."""

    def __init__(self, command, folder, name, faults):
        self.command = command
        self.folder = folder
        self.name = name
        self.faults = faults

    def fault(self, fault_type):
        return next((f for f in self.faults if f.type == fault_type), None)


class DeviceDtpHandler(ThrottledDTPHandler):
    """Data connection that lets the session decide the final reply."""

    def enable_receiving(self, type, cmd):
        self._limit_rate(self.cmd_channel.transfer_rate())
        super().enable_receiving(type, cmd)

    def push_with_producer(self, producer):
        self._limit_rate(self.cmd_channel.transfer_rate())
        super().push_with_producer(producer)

    def _limit_rate(self, bytes_per_second):
        if bytes_per_second:
            self.read_limit = self.write_limit = bytes_per_second
            chunk = max(1, min(bytes_per_second // 4, 65536))
            self.ac_in_buffer_size = self.ac_out_buffer_size = chunk
            # A slow device has small buffers: what its network stack acknowledges is about what it
            # has taken, not megabytes queued in this machine's receive buffer.
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, chunk)

    def close(self):
        close_control = False
        if not self._closed:
            if self.file_obj is not None and not self.file_obj.closed:
                self.file_obj.close()
            close_control = self.cmd_channel.transfer_closing(self)
        super().close()
        if close_control:
            self.cmd_channel.drop("fault")


class DeviceFtpHandler(FTPHandler):
    """Control connection of the device; `sim` is set on a subclass per server."""

    sim = None
    dtp_handler = DeviceDtpHandler
    auth_failed_timeout = 0
    banner = "Device FTP server ready."

    def __init__(self, conn, server, ioloop=None):
        self.session = self.sim.next_session()
        self._silent = False
        self._close_reason = "closed"
        self._transfer = None
        self._target = None
        super().__init__(conn, server, ioloop)

    @property
    def scenario(self):
        return self.sim.scenario

    def emit(self, event, **fields):
        self.sim.events.emit(event, session=self.session, **fields)

    # --- connection

    def handle(self):
        self.sim.sessions.add(self)
        fault = self.scenario.find_fault("silent_listener")
        if fault is not None and self.session >= fault.options["from_session"]:
            fault.fire()
            self._silent = True
        self.emit("connect", peer_port=self.remote_port, silent=self._silent)
        if not self._silent:
            super().handle()

    def found_terminator(self):
        if self._silent:
            self._in_buffer, self._in_buffer_len = [], 0
            return
        super().found_terminator()

    def handle_timeout(self):
        if self._silent:
            self.close()
        else:
            super().handle_timeout()

    def drop(self, reason):
        self._close_reason = reason
        self.close()

    def close(self):
        if self._closed:
            return super().close()
        announced = self in self.sim.sessions
        self.sim.sessions.discard(self)
        pending, self._transfer = self._transfer, None
        super().close()
        if pending is not None and pending.command == "STOR":
            self._record_upload(pending, complete=False, discarded=False, reply=None)
        if announced:
            self.emit("disconnect", reason=self._close_reason)

    def on_login(self, username):
        self.emit("login", user=username, ok=True)

    def on_login_failed(self, username, password):
        self.emit("login", user=username, ok=False)

    # --- commands

    def _virtual(self, arg):
        return self.fs.ftpnorm(arg or self.fs.cwd)

    def _target_of(self, cmd, arg):
        """(folder, name) that a command works on, as the fault matchers see it."""
        if cmd in LISTING_COMMANDS or cmd == "MLST":
            return self._virtual("" if arg.lower() in LIST_FLAGS else arg), None
        if cmd in ("CDUP", "XCUP"):
            arg = ".."
        elif not arg or not self.proto_cmds.get(cmd, {}).get("perm"):
            return self.fs.cwd, None
        path = self._virtual(arg)
        return posixpath.dirname(path), posixpath.basename(path)

    def pre_process_command(self, line, cmd, arg):
        self._target = None
        if self.authenticated and not self._silent:
            self._target = self._target_of(cmd, arg)
            if self._reply_fault(cmd):
                return
        super().pre_process_command(line, cmd, arg)

    def _reply_fault(self, cmd):
        """Answers a command with a fault's reply instead of running it."""
        folder, name = self._target
        for fault_type in ("deny", "fail_listing"):
            fault = self.scenario.find_fault(fault_type, cmd, folder, name)
            if fault is not None:
                fault.fire()
                self.emit("fault", type=fault_type, command=cmd, folder=folder, name=name)
                self.respond(fault.reply)
                self._command_failed(cmd, fault.reply)
                return True
        return False

    def process_command(self, cmd, *args, **kwargs):
        if cmd in TRANSFER_COMMANDS and self._target is not None:
            self._transfer = self._new_transfer(cmd)
        super().process_command(cmd, *args, **kwargs)
        reply = self._last_response
        if cmd in PATH_EVENTS or cmd == "DELE":
            self._path_command_done(cmd, reply)
        elif cmd in TRANSFER_COMMANDS and reply[:1] in ("4", "5"):
            self._transfer = None
            self._command_failed(cmd, reply)

    def _path_command_done(self, cmd, reply):
        ok = reply.startswith("2")
        folder, name = self._target
        fields = dict(ok=ok) if ok else dict(ok=ok, reply=reply)
        if cmd == "DELE":
            self.emit("dele", folder=folder, name=name, **fields)
            if ok:
                self.sim.device.file_deleted(folder, name)
        else:
            self.emit(PATH_EVENTS[cmd], path=posixpath.join(folder, name), cwd=self.fs.cwd, **fields)

    def _command_failed(self, cmd, reply):
        folder, name = self._target
        if cmd in LISTING_COMMANDS:
            self.emit("list", command=cmd, folder=folder, ok=False, reply=reply)
        elif cmd in PATH_EVENTS or cmd == "DELE":
            self._path_command_done(cmd, reply)
        elif cmd in ("STOR", "RETR"):
            self.emit(cmd.lower(), folder=folder, name=name, size=0, complete=False,
                      ok=False, reply=reply)

    def ftp_PASV(self, line):
        fault = self.scenario.find_fault("wrong_pasv_address", "PASV")
        if fault is None:
            return super().ftp_PASV(line)
        fault.fire()
        self.emit("fault", type=fault.type, command="PASV", address=fault.options["address"])
        self.masquerade_address = fault.options["address"]
        try:
            return super().ftp_PASV(line)
        finally:
            del self.masquerade_address

    # --- transfers

    def _new_transfer(self, cmd):
        folder, name = self._target
        faults = []
        for fault_type in ("abort_transfer", "withhold_final_reply", "close_after_data"):
            fault = self.scenario.find_fault(fault_type, cmd, folder, name)
            if fault is not None:
                faults.append(fault)
        slow = self.scenario.find_fault("slow_transfer", cmd, folder, name)
        if slow is not None:
            slow.fire()
            self.emit("fault", type=slow.type, command=cmd, folder=folder, name=name)
            faults.append(slow)
        return Transfer(cmd, folder, name, faults)

    def transfer_rate(self):
        fault = self._transfer.fault("slow_transfer") if self._transfer else None
        return fault.options["bytes_per_second"] if fault else 0

    def transfer_closing(self, dtp):
        """Settles the final reply of the transfer whose data connection closes.
        Returns True when the control connection is to be closed as well."""
        transfer, self._transfer = self._transfer, None
        if transfer is None:
            return False
        reply = dtp._resp[0] if dtp._resp else None
        complete = dtp.transfer_finished
        discarded = close_control = False
        reply_faults = [f for f in transfer.faults if f.type != "slow_transfer"]
        for fault in reply_faults if complete else ():
            fault.fire()
            self.emit("fault", type=fault.type, command=transfer.command,
                      folder=transfer.folder, name=transfer.name)
            if fault.type == "abort_transfer":
                reply, discarded = fault.reply, True
            else:
                reply = None
                close_control = fault.type == "close_after_data"
            break
        dtp._resp = (reply, ftp_logger.debug) if reply else ()
        self._record_transfer(transfer, dtp, complete, discarded, reply)
        return close_control

    def _record_transfer(self, transfer, dtp, complete, discarded, reply):
        ok = reply is not None and reply.startswith("2") and not discarded
        if transfer.command == "STOR":
            self._record_upload(transfer, complete, discarded, reply)
        elif transfer.command == "RETR":
            self.emit("retr", folder=transfer.folder, name=transfer.name,
                      size=dtp.tot_bytes_sent, complete=complete, ok=ok, reply=reply)
        else:
            self.emit("list", command=transfer.command, folder=transfer.folder, ok=ok, reply=reply)

    def _record_upload(self, transfer, complete, discarded, reply):
        self.sim.device.upload_finished(self.session, transfer.folder, transfer.name,
                                        complete, discarded, reply)


class SimServer:
    """The listener, the sessions, the reset choreography and the process's life."""

    def __init__(self, scenario, root, events):
        self.scenario = scenario
        self.events = events
        self.ioloop = IOLoop()
        self.sessions = set()
        self.port = 0
        self.listener = None
        self.reservation = PortReservation()
        self.stopping = False
        self._session_count = 0
        self._reset_pending = False
        self._handler = self._handler_class(scenario, root)
        # The parent is taken before the port is announced: a parent that ends right after
        # reading it must still be seen to go.
        self._watcher = ParentWatcher(self.stop)
        self.device = Device(scenario, root, events, self.ioloop.call_later, self.schedule_reset)

    def _handler_class(self, scenario, root):
        authorizer = DummyAuthorizer()
        authorizer.add_user(scenario.user, scenario.password, root, perm="elradfmwMT")
        return type("BoundDeviceFtpHandler", (DeviceFtpHandler,),
                    {"sim": self, "authorizer": authorizer})

    def next_session(self):
        self._session_count += 1
        return self._session_count

    def start(self):
        self.device.build()
        self._listen()
        return self.port

    def _listen(self):
        """Listens on the device's port; the first time on a port of its own (_claim_port)."""
        sock = listening_socket(self.port) if self.port else self._claim_port()
        self.listener = FTPServer(sock, self._handler, ioloop=self.ioloop, backlog=LISTEN_BACKLOG)
        self.port = self.listener.address[1]

    def _claim_port(self):
        return claim_port(self.reservation)

    # --- reset

    def schedule_reset(self):
        if not self._reset_pending:
            self._reset_pending = True
            self.ioloop.call_later(self.scenario.reset_delay, self._reset)

    def _reset(self):
        self._reset_pending = False
        if self.listener is not None:
            self.listener.close()
            self.listener = None
        summary = self.device.reboot()
        downtime = self.scenario.reset_downtime
        self.events.emit("reset", downtime=downtime, **summary)
        for session in list(self.sessions):
            session.drop("reset")
        if downtime is not None:
            self.ioloop.call_later(downtime, self._come_back)

    def _come_back(self):
        try:
            self._listen()
        except OSError as error:
            logging.warning("cannot listen again on port %d yet: %s", self.port, error)
            self.ioloop.call_later(REBIND_RETRY, self._come_back)
            return
        self.events.emit("up", port=self.port, firmware_version=self.device.firmware_version,
                         config_version=self.device.config_version)

    # --- life of the process

    def run(self):
        self.ioloop.call_every(WATCH_INTERVAL, self._watcher.check)
        while True:
            soonest = self.ioloop.sched.poll()
            if self.stopping:
                break
            timeout = WATCH_INTERVAL if soonest is None else min(WATCH_INTERVAL, soonest)
            self.ioloop.poll(max(timeout, 0.001))
        self._shut_down()

    def stop(self, *_):
        self.stopping = True

    def _shut_down(self):
        for session in list(self.sessions):
            session.drop("shutdown")
        self.ioloop.close()
        self.events.emit("stop")
        self.events.close()


def claim_port(reservation):
    """A socket listening on a free port below the range the system hands out for its own
    ports (outgoing connections, listeners on port 0), whose reservation this simulator holds
    for its whole life: while the device is down after a reset, neither a connection nor
    another simulator on a busy machine is given its port, so it comes back on it. The port is
    bound and listened on at once, never probed first, so two simulators never start on one
    port. Port 0 (the system's choice) when that range leaves no room."""
    low = system_port_range()[0]
    candidates = list(range(LOWEST_PORT, low))
    random.shuffle(candidates)
    for port in candidates[:PORT_TRIES]:
        if not reservation.take(port):
            continue
        sock = listening_socket(port, busy_ok=True)
        if sock is not None:
            return sock
    reservation.release()
    return listening_socket(0)


def listening_socket(port, busy_ok=False):
    """A TCP socket listening on the port on HOST; None for a port in use when busy_ok. It listens
    at once: two sockets may both bind a port that neither listens on yet, but only one listens."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        sock.bind((HOST, port))
        sock.listen(LISTEN_BACKLOG)
    except OSError as error:
        sock.close()
        if busy_ok and error.errno == errno.EADDRINUSE:
            return None
        raise
    return sock


class PortReservation:
    """A port kept for this simulator: an exclusive lock on the file named after it in
    PORT_LOCK_FOLDER, which every simulator takes before it binds a port and holds until it ends
    (the system drops the lock however the process ends). Without the folder (another user's, not
    writable) a port is taken unreserved."""

    def __init__(self):
        self.handle = None

    def take(self, port):
        """True when this simulator now holds the port's reservation (and no other one)."""
        try:
            os.makedirs(PORT_LOCK_FOLDER, mode=0o1777, exist_ok=True)
            handle = open(os.path.join(PORT_LOCK_FOLDER, "%d.lock" % port), "a")
        except OSError:
            self.release()
            return True
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            handle.close()
            return False
        self.release()
        self.handle = handle
        return True

    def release(self):
        if self.handle is not None:
            self.handle.close()
            self.handle = None


class ParentWatcher:
    """Calls on_gone when standard input reaches end of file or the parent process changes."""

    def __init__(self, on_gone):
        self.on_gone = on_gone
        self.parent = os.getppid()
        self.stdin = sys.stdin.fileno() if sys.stdin is not None else None

    def check(self):
        if os.getppid() != self.parent or self._stdin_ended():
            self.on_gone()

    def _stdin_ended(self):
        if self.stdin is None:
            return False
        try:
            readable, _, _ = select.select([self.stdin], [], [], 0)
            return bool(readable) and os.read(self.stdin, 65536) == b""
        except (OSError, ValueError):
            self.stdin = None
            return False


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Simulated network device (FTP bootloader).")
    parser.add_argument("--scenario", required=True, help="JSON file: device state and faults")
    parser.add_argument("--events", help="JSON-lines event log to write")
    parser.add_argument("--root", help="the device's file system (default: a temporary folder)")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    logging.basicConfig(stream=sys.stderr, level=logging.WARNING,
                        format="device_sim: %(levelname)s %(message)s")
    try:
        scenario = scenario_file.load(args.scenario)
    except (OSError, ValueError) as error:
        print("device_sim: bad scenario %s: %s" % (args.scenario, error), file=sys.stderr)
        return 2
    own_root = args.root is None
    root = tempfile.mkdtemp(prefix="device_sim_") if own_root else os.path.abspath(args.root)
    os.makedirs(root, exist_ok=True)
    events = EventLog(os.path.abspath(args.events) if args.events else None)
    server = SimServer(scenario, root, events)
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, server.stop)
    try:
        print("PORT %d" % server.start(), flush=True)
        server.run()
    finally:
        if own_root:
            shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
