#!/usr/bin/env python3
"""Stand-in for an OpenAI-compatible chat-completions endpoint, on 127.0.0.1 (python3 standard
library only). Any path ending in /chat/completions answers POST; the base address to give the
program is http://127.0.0.1:PORT (or with any path prefix, e.g. /api/v1).

Behaviours (--mode or the control endpoint, see recording_http.py):
  good            content is a JSON object with the five script parts (default)
  fenced          the same object inside a ```json ... ``` block
  fenced-plain    the same object inside a ``` ... ``` block (no "json" word)
  prose           content that is not JSON
  empty-choices   {"choices": []}
  unauthorized    401 (a wrong key)
  error           500
  slow            waits --slow-seconds, then answers as good
  malformed       200 with a body that is not JSON
Use: chat_service.py [--port N] [--mode M] [--slow-seconds S]
"""

import json

from recording_http import RecordingHandler, serve

MODES = ["good", "fenced", "fenced-plain", "prose", "empty-choices", "unauthorized", "error",
         "slow", "malformed"]

SCRIPT = {
    "hook": "Chat hook.",
    "problem": "Chat problem.",
    "product": "Chat product.",
    "proof": "Chat proof.",
    "cta": "Chat call to action.",
}


class ChatServiceHandler(RecordingHandler):
    server_version = "ChatServiceStandIn/1.0"

    @staticmethod
    def add_arguments(parser):
        pass

    @classmethod
    def configure(cls, args):
        pass

    def route(self, method, path, query, body):
        if method != "POST" or not path.endswith("/chat/completions"):
            self.send_json(404, {"error": {"message": "not found"}})
            return
        mode = self.current_mode()
        if mode == "slow":
            self.slow_down()
        if mode == "unauthorized":
            self.send_json(401, {"error": {"message": "invalid api key"}})
            return
        if mode == "error":
            self.send_json(500, {"error": {"message": "internal"}})
            return
        if mode == "malformed":
            self.send_bytes(200, b"<html>not json</html>", "text/html")
            return
        if mode == "empty-choices":
            self.send_json(200, {"id": "chatcmpl-stand-in", "object": "chat.completion",
                                 "choices": []})
            return
        script = json.dumps(SCRIPT, ensure_ascii=False)
        content = {
            "good": script,
            "slow": script,
            "fenced": "```json\n" + script + "\n```",
            "fenced-plain": "```\n" + script + "\n```",
            "prose": "Here is your script: hook, problem, product, proof and cta.",
        }[mode]
        try:
            model = json.loads(body).get("model", "")
        except (ValueError, AttributeError):
            model = ""
        self.send_json(200, {
            "id": "chatcmpl-stand-in",
            "object": "chat.completion",
            "model": model,
            "choices": [{"index": 0, "finish_reason": "stop",
                         "message": {"role": "assistant", "content": content}}],
        })


if __name__ == "__main__":
    serve(ChatServiceHandler, "Stand-in for an OpenAI-compatible chat endpoint.", MODES, "good")
