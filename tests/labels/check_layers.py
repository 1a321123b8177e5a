#!/usr/bin/env python3
"""Checks that the label engine's folders keep their layers: a file includes
engine headers only from its own folder or from the folders below it."""
import pathlib
import re
import sys

# Lowest first; files directly in src/labels are the Report facade on top.
LAYERS = ["model", "expr", "data", "script", "paint", "layout", "exports", ""]
INCLUDE = re.compile(r'^\s*#\s*include\s+"labels/(?:([a-z]+)/)?[^"/]+"', re.MULTILINE)


def layer_of(folder):
    if folder not in LAYERS:
        raise SystemExit(f"labels/{folder}/ is not a known layer: add it to {__file__}")
    return LAYERS.index(folder)


def main(root):
    engine = pathlib.Path(root) / "src" / "labels"
    faults = []
    for path in sorted(engine.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(engine)
        own = relative.parts[0] if len(relative.parts) > 1 else ""
        for match in INCLUDE.finditer(path.read_text(encoding="utf-8")):
            target = match.group(1) or ""
            if layer_of(target) > layer_of(own):
                faults.append(f"{relative}: includes {match.group(0).split()[-1]} from a higher layer")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2]))
