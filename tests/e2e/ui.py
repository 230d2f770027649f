"""Plays a person in the running application: finds controls and texts through the accessibility
tree (AT-SPI), by the names screen readers read, so neither layout nor renderer matters; presses
and types with xdotool as a person does, after scrolling the control into view."""
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

TIMEOUT = 60
FIELDS = (Atspi.Role.ENTRY, Atspi.Role.TEXT, Atspi.Role.PASSWORD_TEXT)


def log(*parts):
    print(*parts, flush=True)


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)
    log("Screenshot:", path)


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


def asked(question, node, default=None):
    """What `question` answers about `node`, or `default` when the node is gone: the tree changes
    while the script renders, and a node can go between the walk that found it and the question."""
    try:
        return question(node)
    except GLib.Error:
        return default


def walk(node, depth=0):
    if node is None or depth > 200:
        return
    count = asked(Atspi.Accessible.get_child_count, node, 0)
    yield node
    for i in range(count):
        yield from walk(asked(lambda n: n.get_child_at_index(i), node), depth + 1)


def name(node):
    return asked(Atspi.Accessible.get_name, node) or ""


def nodes(app, roles):
    roles = roles if isinstance(roles, tuple) else (roles,)
    return [n for n in walk(app) if asked(Atspi.Accessible.get_role, n) in roles]


def extents(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


def window_box(app):
    frames = nodes(app, Atspi.Role.FRAME)
    if not frames:
        sys.exit("The application shows no window")
    return extents(frames[0])


def find(app, roles, pattern, what="control"):
    """The one node of these roles whose name matches; waits while the script is still rendering."""
    deadline = time.time() + TIMEOUT
    while True:
        candidates = nodes(app, roles)
        matches = [n for n in candidates if re.search(pattern, name(n))]
        if len(matches) == 1:
            return matches[0]
        if time.time() > deadline:
            names = [name(n) for n in candidates]
            sys.exit(f"{len(matches)} {what}s match {pattern!r}; the {what}s are: {names}")
        time.sleep(0.2)


def bring_into_view(app, roles, pattern):
    """Scrolls with the mouse wheel until the control lies inside the window; returns its centre."""
    for _ in range(200):
        wx, wy, ww, wh = window_box(app)
        x, y, w, h = extents(find(app, roles, pattern))
        if wy + 40 <= y and y + h <= wy + wh - 10 and w > 0:
            return x + w // 2, y + h // 2
        xdotool("mousemove", wx + ww // 2, wy + wh // 2)
        xdotool("click", 5 if y + h > wy + wh - 10 else 4)
        time.sleep(0.05)
    sys.exit(f"Cannot scroll {pattern!r} into view")


def press(app, pattern):
    """Clicks the one button whose name matches; returns its name."""
    name = find(app, Atspi.Role.PUSH_BUTTON, pattern, "button").get_name()
    x, y = bring_into_view(app, Atspi.Role.PUSH_BUTTON, pattern)
    xdotool("mousemove", x, y)
    xdotool("click", 1)
    return name


def type_into(app, name, text):
    """Replaces the text of the field named `name` (exactly) by typing."""
    pattern = "^" + re.escape(name) + "$"
    x, y = bring_into_view(app, FIELDS, pattern)
    xdotool("mousemove", x, y)
    xdotool("click", 1)
    xdotool("key", "--clearmodifiers", "ctrl+a")
    xdotool("type", "--delay", 5, text)
    field = find(app, FIELDS, pattern, "field")
    deadline = time.time() + 10
    while field.get_text(0, -1) != text:
        if time.time() > deadline:
            sys.exit(f"The field {name!r} holds {field.get_text(0, -1)!r} after typing {text!r}")
        time.sleep(0.1)


def texts(app):
    """What every text view shows."""
    return [name(n) for n in nodes(app, Atspi.Role.LABEL)]


def wait_for_text(app, test, timeout=TIMEOUT):
    """The first text view's text for which test(text) is true, or None after the timeout."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for text in texts(app):
            if test(text):
                return text
        time.sleep(0.1)
    return None
