#!/usr/bin/env python3
"""Proves that the source folders include each other one way only.

Each folder has a rank; a file may include headers of its own folder, of a
folder of lower rank, the resource ids (res) and the generated build settings.
Prints the folder include graph; exits 1 with every offending include.
"""
import pathlib
import re
import sys

RANK = {"core": 0, "win32": 1, "settings": 2, "net": 3, "pages": 4, "ui": 5, "app": 6}
LEAVES = {"res", "build_settings.h"}

src = pathlib.Path(__file__).resolve().parent.parent / "src"
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
edges, bad = {}, []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    folder = path.relative_to(src).parts[0]
    if folder not in RANK:
        continue
    for target in include.findall(path.read_text(encoding="utf-8")):
        to = target.split("/")[0]
        if to == folder:
            continue
        edges.setdefault(folder, set()).add(to)
        if folder == "core" and to != "build_settings.h":
            bad.append(f"{path.relative_to(src)}: the portable core includes {target}")
        elif to not in LEAVES and (to not in RANK or RANK[to] >= RANK[folder]):
            bad.append(f"{path.relative_to(src)}: {folder} may not include {target}")
    if folder == "core" and re.search(r"#\s*include\s*<windows\.h>", path.read_text(encoding="utf-8")):
        bad.append(f"{path.relative_to(src)}: the portable core includes <windows.h>")

for folder in sorted(RANK, key=RANK.get, reverse=True):
    print(f"{folder:9} -> {', '.join(sorted(edges.get(folder, ()), key=lambda f: -RANK.get(f, -1)))}")
for line in bad:
    print(f"check-layout: {line}", file=sys.stderr)
sys.exit(1 if bad else 0)
