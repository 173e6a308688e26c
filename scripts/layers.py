#!/usr/bin/env python3
"""Prints the include graph between the folders of src/ and checks that it
points only down the stack of layers.

    scripts/layers.py            the graph of the working tree, then the check
    scripts/layers.py --rev REV  the same for a commit (git show), e.g. to
                                 compare the tree before and after a change

Exit status 0 when every include between folders points to a lower layer,
1 when one points sideways, up, or into a folder that is not a layer.
"""

import argparse
import collections
import pathlib
import re
import subprocess
import sys

# Lowest first. Folders on one level (cli, countdown, actions) stand side by
# side and do not include one another.
LAYERS = {
    "base": 0,
    "os": 1,
    "domain": 2,
    "cli": 3,
    "countdown": 3,
    "actions": 3,
    "app": 4,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]+"', re.MULTILINE)
ROOT = pathlib.Path(__file__).resolve().parent.parent


def sources_at(rev):
    """(folder, text) for every C++ file directly below a folder of src/."""
    if rev is None:
        for path in sorted((ROOT / "src").glob("*/*")):
            if path.suffix in (".cpp", ".hpp", ".inc"):
                yield path.parent.name, path.read_text(encoding="utf-8")
        return
    names = subprocess.run(
        ["git", "-C", str(ROOT), "ls-tree", "-r", "--name-only", rev, "src"],
        check=True, capture_output=True, text=True).stdout.split()
    for name in names:
        parts = name.split("/")
        if len(parts) == 3 and name.endswith((".cpp", ".hpp", ".inc")):
            text = subprocess.run(["git", "-C", str(ROOT), "show", f"{rev}:{name}"],
                                  check=True, capture_output=True, text=True).stdout
            yield parts[1], text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rev", help="read src/ at this commit instead of the working tree")
    parser.add_argument("--check", action="store_true", help="print only violations")
    args = parser.parse_args()

    edges = collections.Counter()
    folders = set()
    for folder, text in sources_at(args.rev):
        folders.add(folder)
        for target in INCLUDE.findall(text):
            if target != folder:
                edges[(folder, target)] += 1

    def level(folder):
        return LAYERS.get(folder, -1)

    if not args.check:
        print("folders, lowest layer first:")
        for folder in sorted(folders, key=lambda f: (level(f), f)):
            note = f"level {level(folder)}" if folder in LAYERS else "not a layer"
            print(f"  {folder:10} {note}")
        print(f"include edges between folders ({sum(edges.values())} includes):")
        for (source, target), count in sorted(edges.items()):
            print(f"  {source:10} -> {target:10} {count:3}")

    bad = []
    for (source, target), count in sorted(edges.items()):
        if source not in LAYERS or target not in LAYERS:
            bad.append(f"{source} -> {target}: not a layer")
        elif LAYERS[target] >= LAYERS[source]:
            way = "sideways" if LAYERS[target] == LAYERS[source] else "up"
            bad.append(f"{source} -> {target}: points {way} ({count} includes)")
    for folder in sorted(folders - LAYERS.keys()):
        bad.append(f"{folder}: a folder of src/ that is not a layer")
    if bad:
        print("violations:")
        for line in bad:
            print(f"  {line}")
        return 1
    if not args.check:
        print("every include between folders points to a lower layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
