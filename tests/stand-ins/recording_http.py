"""Shared core of the loopback service stand-ins: a threaded HTTP/1.1 server on 127.0.0.1 (or the
address given with --host, e.g. ::1) that records every request it serves, answers CORS, switches
behaviour on request and tells tests what it received.

Control endpoints (never recorded themselves):
  GET  /_control/last-request   JSON {"count", "method", "path", "headers": [[name, value]...],
                                "body" (text, invalid UTF-8 replaced), "body_base64"}
  GET  /_control/last-body      the last request's body, raw bytes
  GET  /_control/mode           {"mode", "modes", "slow_seconds"}
  POST /_control/mode           body {"mode": NAME, "slow_seconds": N (optional)}
  GET  /_control/mode?set=NAME  the same, for a browser or curl
  POST /_control/reset          forget the recorded requests and go back to the start mode

Used as an HTTPS proxy (https_proxy=http://127.0.0.1:PORT) the server records the CONNECT
request, whose path names the outside host, and refuses it.
"""

import argparse
import base64
import json
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


class State:
    def __init__(self, modes, mode, slow_seconds):
        self.lock = threading.Lock()
        self.modes = modes
        self.start_mode = mode
        self.mode = mode
        self.slow_seconds = slow_seconds
        self.count = 0
        self.last = None


class RecordingHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LumaframeStandIn/1.0"
    state: State = None  # set by serve()
    quiet = False

    # Subclasses answer recorded requests here.
    def route(self, method, path, query, body):
        self.send_json(404, {"error": "not found"})

    # --- answering -------------------------------------------------------------------------
    def cors_headers(self):
        origin = self.headers.get("Origin")
        self.send_header("Access-Control-Allow-Origin", origin or "*")
        self.send_header("Vary", "Origin")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "Authorization, Content-Type")
        self.send_header("Access-Control-Max-Age", "600")

    def send_bytes(self, status, payload, content_type="application/json"):
        try:
            self.send_response(status)
            self.cors_headers()
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up (a time-out test); nothing to answer

    def send_json(self, status, value):
        self.send_bytes(status, json.dumps(value, ensure_ascii=False).encode("utf-8"))

    def slow_down(self):
        with self.state.lock:
            seconds = self.state.slow_seconds
        time.sleep(seconds)

    def current_mode(self):
        with self.state.lock:
            return self.state.mode

    def bearer_token(self):
        value = self.headers.get("Authorization", "")
        return value[len("Bearer "):] if value.startswith("Bearer ") else None

    # --- dispatch --------------------------------------------------------------------------
    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self, method):
        parts = urlsplit(self.path)
        body = self.read_body()
        if parts.path.startswith("/_control/"):
            self.control(method, parts.path, parse_qs(parts.query), body)
            return
        with self.state.lock:
            self.state.count += 1
            self.state.last = {
                "count": self.state.count,
                "method": method,
                "path": self.path,
                "headers": [[name, value] for name, value in self.headers.items()],
                "body": body.decode("utf-8", errors="replace"),
                "body_base64": base64.b64encode(body).decode("ascii"),
                "raw_body": body,
            }
        self.route(method, parts.path, parse_qs(parts.query), body)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_CONNECT(self):
        # Set as a client's HTTPS proxy, the stand-in records which outside host the client
        # would reach and refuses the tunnel, so nothing leaves the machine.
        self.close_connection = True
        self.handle_any("CONNECT")

    def do_OPTIONS(self):
        # CORS preflight: answered for every path, never recorded.
        self.read_body()
        try:
            self.send_response(204)
            self.cors_headers()
            self.send_header("Content-Length", "0")
            self.end_headers()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def control(self, method, path, query, body):
        state = self.state
        if path == "/_control/last-request":
            with state.lock:
                last = dict(state.last) if state.last else {"count": 0}
            last.pop("raw_body", None)
            self.send_json(200, last)
        elif path == "/_control/last-body":
            with state.lock:
                raw = state.last["raw_body"] if state.last else b""
            self.send_bytes(200, raw, "application/octet-stream")
        elif path == "/_control/mode":
            wanted = {}
            if method == "POST" and body:
                try:
                    wanted = json.loads(body)
                except ValueError:
                    self.send_json(400, {"error": "body is not JSON"})
                    return
            elif "set" in query:
                wanted = {"mode": query["set"][0]}
            if "slow" in query:
                wanted["slow_seconds"] = query["slow"][0]
            with state.lock:
                if "mode" in wanted:
                    if wanted["mode"] not in state.modes:
                        self.send_json(400, {"error": "unknown mode", "modes": state.modes})
                        return
                    state.mode = wanted["mode"]
                if "slow_seconds" in wanted:
                    state.slow_seconds = float(wanted["slow_seconds"])
                answer = {"mode": state.mode, "modes": state.modes,
                          "slow_seconds": state.slow_seconds}
            self.send_json(200, answer)
        elif path == "/_control/reset" and method == "POST":
            with state.lock:
                state.count = 0
                state.last = None
                state.mode = state.start_mode
            self.send_json(200, {"ok": True})
        else:
            self.send_json(404, {"error": "unknown control path"})

    def log_message(self, fmt, *args):
        # Standard output carries only the port line; the request log goes to standard error.
        if not self.quiet:
            sys.stderr.write("[%s] %s\n" % (self.server_version, fmt % args))


class IPv6Server(ThreadingHTTPServer):
    address_family = socket.AF_INET6


def serve(handler_class, description, modes, default_mode):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (default: %(default)s; ::1 for IPv6)")
    parser.add_argument("--port", type=int, default=0,
                        help="port to listen on (0: any free port; the port is printed first)")
    parser.add_argument("--mode", choices=modes, default=default_mode,
                        help="behaviour at start (default: %(default)s)")
    parser.add_argument("--slow-seconds", type=float, default=20.0,
                        help="delay of the 'slow' mode (default: %(default)s)")
    parser.add_argument("--quiet", action="store_true", help="no request log on standard error")
    handler_class.add_arguments(parser)
    args = parser.parse_args()

    handler_class.state = State(modes, args.mode, args.slow_seconds)
    handler_class.quiet = args.quiet
    handler_class.configure(args)
    server_class = IPv6Server if ":" in args.host else ThreadingHTTPServer
    server = server_class((args.host, args.port), handler_class)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
