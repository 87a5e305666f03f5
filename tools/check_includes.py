#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the include graph of the libraries (engine/, game/, player/, shim/).

Fails, printing the offending include lines, when
  - the folders include each other in a cycle (each folder is one library; a subfolder is a library of its own),
  - a file under shim/ includes one of engine/, game/ or player/,
  - a platform header (SDL, GL, EGL, X11, xcb, curl, dlfcn.h, pthread.h, unistd.h) is included outside shim/.

  tools/check_includes.py [ROOT]      ROOT defaults to the repository holding this script
"""

import os
import re
import sys

LIBRARY_ROOTS = ("engine", "game", "player", "shim")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
PLATFORM_HEADER = re.compile(r"^(SDL2?/|SDL[_.]|GL/|GLES\d*/|EGL/|X11/|xcb/|curl/|dlfcn\.h$|pthread\.h$|unistd\.h$)")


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


def check(root):
    problems = []
    graph = {}  # folder -> {folder it includes: [(file, line number, line)]}
    for path in source_files(root):
        folder = os.path.dirname(path)
        graph.setdefault(folder, {})
        in_shim = path.startswith("shim/")
        for number, line, quote, target in includes(root, path):
            where = f"{path}:{number}: {line.strip()}"
            if quote == "<" and not in_shim and PLATFORM_HEADER.match(target):
                problems.append(f"platform header outside shim/: {where}")
            if quote != '"':
                continue
            top = target.split("/", 1)[0]
            if in_shim and top in ("engine", "game", "player"):
                problems.append(f"shim/ includes {top}/: {where}")
            if top not in LIBRARY_ROOTS or "/" not in target:
                continue
            target_folder = os.path.dirname(target)
            if target_folder != folder:
                graph[folder].setdefault(target_folder, []).append(where)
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
