#!/usr/bin/env python3
"""A small HTTP(S) server on 127.0.0.1 for the HTTP client and download tests.

Started by the tests themselves; prints "PORT <port> <pid>" on its first line once it
listens.
Options: --owner PID ends the server when that process is gone (default: the parent);
--tls CERT KEY serves HTTPS with that certificate.

Paths:
  /data/<n>                n bytes (byte i = i % 251); honours "Range: bytes=a-"
  /nolength                a body without Content-Length
  /status/<code>           that status with the body "error <code>"
  /slow/<ms>               waits ms milliseconds, then answers "late"
  /slowdata/<n>/<ms>       n bytes in 1,000-byte pieces, ms milliseconds apart
  /post                    echoes a POST body
  /headers                 the request's header lines, one per line
  /disp/<mode>             10 bytes with a Content-Disposition header of mode
  /fail                    always 500
  /flaky/<key>/<k>/<n>     500 for the first k requests of key, then /data/<n>
  /cutonce/<n>/<m>         announces n bytes; without Range sends only m and closes
  /huge                    announces 2^60 bytes and sends none
  /log                     "METHOD PATH RANGE" lines of every earlier request
"""
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = []
LOCK = threading.Lock()
COUNTS = {}


def payload(n, start=0):
    return bytes((i % 251) for i in range(start, n))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def record(self):
        with LOCK:
            LOG.append("%s %s %s" % (self.command, self.path, self.headers.get("Range", "-")))

    def send_body(self, code, body, extra=None, length=True):
        self.send_response(code)
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def send_data(self, n):
        rng = self.headers.get("Range")
        if rng and rng.startswith("bytes="):
            start = int(rng[6:].split("-")[0])
            if start >= n:
                self.send_body(416, b"", {"Content-Range": "bytes */%d" % n})
                return
            self.send_body(206, payload(n, start), {"Content-Range": "bytes %d-%d/%d" % (start, n - 1, n)})
        else:
            self.send_body(200, payload(n))

    def do_GET(self):
        self.record()
        parts = [p for p in self.path.split("?")[0].split("/") if p]
        if not parts:
            self.send_body(200, b"root")
        elif parts[0] == "data":
            self.send_data(int(parts[1]))
        elif parts[0] == "nolength":
            self.send_body(200, b"no length here", length=False)
        elif parts[0] == "status":
            code = int(parts[1])
            self.send_body(code, ("error %d" % code).encode())
        elif parts[0] == "slow":
            time.sleep(int(parts[1]) / 1000.0)
            self.send_body(200, b"late")
        elif parts[0] == "slowdata":
            n, ms = int(parts[1]), int(parts[2])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            data = payload(n)
            try:
                for i in range(0, n, 1000):
                    self.wfile.write(data[i:i + 1000])
                    self.wfile.flush()
                    time.sleep(ms / 1000.0)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif parts[0] == "headers":
            body = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            self.send_body(200, body.encode())
        elif parts[0] == "disp":
            names = {
                "plain": "attachment; filename=report.txt",
                "quoted": 'attachment; filename="my file.txt"',
                "evil": "attachment; filename=../../evil.txt",
                "dots": "attachment; filename=..",
            }
            self.send_body(200, b"0123456789", {"Content-Disposition": names[parts[1]]})
        elif parts[0] == "fail":
            self.send_body(500, b"always failing")
        elif parts[0] == "flaky":
            key, k, n = parts[1], int(parts[2]), int(parts[3])
            with LOCK:
                COUNTS[key] = COUNTS.get(key, 0) + 1
                count = COUNTS[key]
            if count <= k:
                self.send_body(500, b"not yet")
            else:
                self.send_data(n)
        elif parts[0] == "cutonce":
            n, m = int(parts[1]), int(parts[2])
            if self.headers.get("Range"):
                self.send_data(n)
            else:
                self.send_response(200)
                self.send_header("Content-Length", str(n))
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                try:
                    self.wfile.write(payload(m))
                    self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError):
                    pass
        elif parts[0] == "huge":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 60))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
        elif parts[0] == "log":
            with LOCK:
                body = "".join(line + "\n" for line in LOG)
            self.send_body(200, body.encode())
        else:
            self.send_body(404, b"not found")

    def do_POST(self):
        self.record()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        self.send_body(200, b"got:" + body, {"Content-Type": "text/plain"})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # failed handshakes and dropped clients are part of the tests


def exit_with_owner(owner):
    # A test that dies never stops us; end when the test process is gone. (A launcher
    # such as a pyenv shim may stand between us, so its id is passed explicitly.)
    while True:
        time.sleep(0.5)
        try:
            os.kill(owner, 0)
        except ProcessLookupError:
            os._exit(0)
        except PermissionError:
            pass


def main():
    args = sys.argv[1:]
    owner = os.getppid()
    if len(args) >= 2 and args[0] == "--owner":
        owner = int(args[1])
        args = args[2:]
    threading.Thread(target=exit_with_owner, args=(owner,), daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    if len(args) >= 3 and args[0] == "--tls":
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args[1], args[2])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    sys.stdout.write("PORT %d %d\n" % (server.server_address[1], os.getpid()))
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
