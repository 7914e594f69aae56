#!/usr/bin/env python3
"""Stand-in for the maker's script service, on 127.0.0.1 or --host (python3 standard library only).

  /ai/generate      POST; answers a five-part script (hook, problem, product, proof, cta)
  /auth/send-code   POST {"email"} -> {"challengeId"}; the code is printed on standard error
  /auth/verify      POST {"challengeId", "code"} -> {"token", "email"}
  /auth/me          GET with "Authorization: Bearer TOKEN" -> {"ok", "email"}
  /auth/logout      POST with the bearer token -> {"ok": true}

Behaviours of /ai/generate (--mode or the control endpoint, see recording_http.py):
  ok            200 with a script built from the request (default)
  unauthorized  401 {"error": "unauthorized"}
  error         500 {"error": "internal"}
  slow          waits --slow-seconds, then answers as ok
  malformed     200 with a body that is not JSON
  empty         200 with {} (no script parts)
  body          200 with "hook", "cta" and one running "body" text
Use: script_service.py [--host H] [--port N] [--mode M] [--require-auth] [--code 123456]
Point the program at it with LUMAFRAME_SERVICE_URL=http://127.0.0.1:PORT (--host ::1: http://[::1]:PORT).
"""

import json
import secrets
import sys
import threading
import uuid

from recording_http import RecordingHandler, serve

MODES = ["ok", "unauthorized", "error", "slow", "malformed", "empty", "body"]


class ScriptServiceHandler(RecordingHandler):
    server_version = "ScriptServiceStandIn/1.0"
    require_auth = False
    sign_in_code = "123456"
    challenges = {}  # challenge id -> e-mail address
    tokens = {}      # token -> e-mail address
    auth_lock = threading.Lock()

    @staticmethod
    def add_arguments(parser):
        parser.add_argument("--require-auth", action="store_true",
                            help="/ai/generate answers 401 without a token from /auth/verify")
        parser.add_argument("--code", default="123456", help="the sign-in code every e-mail gets")

    @classmethod
    def configure(cls, args):
        cls.require_auth = args.require_auth
        cls.sign_in_code = args.code

    def route(self, method, path, query, body):
        routes = {
            ("POST", "/ai/generate"): self.generate,
            ("POST", "/auth/send-code"): self.send_code,
            ("POST", "/auth/verify"): self.verify,
            ("GET", "/auth/me"): self.me,
            ("POST", "/auth/logout"): self.logout,
        }
        handler = routes.get((method, path))
        if handler is None:
            self.send_json(404, {"error": "not found"})
        else:
            handler(body)

    @staticmethod
    def json_body(body):
        try:
            value = json.loads(body or b"{}")
        except ValueError:
            return None
        return value if isinstance(value, dict) else None

    # --- the script ----------------------------------------------------------------------
    def generate(self, body):
        mode = self.current_mode()
        if mode == "slow":
            self.slow_down()
        if mode == "unauthorized" or (self.require_auth and not self.token_email()):
            self.send_json(401, {"error": "unauthorized"})
            return
        if mode == "error":
            self.send_json(500, {"error": "internal"})
            return
        if mode == "malformed":
            self.send_bytes(200, b'{"hook": "cut off', "application/json")
            return
        if mode == "empty":
            self.send_json(200, {})
            return
        request = self.json_body(body) or {}
        lang = request.get("lang", "")
        first_line = next((line.strip() for line in str(request.get("urlContent", "")).splitlines()
                           if line.strip()), "this page")
        images = request.get("images", [])
        if mode == "body":
            self.send_json(200, {"hook": "Stand-in hook", "cta": "Stand-in call to action",
                                 "body": "First point. Second point. Third point. Fourth point"})
            return
        self.send_json(200, {
            "hook": "Stand-in hook (%s): %s" % (lang, first_line),
            "problem": "Stand-in problem.",
            "product": "Stand-in product with %d picture(s)." % len(images),
            "proof": "Stand-in proof: %s" % request.get("highlights", ""),
            "cta": "Stand-in call to action.",
        })

    # --- sign-in -------------------------------------------------------------------------
    def token_email(self):
        token = self.bearer_token()
        with self.auth_lock:
            return self.tokens.get(token) if token else None

    def send_code(self, body):
        request = self.json_body(body)
        email = request.get("email") if request else None
        if not isinstance(email, str) or "@" not in email:
            self.send_json(400, {"error": "invalid email"})
            return
        challenge = str(uuid.uuid4())
        with self.auth_lock:
            self.challenges[challenge] = email
        sys.stderr.write("[script-service] sign-in code for %s: %s\n" % (email, self.sign_in_code))
        self.send_json(200, {"challengeId": challenge})

    def verify(self, body):
        request = self.json_body(body) or {}
        with self.auth_lock:
            email = self.challenges.get(request.get("challengeId"))
            if email is None or request.get("code") != self.sign_in_code:
                self.send_json(400, {"error": "invalid code"})
                return
            del self.challenges[request["challengeId"]]
            token = "lmf_" + secrets.token_hex(16)
            self.tokens[token] = email
        self.send_json(200, {"token": token, "email": email})

    def me(self, body):
        email = self.token_email()
        if email is None:
            self.send_json(401, {"ok": False, "error": "unauthorized"})
        else:
            self.send_json(200, {"ok": True, "email": email})

    def logout(self, body):
        token = self.bearer_token()
        with self.auth_lock:
            self.tokens.pop(token, None)
        self.send_json(200, {"ok": True})


if __name__ == "__main__":
    serve(ScriptServiceHandler, "Stand-in for the Lumaframe script service.", MODES, "ok")
