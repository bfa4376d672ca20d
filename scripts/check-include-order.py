#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a higher layer.

Layers, lowest first: the folders of src/ in the order below; inside a folder that is split into
stages, the stages in their order. A file may include its own layer and any lower one.
Usage: scripts/check-include-order.py [SRC_DIR]
"""
import os
import re
import sys

FOLDERS = "base textio values engine rdf postgres session cmdline app schedule gui wizard sqlwindow mainwindow".split()
# Stages inside a folder, lowest first; stages listed together may include each other. Files at
# the top of a staged folder (its class registration, say) stand above all its stages.
STAGES = {
    "rdf": [["syntax"], ["store"], ["loaders"], ["table"]],
    "postgres": [["client"], ["catalog"], ["logon"], ["tables", "writer"]],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/(?:([A-Za-z0-9_]+)/)?')


def layer(folder, stage):
    stages = STAGES.get(folder, [])
    rank = (FOLDERS.index(folder), len(stages) if stage is None else 0)
    for i, group in enumerate(stages):
        if stage in group:
            rank = (rank[0], i)
    return rank


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    faults = []
    for root, _, files in os.walk(src):
        rel = os.path.relpath(root, src).split(os.sep)
        if rel[0] not in FOLDERS:
            continue
        own = layer(rel[0], rel[1] if len(rel) > 1 else None)
        for name in sorted(files):
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) not in FOLDERS:
                        continue
                    if layer(m.group(1), m.group(2)) > own:
                        faults.append(f"{os.path.relpath(path, src)}:{number}: {line.strip()}")
    for fault in faults:
        print(f"include from a lower layer to a higher one: {fault}")
    print(f"include order: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
