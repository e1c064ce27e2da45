#!/usr/bin/env python3
"""Fails when an include runs up the layers.

The layers, top to bottom (CONTRIBUTING.md):
    cli -> shell -> import, maint -> tools -> lists -> app -> ui -> xbase
and inside the run time:
    xbase/runtime -> xbase/input -> xbase/expr, xbase/lib, xbase/output
    -> xbase/dbf, xbase/screen -> xbase (the files of the folder itself).
A file may include its own folder and any folder below it; folders on the same
level (import and maint, dbf and screen ...) do not include each other, except
where they share one library (xbase/expr and xbase/lib). Tests follow the
folder they test: tests/<folder>/ like src/<folder>/, tests/acceptance/ on top,
tests/xbase/ as the whole run time; the helpers in tests/support/ count as the
run time (headless.h), the app layer (session.h: the installer is handed in)
and the shell (program.h, scenario.h); tests/scenarios/ sits with
tests/acceptance/ on top.

Usage: check-layers.py [ROOT]   (ROOT: the source tree, default: this repo)
"""
import os
import re
import sys

LEVEL = {
    "xbase": 0,
    "xbase/dbf": 1, "xbase/screen": 1,
    "xbase/expr": 2, "xbase/lib": 2, "xbase/output": 2,
    "xbase/input": 3,
    "xbase/runtime": 4,
    "ui": 10, "app": 11, "lists": 12, "tools": 13,
    "import": 14, "maint": 14,
    "shell": 15,
    "cli": 16,
    "main": 17, "acceptance": 17, "scenarios": 17,
}
# Folders of one library, which may include each other.
SAME_LIBRARY = [{"xbase/expr", "xbase/lib"}]
# Test helpers by their include path.
HELPERS = {"support/headless.h": "xbase/runtime", "support/session.h": "app",
           "support/program.h": "shell", "support/scenario.h": "shell"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def unit_of_include(path):
    """The layer unit an include path names, or None for one outside them."""
    if path in HELPERS:
        return HELPERS[path]
    parts = path.split("/")
    if len(parts) >= 3 and "/".join(parts[:2]) in LEVEL:
        return "/".join(parts[:2])
    if len(parts) >= 2 and parts[0] in LEVEL:
        return parts[0]
    return None


def unit_of_file(rel):
    """The layer unit of a file, from its path below src/ or tests/."""
    parts = rel.split("/")
    if parts[0] == "src":
        parts = parts[1:]
        if len(parts) == 1:
            return "main"
    elif parts[0] == "tests":
        parts = parts[1:]
        if parts[0] == "support":
            return HELPERS.get("/".join(parts[:2]).replace(".cc", ".h"), "xbase/runtime")
        if parts[0] == "xbase":
            return "xbase/runtime"  # the run time's tests may use all of it
    else:
        return None
    if len(parts) >= 3 and "/".join(parts[:2]) in LEVEL:
        return "/".join(parts[:2])
    if len(parts) >= 2 and parts[0] in LEVEL:
        return parts[0]
    return None


def allowed(frm, to):
    if frm == to:
        return True
    if any(frm in s and to in s for s in SAME_LIBRARY):
        return True
    return LEVEL[to] < LEVEL[frm]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    faults = []
    for top in ("src", "tests", "bench", "fuzz"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cc")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                frm = unit_of_file(rel)
                if frm is None:  # benchmarks and fuzz targets may use any layer
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        to = unit_of_include(m.group(1))
                        if to is not None and not allowed(frm, to):
                            faults.append(f"{rel}:{n}: {frm} includes {m.group(1)} ({to} is not below it)")
    for f in faults:
        print(f)
    if faults:
        print(f"layer check: {len(faults)} include(s) run up the layers (see CONTRIBUTING.md)")
        return 1
    print("layer check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
