#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds every include line of every layer's source against the layer table
of ARCHITECTURE.md.

The table's rows name each layer's CMake targets, its folders and the layers
it may use (their folders); a layer may use what those use in turn. A source
of a layer's folder may include, from the root, only its own layer's headers
and those of the layers below it; an include that climbs with "..", or names
no layer, is refused too. Each target the table names must exist in the
build, and every top-level folder holding C or C++ sources must be a layer's
or one of the folders below that are no layer: tests, benchmarks, fuzz
targets and examples include what they exercise, bounded by what they link.

    check_includes.py SOURCE_DIR
Prints each fault as FILE:LINE: reason, and exits 1 when there is one.
"""
import os
import re
import sys

NOT_LAYERS = {"tests", "bench", "fuzz", "examples", "assets"}
SOURCE_SUFFIXES = (".c", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
TICKED = re.compile(r"`([^`]+)`")


def layer_table(architecture):
    """The rows of the table under '## Layers': (targets, folders, uses)."""
    with open(architecture, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index("## Layers")
    except ValueError:
        sys.exit(f"{architecture}: no '## Layers' section")
    rows = []
    header_seen = False
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if rows:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not header_seen:
            header_seen = True
            if len(cells) != 4 or "May use" not in cells[3]:
                sys.exit(f"{architecture}: the layer table's columns changed: {cells}")
            continue
        if set(line) <= set("|-: "):
            continue
        targets = [t for t in TICKED.findall(cells[0]) if "." not in t]
        folders = [t.rstrip("/") for t in TICKED.findall(cells[1]) if t.endswith("/")]
        uses = [t.rstrip("/") for t in TICKED.findall(cells[3]) if t.endswith("/")]
        if not targets or not folders:
            sys.exit(f"{architecture}: a layer row without a target or a folder: {line}")
        rows.append((targets, folders, uses))
    if not rows:
        sys.exit(f"{architecture}: the layer table is empty")
    return rows


def prefix_of(folder):
    # Headers are included from the folder above the layer's own:
    # include/orvanta/orvanta.h is "orvanta/orvanta.h".
    return folder.split("/")[-1]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    rows = layer_table(os.path.join(root, "ARCHITECTURE.md"))
    faults = []

    owner = {}  # folder -> row index
    for index, (_, folders, _) in enumerate(rows):
        for folder in folders:
            if folder in owner:
                faults.append(f"ARCHITECTURE.md: {folder}/ is in two layers")
            owner[folder] = index
    for index, (_, _, uses) in enumerate(rows):
        for used in uses:
            if used not in owner:
                faults.append(f"ARCHITECTURE.md: {rows[index][1][0]}/ may use {used}/, which is no layer's folder")

    # What each layer may include: its own folders and, through the table,
    # everything below the layers it uses.
    def reachable(index, path):
        if index in path:
            faults.append("ARCHITECTURE.md: the layers use each other in a circle: " +
                          " -> ".join(rows[i][1][0] + "/" for i in path + [index]))
            return set()
        found = {index}
        for used in rows[index][2]:
            if used in owner:
                found |= reachable(owner[used], path + [index])
        return found

    layer_prefixes = {prefix_of(folder) for folder in owner}
    allowed = {}
    for index in range(len(rows)):
        allowed[index] = {prefix_of(f) for i in reachable(index, []) for f in rows[i][1]}

    # The table's targets are the build's.
    cmake_text = ""
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith((".", "build"))]
        if "CMakeLists.txt" in files:
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                cmake_text += f.read()
    for targets, _, _ in rows:
        for target in targets:
            if not re.search(r"add_(library|executable)\(\s*" + re.escape(target) + r"[\s)]", cmake_text):
                faults.append(f"ARCHITECTURE.md: the target {target} is not in the build")

    # Every folder with sources is a layer's, or no layer.
    layer_tops = {folder.split("/")[0] for folder in owner}
    for entry in sorted(os.listdir(root)):
        path = os.path.join(root, entry)
        if entry.startswith((".", "build")) or not os.path.isdir(path) or entry in NOT_LAYERS | layer_tops:
            continue
        for _, _, files in os.walk(path):
            if any(name.endswith(SOURCE_SUFFIXES) for name in files):
                faults.append(f"{entry}/: sources in a folder that is no layer of ARCHITECTURE.md's table")
                break

    checked = 0
    for folder, index in sorted(owner.items()):
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            faults.append(f"ARCHITECTURE.md: the folder {folder}/ does not exist")
            continue
        for current, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(current, name)
                shown = os.path.relpath(path, root)
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        quoted, target = match.group(1) == '"', match.group(2)
                        first = target.split("/")[0]
                        if ".." in target.split("/"):
                            faults.append(f"{shown}:{number}: {target} climbs out of the folder; include from the root")
                        elif first in layer_prefixes:
                            if first not in allowed[index]:
                                faults.append(f"{shown}:{number}: {target} is a header of a layer "
                                              f"{folder}/ may not use (ARCHITECTURE.md, Layers)")
                        elif quoted:
                            faults.append(f"{shown}:{number}: {target} names no layer; include from the root")
    for fault in faults:
        print(fault)
    if checked == 0:
        print("no source was checked")
        return 1
    print(f"{checked} sources of {len(rows)} layers checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
