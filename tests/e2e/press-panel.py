#!/usr/bin/env python3
"""Presses the buttons of one demo module panel in the running application, as a person would,
and checks each answer the panel shows.

Usage: press-panel.py <screenshot path> <page> (<button pattern> <answer pattern>)...
The page is opened from the sidebar first. Each button pattern is a regular expression that must
match exactly one button; the buttons are pressed in the order given. After a press the panel
must show a new line "<button title> <answer>" whose answer matches the answer pattern (and
holds no error)."""
import re
import sys
import time

from ui import TIMEOUT, Atspi, application, find, log, press, screenshot, texts


def answer_of(app, title):
    for text in texts(app):
        if text.startswith(title + " ") and not text.endswith("…"):
            return text[len(title) + 1:]
    return None


def main():
    screenshot_path, page, table = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not table or len(table) % 2:
        sys.exit("Give pairs of a button pattern and an answer pattern")
    app = application()
    press(app, "^" + re.escape(page) + "$")
    failures = []
    for pattern, expected in zip(table[0::2], table[1::2]):
        # The answer shown before the press, if any, starts with the same title (a panel shows
        # one answer at a time): the press must bring a new one.
        title = find(app, Atspi.Role.PUSH_BUTTON, pattern, "button").get_name()
        before = answer_of(app, title)
        press(app, pattern)
        deadline = time.time() + TIMEOUT
        answer = None
        while time.time() < deadline:
            answer = answer_of(app, title)
            if answer is not None and answer != before:
                break
            time.sleep(0.1)
        log(f"{title} {answer}")
        bad = answer is None or not re.search(expected, answer) or "not a function" in answer or answer.startswith("Error")
        if bad:
            failures.append(f"{title}: {answer!r}, expected {expected!r}")
    screenshot(screenshot_path)
    if failures:
        sys.exit("Buttons with a wrong answer or an error:\n" + "\n".join(failures))


main()
