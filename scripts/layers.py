#!/usr/bin/env python3
"""Prints the include graph between the folders of src/ and checks that it
points only down the stack of layers.

Besides the edges it prints the cycles: each group of folders that reach one
another through includes (a strongly connected component of the graph), with
the edges inside it. A tree that keeps to the layers has none.

Inside a layer, the rooms (one folder per concern, such as os/time) are
checked the same way: the graph of includes between the rooms of each layer,
its cycles, and any include from one room into another that the room's
nocto_room() call does not name. A file of a layer with rooms sits in a
room, never at the layer's top, and every folder there is a declared room.

    scripts/layers.py            the graph of the working tree, then the check
    scripts/layers.py --rev REV  the same for a commit (git show), e.g. to
                                 compare the tree before and after a change

The layers and what each depends on are read from the build's nocto_layer()
calls in CMakeLists.txt (at that commit with --rev, or of the working tree
when that commit declares none), so that the check and the build cannot
disagree.

Exit status 0 when every include between folders points to a layer that its
own layer depends on (directly or through others) and every include between
rooms to a room that its room declares, 1 otherwise.
"""

import argparse
import collections
import pathlib
import re
import subprocess
import sys

# The layers come from the build: the nocto_layer(NAME [DEPENDS LAYER...]
# [EXCLUDE FILE...]) calls of CMakeLists.txt, lowest first. A layer's level
# follows from what it depends on (0 for none, else one above the highest of
# them), as cmake/layers.cmake derives it; folders on one level stand side by
# side.
LAYER_CALL = re.compile(r"^\s*nocto_layer\(([^)]*)\)", re.MULTILINE)
KEYWORDS = ("LEVEL", "DEPENDS", "EXCLUDE")


def layers_from(cmake_text):
    """{layer: (level, set of layers it may include, itself excluded)}, read
    from the nocto_layer calls, in the order they are made."""
    layers = {}
    for call in LAYER_CALL.finditer(cmake_text):
        words = call.group(1).split()
        name, depends, keyword = words[0], [], None
        for word in words[1:]:
            if word in KEYWORDS:
                keyword = word
            elif keyword == "DEPENDS":
                depends.append(word)
        unknown = [d for d in depends if d not in layers]
        if unknown:
            sys.exit(f"layers.py: layer {name} depends on {', '.join(unknown)}, "
                     "which is not a layer declared before it")
        level = 1 + max((layers[d][0] for d in depends), default=-1)
        below = set(depends)
        for dep in depends:
            below |= layers[dep][1]
        layers[name] = (level, below)
    return layers


ROOM_CALL = re.compile(r"^\s*nocto_room\(([^)]*)\)", re.MULTILINE)


