#!/usr/bin/env python3
"""Plays a person on the demo's Network page against the loopback test servers: a fetch of a
large body and one of a refused port, a WebSocket echo from connect to close, and a cookie set
by one request and sent with the next. Every step must show its answer in the page.

Usage: network-panel.py <screenshot path> <screenshot path while a body is read> <http port> <ws port>"""
import re
import sys

from ui import Atspi, application, log, name, nodes, press, screenshot, type_into, wait_for_text


def main():
    screenshot_path, progress_path, http, ws = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    base = f"http://127.0.0.1:{http}"
    app = application()
    press(app, "^Network$")
    failures = []

    def expect(what, pattern):
        text = wait_for_text(app, lambda t: re.search(pattern, t) is not None)
        log(f"{what}: {text}")
        if text is None:
            failures.append(f"{what}: no text matches {pattern!r}")

    # 3,000,000 bytes arrive in several pieces: the body line counts them all.
    type_into(app, "URL", f"{base}/bytes/3000000")
    press(app, "^Fetch$")
    expect("fetch status", r"^Status: 200 OK$")
    expect("fetch body", r"^Body: 3,000,000 bytes in \d+ ms$")
    expect("fetch headers", r"^content-length: 3000000$")
    expect("fetch first bytes", r"^First bytes: ")

    # A body that stops coming after its first 1,000 bytes: progress so far, then the abort.
    type_into(app, "URL", f"{base}/slow")
    press(app, "^Fetch$")
    expect("fetch progress", r"^Body: 1,000 bytes of 1,000,000 bytes so far$")
    bars = [name(n) for n in nodes(app, Atspi.Role.PROGRESS_BAR)]
    log(f"progress bars: {bars}")
    if "Body read" not in bars:
        failures.append(f"no progress bar named 'Body read' while the body is read: {bars}")
    screenshot(progress_path)
    press(app, "^Abort$")
    expect("aborted fetch", r"^Fetch failed after \d+ ms: AbortError: ")

    # A port nobody listens on: the TypeError and its cause.
    type_into(app, "URL", "http://127.0.0.1:1/")
    press(app, "^Fetch$")
    expect("refused fetch", r"^Fetch failed after \d+ ms: TypeError: fetch failed: .*\[refused\]$")

    type_into(app, "WebSocket URL", f"ws://127.0.0.1:{ws}/echo")
    type_into(app, "Message", "echo me")
    press(app, "^Connect$")
    expect("socket open", r"^WebSocket open")
    press(app, "^Send$")
    expect("socket sent", r"^WebSocket sent: echo me$")
    expect("socket echo", r"^WebSocket message: echo me$")
    press(app, "^Close$")
    expect("socket close", r'^WebSocket close 1000 "closed by the demo", clean$')

    type_into(app, "URL that sets a cookie", f"{base}/cookie/set?keepdemo=42")
    type_into(app, "URL that shows the cookies sent", f"{base}/cookie/get")
    press(app, "^Store a cookie$")
    expect("cookie stored", r"^Stored: 200, Set-Cookie: keepdemo=42")
    press(app, "^Show the cookies sent$")
    expect("cookie sent", r"^Sent: 200, the server saw: keepdemo=42$")

    screenshot(screenshot_path)
    if failures:
        sys.exit("Steps without their answer:\n" + "\n".join(failures))


main()
