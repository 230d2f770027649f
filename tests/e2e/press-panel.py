#!/usr/bin/env python3
"""Presses every button of one demo panel in the running application, as a person would, and
checks each answer shown. The buttons are found through the accessibility tree (AT-SPI) by their
accessible names, which Qt takes from the button titles, so neither layout nor renderer matters;
each press is a real mouse click by xdotool, after scrolling the button into view.

Usage: press-panel.py <screenshot path> <button name pattern> [<button name pattern> ...]
Each pattern is a regular expression that must match exactly one button; the buttons are pressed
in the order given. After a press the panel must show a line that begins with the button's title
and holds an answer ("→ ..."), not an error."""
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TIMEOUT = 60


def log(*parts):
    print(*parts, flush=True)


def application():
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and "fernwick" in (app.get_name() or "").lower():
                return app
        time.sleep(0.2)
    sys.exit("The application does not appear in the accessibility tree")


def walk(node, depth=0):
    if node is None or depth > 200:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def nodes(app, role):
    return [n for n in walk(app) if n.get_role() == role]


def extents(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


def window_box(app):
    frames = nodes(app, Atspi.Role.FRAME)
    if not frames:
        sys.exit("The application shows no window")
    return extents(frames[0])


def find_button(app, pattern):
    """The one button whose name matches; waits while the script is still rendering."""
    deadline = time.time() + TIMEOUT
    while True:
        buttons = nodes(app, Atspi.Role.PUSH_BUTTON)
        matches = [b for b in buttons if re.search(pattern, b.get_name() or "")]
        if len(matches) == 1:
            return matches[0]
        if time.time() > deadline:
            names = [b.get_name() for b in buttons]
            sys.exit(f"{len(matches)} buttons match {pattern!r}; the buttons are: {names}")
        time.sleep(0.2)


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def bring_into_view(app, pattern):
    """Scrolls with the mouse wheel until the button lies inside the window; returns its centre."""
    for _ in range(200):
        wx, wy, ww, wh = window_box(app)
        x, y, w, h = extents(find_button(app, pattern))
        if wy + 40 <= y and y + h <= wy + wh - 10 and w > 0:
            return x + w // 2, y + h // 2
        xdotool("mousemove", wx + ww // 2, wy + wh // 2)
        xdotool("click", 5 if y + h > wy + wh - 10 else 4)
        time.sleep(0.05)
    sys.exit(f"Cannot scroll the button {pattern!r} into view")


def answer_line(app, title):
    for label in nodes(app, Atspi.Role.LABEL):
        text = label.get_name() or ""
        if text.startswith(title + " ") and not text.endswith("…"):
            return text
    return None


def main():
    screenshot, patterns = sys.argv[1], sys.argv[2:]
    app = application()
    failures = []
    for pattern in patterns:
        title = find_button(app, pattern).get_name()
        x, y = bring_into_view(app, pattern)
        before = answer_line(app, title)
        xdotool("mousemove", x, y)
        xdotool("click", 1)
        deadline = time.time() + TIMEOUT
        line = None
        while time.time() < deadline:
            line = answer_line(app, title)
            if line is not None and line != before:
                break
            time.sleep(0.1)
        log(f"{title}: {line}")
        if line is None or " → " not in line or " Error " in line or "not a function" in line:
            failures.append(f"{title}: {line}")
    subprocess.run(["import", "-window", "root", screenshot], check=True)
    log("Screenshot:", screenshot)
    if failures:
        sys.exit("Buttons without an answer or with an error:\n" + "\n".join(failures))


main()
