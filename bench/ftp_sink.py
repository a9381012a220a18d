#!/usr/bin/python3
"""A minimal FTP receiver on 127.0.0.1 that throws uploaded data away: faster than the device
simulator, so that a benchmark sees the uploader's own limits.

    bench/ftp_sink.py

Prints "PORT <n>" when it listens; ends when its standard input reaches end of file. Accepts any
login, passive mode only (PASV, EPSV), STOR only; every other command gets a plain positive reply.
"""

import socket
import socketserver
import sys
import threading

HOST = "127.0.0.1"
CHUNK = 1024 * 1024


class Session(socketserver.StreamRequestHandler):
    def reply(self, line):
        self.wfile.write((line + "\r\n").encode("ascii"))
        self.wfile.flush()

    def open_passive(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind((HOST, 0))
        listener.listen(1)
        return listener

    def receive(self, listener):
        connection, _ = listener.accept()
        listener.close()
        buffer = bytearray(CHUNK)
        with connection:
            while connection.recv_into(buffer):
                pass

    def handle(self):
        # Without it the final reply waits for the acknowledgement of the one before it, which the
        # client delays: some 40 ms on every upload.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        listener = None
        self.reply("220 Sink ready.")
        for raw in self.rfile:
            command, _, argument = raw.decode("latin-1").strip().partition(" ")
            command = command.upper()
            if command == "USER":
                self.reply("331 Password required.")
            elif command == "PASS":
                self.reply("230 Logged in.")
            elif command == "PWD":
                self.reply('257 "/" is the current folder.')
            elif command in ("PASV", "EPSV"):
                listener = self.open_passive()
                port = listener.getsockname()[1]
                if command == "PASV":
                    self.reply("227 Entering passive mode (127,0,0,1,%d,%d)." % (port // 256, port % 256))
                else:
                    self.reply("229 Entering extended passive mode (|||%d|)." % port)
            elif command == "STOR" and listener is None:
                self.reply("425 Passive mode first.")
            elif command == "STOR":
                self.reply("150 Ready for %s." % argument)
                self.receive(listener)
                listener = None
                self.reply("226 Transfer complete.")
            elif command == "QUIT":
                self.reply("221 Bye.")
                return
            else:
                self.reply("200 Ok.")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server((HOST, 0), Session)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