def rooms_from(cmake_text):
    """{layer: {room: set of rooms it may include, itself excluded}}, read
    from the nocto_room(LAYER ROOM [DEPENDS ROOM...]) calls. Only what a room
    names itself counts: a room that needs another's room must say so."""
    rooms = collections.defaultdict(dict)
    for call in ROOM_CALL.finditer(cmake_text):
        words = call.group(1).split()
        layer, room = words[0], words[1]
        depends = set(words[3:]) if len(words) > 2 and words[2] == "DEPENDS" else set()
        unknown = sorted(d for d in depends if d not in rooms[layer])
        if unknown:
            sys.exit(f"layers.py: room {layer}/{room} depends on {', '.join(unknown)}, "
                     "which is not a room declared before it")
        rooms[layer][room] = depends
    return dict(rooms)


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]+"', re.MULTILINE)
ROOM_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/([^/"]+)/[^"]+"', re.MULTILINE)
ROOT = pathlib.Path(__file__).resolve().parent.parent


def git_show(rev, name):
    return subprocess.run(["git", "-C", str(ROOT), "show", f"{rev}:{name}"],
                          check=True, capture_output=True, text=True).stdout


def cmake_at(rev):
    if rev is None:
        return (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return git_show(rev, "CMakeLists.txt")


def sources_at(rev):
    """(folder, room, text) for every C++ file of a folder of src/; room is
    the subfolder it sits in, or None for a file at the folder's top."""
    if rev is None:
        for path in sorted((ROOT / "src").glob("*/**/*")):
            if path.suffix in (".cpp", ".hpp", ".inc"):
                parts = path.relative_to(ROOT / "src").parts
                room = parts[1] if len(parts) > 2 else None
                yield parts[0], room, path.read_text(encoding="utf-8")
        return
    names = subprocess.run(
        ["git", "-C", str(ROOT), "ls-tree", "-r", "--name-only", rev, "src"],
        check=True, capture_output=True, text=True).stdout.split()
    for name in names:
        parts = name.split("/")
        if len(parts) >= 3 and name.endswith((".cpp", ".hpp", ".inc")):
            yield parts[1], (parts[2] if len(parts) > 3 else None), git_show(rev, name)


def cycles(edges):
    """The strongly connected components of more than one folder, each a
    sorted list, found with Tarjan's algorithm."""
    graph = collections.defaultdict(set)
    for source, target in edges:
        graph[source].add(target)
        graph.setdefault(target, set())
    index = {}
    low = {}
    stack = []
    on_stack = set()
    found = []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rev", help="read src/ at this commit instead of the working tree")
    parser.add_argument("--check", action="store_true", help="print only violations")
    parser.add_argument("--root", type=pathlib.Path,
                        help="the tree to read (its CMakeLists.txt and src/); this checkout by default")
    args = parser.parse_args()
    if args.root is not None:
        global ROOT
        ROOT = args.root.resolve()

    layers = layers_from(cmake_at(args.rev))
    rooms = rooms_from(cmake_at(args.rev))
    if not layers and args.rev is not None:
        # A commit from before the build declared its layers: weigh its tree
        # against today's layers.
        layers = layers_from(cmake_at(None))
        if not args.check:
            print(f"({args.rev} declares no layers; using those of the working tree)")
    if not layers:
        sys.exit("layers.py: no nocto_layer(...) call found in CMakeLists.txt")
    edges = collections.Counter()
    folders = set()
    # {layer: Counter((room, room))}, and the files of a layer with rooms
    # that sit outside every declared room.
    room_edges = collections.defaultdict(collections.Counter)
    homeless = collections.defaultdict(set)
    for folder, room, text in sources_at(args.rev):
        folders.add(folder)
        for target in INCLUDE.findall(text):
            if target != folder:
                edges[(folder, target)] += 1
        if folder in rooms:
            if room not in rooms[folder]:
                homeless[folder].add(room or "(top)")
                continue
            for target_layer, target_room in ROOM_INCLUDE.findall(text):
                if target_layer == folder and target_room != room:
                    room_edges[folder][(room, target_room)] += 1

    def level(folder):
        return layers[folder][0] if folder in layers else -1

    if not args.check:
        print("folders, lowest layer first:")
        for folder in sorted(folders, key=lambda f: (level(f), f)):
            note = f"level {level(folder)}" if folder in layers else "not a layer"
            print(f"  {folder:10} {note}")
        print(f"include edges between folders ({sum(edges.values())} includes):")
        for (source, target), count in sorted(edges.items()):
            print(f"  {source:10} -> {target:10} {count:3}")
        found = cycles(edges)
        if found:
            print("cycles (folders that include one another, directly or not):")
            for component in found:
                members = set(component)
                inside = [(s, t) for (s, t) in sorted(edges) if s in members and t in members]
                print(f"  {' / '.join(component)}: {len(inside)} edges among them")
                for source, target in inside:
                    print(f"    {source} -> {target}")
        else:
            print("no cycles between folders")
        for layer in sorted(rooms):
            declared = rooms[layer]
            print(f"rooms of {layer}/, as declared (a room may include those after the arrow):")
            for room in declared:
                print(f"  {room:10} -> {' '.join(sorted(declared[room])) or '(none)'}")
            print(f"include edges between the rooms of {layer}/ "
                  f"({sum(room_edges[layer].values())} includes):")
            for (source, target), count in sorted(room_edges[layer].items()):
                print(f"  {source:10} -> {target:10} {count:3}")
            found = cycles(room_edges[layer])
            if found:
                print(f"cycles between the rooms of {layer}/:")
                for component in found:
                    print(f"  {' / '.join(component)}")
            else:
                print(f"no cycles between the rooms of {layer}/")

    bad = []
    for (source, target), count in sorted(edges.items()):
        if source not in layers or target not in layers:
            bad.append(f"{source} -> {target}: not a layer")
        elif target not in layers[source][1]:
            # Outside what the layer depends on, directly or not: the build
            # cannot see it.
            way = ("up" if level(target) > level(source)
                   else "sideways" if level(target) == level(source)
                   else "to a layer it does not depend on")
            bad.append(f"{source} -> {target}: points {way} ({count} includes)")
    for folder in sorted(folders - layers.keys()):
        bad.append(f"{folder}: a folder of src/ that is not a layer")
    for layer in sorted(rooms):
        for (source, target), count in sorted(room_edges[layer].items()):
            if target not in rooms[layer].get(source, set()):
                bad.append(f"{layer}/{source} -> {layer}/{target}: not declared by "
                           f"nocto_room({layer} {source} ...) ({count} includes)")
        for room in sorted(homeless[layer]):
            where = "files at the top of" if room == "(top)" else f"the folder {room} in"
            bad.append(f"{layer}/: {where} {layer}/, which has rooms; "
                       "every file belongs in a room declared with nocto_room")
    if bad:
        print("violations:")
        for line in bad:
            print(f"  {line}")
        return 1
    if not args.check:
        print("every include between folders points to a layer below, one its layer depends on,")
        print("and every include between rooms to a room that its room declares")
    return 0


if __name__ == "__main__":
    sys.exit(main())
