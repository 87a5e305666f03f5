#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the include graph of the libraries (engine/, game/, player/, shim/).

Fails, printing the offending include lines, when
  - an engine folder includes one above it in the layer order (LAYERS below, from the bottom up),
  - a library includes a part of the tree it may not use: shim/ uses nothing of ours, engine/ nothing of
    game/ or player/, game/ nothing of player/, player/ only itself and shim/,
  - an engine folder has no place in the layer order,
  - the folders include each other in a cycle (each folder is one library; a subfolder is a library of its own),
  - a platform header (SDL, GL, EGL, X11, xcb, curl, or a POSIX or Linux header such as unistd.h, sys/,
    fcntl.h, iconv.h, strings.h) is included outside shim/.

  tools/check_includes.py [ROOT]      ROOT defaults to the repository holding this script
"""

import os
import re
import sys

LIBRARY_ROOTS = ("engine", "game", "player", "shim")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Headers of the platform libraries and of the operating system beyond ISO C and C++: only shim/ sees them.
PLATFORM_HEADER = re.compile(
    r"^(SDL2?/|SDL[_.]|GL/|GLES\d*/|EGL/|X11/|xcb/|curl/|sys/|linux/|asm/|bits/|arpa/|net/|netinet/|netpacket/"
    r"|(aio|alloca|byteswap|cpio|dirent|dlfcn|endian|err|error|execinfo|fcntl|features|fmtmsg|fnmatch|ftw|getopt"
    r"|glob|grp|iconv|ifaddrs|langinfo|libgen|link|malloc|mntent|monetary|mqueue|ndbm|netdb|nl_types|paths|poll"
    r"|pthread|pwd|regex|sched|search|semaphore|shadow|spawn|strings|stropts|syslog|tar|termios|trace|ucontext"
    r"|ulimit|unistd|utime|utmpx|wordexp)\.h$)")

# The engine's folders from the bottom up (DESIGN.md): a folder may include folders of its own layer and of
# the layers below. A subfolder without an entry of its own sits in its parent's layer.
LAYERS = (
    ("engine/scripts",),  # the Lua chunks built into the program, as data
    ("engine/base",),
    ("engine/files",),
    ("engine/assets",),
    ("engine/lua",),
    ("engine/render/codecs", "engine/render/proto"),  # image codecs and the model file schema the renderer reads
    ("engine/render",),
    ("engine/sound",),
    ("engine/ui/text",),  # fonts, text layout and the string tables the window core's scripts read
    ("engine/ui",),
    ("engine/ui/widgets",),
    ("engine/services",),
    ("engine/model",),
    ("engine/app",),
)
LAYER = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
# What each part of the tree may include besides itself: the programs sit on top of the engine and share
# no code of their own; shim/ stands in for the platform and uses nothing of ours.
MAY_USE = {"shim": {"shim"}, "engine": {"engine", "shim"}, "game": {"game", "engine", "shim"},
           "player": {"player", "shim"}}


def source_files(root):
    for top in LIBRARY_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, line.rstrip("\n"), match.group(1), match.group(2)


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; yields the components with more than one folder."""
    index, low, on_stack, stack, order = {}, {}, set(), [], 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = order
        order += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = order
                    order += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    yield sorted(component)


def layer(folder):
    """The folder's rank in LAYERS (its own entry, else its nearest listed parent's); None when unlisted."""
    while folder:
        if folder in LAYER:
            return LAYER[folder]
        folder = os.path.dirname(folder)
    return None


def check(root):
    problems = []
    unplaced = set()
    graph = {}  # folder -> {folder it includes: [(file, line number, line)]}
    for path in source_files(root):
        folder = os.path.dirname(path)
        part = path.split("/", 1)[0]
        graph.setdefault(folder, {})
        if part == "engine" and layer(folder) is None:
            unplaced.add(folder)
        for number, line, quote, target in includes(root, path):
            where = f"{path}:{number}: {line.strip()}"
            target_part = target.split("/", 1)[0]
            if part != "shim" and target_part not in LIBRARY_ROOTS and PLATFORM_HEADER.match(target):
                problems.append(f"platform header outside shim/: {where}")
            if quote != '"' or target_part not in LIBRARY_ROOTS or "/" not in target:
                continue
            if target_part not in MAY_USE[part]:
                problems.append(f"{part}/ includes {target_part}/: {where}")
                continue
            target_folder = os.path.dirname(target)
            if target_folder == folder:
                continue
            graph[folder].setdefault(target_folder, []).append(where)
            if part == "engine" and target_part == "engine":
                rank, target_rank = layer(folder), layer(target_folder)
                if target_rank is None:
                    unplaced.add(target_folder)
                elif rank is not None and target_rank > rank:
                    problems.append(f"include runs up the layer order ({target_folder} sits above {folder}): {where}")
    problems.extend(f"engine folder outside the layer order (tools/check_includes.py LAYERS): {folder}"
                    for folder in sorted(unplaced))
    for component in strongly_connected({k: set(v) for k, v in graph.items()}):
        members = set(component)
        problems.append("folder cycle: " + " <-> ".join(component))
        for folder in component:
            for target, lines in sorted(graph[folder].items()):
                if target in members:
                    problems.extend(f"  {where}" for where in lines)
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_includes: {len(problems)} problem line(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
