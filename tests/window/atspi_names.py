# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
"""Reads the window's controls as a screen reader does, through AT-SPI, and
checks that each has a name of its own. Prints the tree it read.
Run by atspi-check.sh, inside a D-Bus session with the program started."""
import sys
import time

import pyatspi

EXPECTED = {
    ("text", "File to slice"),
    ("push button", "Browse for the file to slice"),
    ("text", "Chunk size in megabytes"),
    ("push button", "Slice"),
    ("check box", "Delete Source File"),
    ("page tab", "Slice"),
    ("page tab", "Unslice"),
}


def find_application(name, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def walk(node, depth, seen):
    role = node.getRoleName()
    print("  " * depth + f"{role}: {node.name!r}" + (f" ({node.description})" if node.description else ""))
    seen.append((role, node.name))
    for child in node:
        if child is not None:
            walk(child, depth + 1, seen)


def main():
    app = find_application(sys.argv[1] if len(sys.argv) > 1 else "varnop", 20)
    if app is None:
        print("the program is not on the accessibility bus", file=sys.stderr)
        return 1
    # The window may show a moment after the program joins the bus.
    end = time.monotonic() + 20
    while True:
        seen = []
        walk(app, 0, seen)
        missing = EXPECTED - set(seen)
        if not missing or time.monotonic() > end:
            break
        print("(not all there yet: reading again)")
        time.sleep(0.3)
    unnamed = [role for role, name in seen if role in ("text", "push button", "check box") and not name.strip()]
    dotted = [role for role, name in seen if name == "..."]
    for entry in sorted(missing):
        print(f"missing: {entry}", file=sys.stderr)
    for role in unnamed:
        print(f"unnamed: {role}", file=sys.stderr)
    for role in dotted:
        print(f"named '...': {role}", file=sys.stderr)
    return 1 if missing or unnamed or dotted else 0


if __name__ == "__main__":
    sys.exit(main())
