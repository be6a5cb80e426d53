# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
"""Prints the text of the program's edit box of the given accessible name,
read through AT-SPI once it is not empty (or after the time is up).
Usage: atspi_text.py APPLICATION BOX-NAME [SECONDS]"""
import sys
import time

import pyatspi


def find(node, role, name):
    if node is None:
        return None
    if node.getRoleName() == role and node.name == name:
        return node
    for child in node:
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def text_of(application, box):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == application:
            node = find(app, "text", box)
            if node is not None:
                text = node.queryText()
                return text.getText(0, text.characterCount)
    return ""


def main():
    application, box = sys.argv[1], sys.argv[2]
    end = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 10)
    text = text_of(application, box)
    while not text and time.monotonic() < end:
        time.sleep(0.2)
        text = text_of(application, box)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
