#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the include graph of the libraries (engine/, game/, player/, shim/).

Every include is first resolved: one that lands in the tree, however it is spelt (angle brackets, a path
relative to the including file, a path from the root), is ours and the rules below apply to where it lands;
any other is a header of the system or of a library. Fails, printing the offending include lines, when
  - one of our headers is not written in quotes from the repository root ("engine/ui/window.h"),
  - a folder of engine/ or of shim/ includes one above it in that part's layer order (LAYERS below, from the
    bottom up), or has no place in it,
  - a library includes a part of the tree it may not use: shim/ uses nothing of ours, engine/ nothing of
    game/ or player/, game/ nothing of player/, player/ only itself and shim/; none uses tests/, tools/ ...,
  - a back end (a subfolder of a shim/ folder: shim/audio/sdl, shim/gfx/gl, shim/gfx/null ...) is included
    outside its own folder and the places that choose the programs' back ends (BACK_END_CHOOSERS; tests,
    benchmarks and tools are not checked and may include any),
  - the folders include each other in a cycle (each folder is one library; a subfolder is a library of its own),
  - a header outside shim/ is neither an ISO C or C++ header nor one of the libraries every layer may use
    (PORTABLE_LIBRARY): SDL, GL, EGL, X11, xcb, curl, epoxy, ALSA, PulseAudio, FreeType, POSIX and Linux
    headers (unistd.h, sys/..., fcntl.h, dlfcn.h, utmp.h, glibc's own such as stdio_ext.h) are shim/'s.

  tools/check_includes.py [ROOT]      ROOT defaults to the repository holding this script
"""

import os
import posixpath
import re
import sys

LIBRARY_ROOTS = ("engine", "game", "player", "shim")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# The headers every library may include: ISO C (C17) and C++ (C++20), and the libraries the engine, the game
# and the player are built on. Anything else (the platform's and the operating system's interfaces) is
# reached through shim/.
ISO_C = {
    "assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "iso646.h", "limits.h",
    "locale.h", "math.h", "setjmp.h", "signal.h", "stdalign.h", "stdarg.h", "stdatomic.h", "stdbool.h",
    "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "stdnoreturn.h", "string.h", "tgmath.h", "threads.h",
    "time.h", "uchar.h", "wchar.h", "wctype.h"}
ISO_CXX = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "cassert", "cctype", "cerrno", "cfenv",
    "cfloat", "charconv", "chrono", "cinttypes", "climits", "clocale", "cmath", "codecvt", "compare", "complex",
    "concepts", "condition_variable", "coroutine", "csetjmp", "csignal", "cstdarg", "cstddef", "cstdint",
    "cstdio", "cstdlib", "cstring", "ctime", "cuchar", "cwchar", "cwctype", "deque", "exception", "execution",
    "filesystem", "format", "forward_list", "fstream", "functional", "future", "initializer_list", "iomanip",
    "ios", "iosfwd", "iostream", "istream", "iterator", "latch", "limits", "list", "locale", "map", "memory",
    "memory_resource", "mutex", "new", "numbers", "numeric", "optional", "ostream", "queue", "random",
    "ranges", "ratio", "regex", "scoped_allocator", "semaphore", "set", "shared_mutex", "source_location",
    "span", "sstream", "stack", "stdexcept", "stop_token", "streambuf", "string", "string_view", "syncstream",
    "system_error", "thread", "tuple", "type_traits", "typeindex", "typeinfo", "unordered_map",
    "unordered_set", "utility", "valarray", "variant", "vector", "version"}
# Lua 5.1, TinyXML, pugixml, zlib, libpng, libjpeg, OpenJPEG, Ogg Vorbis, protobuf, ImageMagick, ALGLIB, SQLite.
PORTABLE_LIBRARY = re.compile(
    r"^(lua\.hpp|lua\.h|lualib\.h|lauxlib\.h|luaconf\.h|tinyxml\.h|pugixml\.hpp|zlib\.h|zconf\.h|png\.h"
    r"|pngconf\.h|jpeglib\.h|jerror\.h|jconfig\.h|jmorecfg\.h|openjpeg\.h|ogg/.*|vorbis/.*|google/protobuf/.*"
    r"|Magick\+\+\.h|Magick\+\+/.*|wand/.*|magick/.*|libalglib/.*|sqlite3\.h)$")

# Each part's folders from the bottom up (DESIGN.md): a folder may include folders of its own layer and of
# the layers below. A subfolder without an entry of its own sits in its parent's layer.
ENGINE_LAYERS = (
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
SHIM_LAYERS = (
    ("shim/log",),  # the shim-wide log
    ("shim/fiber", "shim/win", "shim/host", "shim/vorbis", "shim/gl", "shim/display"),  # each over one system library
    ("shim/gfx", "shim/audio", "shim/net"),  # devices; their back ends are their subfolders
    ("shim/app", "shim/canvas", "shim/bass"),  # the game's framework; the player's canvas and sound
    ("shim/vcl",),  # the player's form, on the canvas
)
LAYERS = {"engine": ENGINE_LAYERS, "shim": SHIM_LAYERS}
LAYER = {folder: rank for layers in LAYERS.values() for rank, folders in enumerate(layers) for folder in folders}
# What each part of the tree may include besides itself: the programs sit on top of the engine and share
# no code of their own; shim/ stands in for the platform and uses nothing of ours.
MAY_USE = {"shim": {"shim"}, "engine": {"engine", "shim"}, "game": {"game", "engine", "shim"},
           "player": {"player", "shim"}}
# Where each program chooses its back ends: quillmere's start-up, Tessaly's.
BACK_END_CHOOSERS = ("engine/app", "player/main")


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


def resolve(root, path, quote, target):
    """Where an include lands in the tree, as a path from the root; None for a header of the system or a library.

    Quotes look beside the including file first, then (as angle brackets do) from the root, which is on every
    include path. A file that is not there but is named from one of the library folders (a generated header)
    or by a path that climbs out of the including folder is ours too."""
    spelt = posixpath.normpath(target)
    beside = posixpath.normpath(posixpath.join(posixpath.dirname(path), target))
    candidates = ([beside] if quote == '"' else []) + [spelt]
    for candidate in candidates:
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    if spelt.split("/", 1)[0] in LIBRARY_ROOTS and "/" in spelt:
        return spelt
    if target.startswith(("./", "../")) and not beside.startswith("../"):
        return beside
    return None


def back_end(folder):
    """The back end a folder belongs to (a subfolder of a shim/ folder: shim/gfx/gl), or None."""
    parts = folder.split("/")
    return "/".join(parts[:3]) if len(parts) >= 3 and parts[0] == "shim" else None


def check(root):
    problems = []
    unplaced = set()
    graph = {}  # folder -> {folder it includes: [(file, line number, line)]}
    for path in source_files(root):
        folder = os.path.dirname(path)
        part = path.split("/", 1)[0]
        graph.setdefault(folder, {})
        if part in LAYERS and layer(folder) is None:
            unplaced.add(folder)
        for number, line, quote, target in includes(root, path):
            where = f"{path}:{number}: {line.strip()}"
            landed = resolve(root, path, quote, target)
            if landed is None:
                if part != "shim" and target not in ISO_C and target not in ISO_CXX \
                        and not PORTABLE_LIBRARY.match(target):
                    problems.append(f"platform header outside shim/: {where}")
                continue
            if quote != '"' or target != landed:
                problems.append(f'our header not written in quotes from the root ("{landed}"): {where}')
            target_part = landed.split("/", 1)[0]
            if target_part not in MAY_USE[part]:
                problems.append(f"{part}/ includes {target_part}/: {where}")
                continue
            target_folder = os.path.dirname(landed)
            target_back_end = back_end(target_folder)
            if target_back_end and back_end(folder) != target_back_end and not any(
                    folder == chooser or folder.startswith(chooser + "/") for chooser in BACK_END_CHOOSERS):
                problems.append(f"back end included outside {', '.join(BACK_END_CHOOSERS)} and tests: {where}")
            if target_folder == folder:
                continue
            graph[folder].setdefault(target_folder, []).append(where)
            if part in LAYERS and target_part == part:
                rank, target_rank = layer(folder), layer(target_folder)
                if target_rank is None:
                    unplaced.add(target_folder)
                elif rank is not None and target_rank > rank:
                    problems.append(f"include runs up the layer order ({target_folder} sits above {folder}): {where}")
    problems.extend(f"{folder.split('/')[0]} folder outside the layer order (tools/check_includes.py "
                    f"{folder.split('/')[0].upper()}_LAYERS): {folder}" for folder in sorted(unplaced))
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
