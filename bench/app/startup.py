#!/usr/bin/env python3
"""Start-up of quillmere on its demo content beside LÖVE's, in one run, on SDL's offscreen driver.

    startup.py QUILLMERE ASSETS [--repeats N] [--yardstick DIR] [--cache warm|cold|both]
    e.g. bench/app/startup.py build/release/quillmere demo/quillmere/assets --repeats 5

quillmere, from its launch:
  - to its first frame on the screen: the program writes "First frame shown ..." to its log once the first
    frame has been presented, with the steady (monotonic) clock at that moment and the milliseconds of the
    main thread spent in each start-up phase (settings, strings, fonts, textures, ...);
  - to its end on a close request (SIGTERM, which reaches it as one) sent as soon as that line is there.
LÖVE (the yardstick): from launch until it has ended on love.event.quit() in its first love.draw, with the window
of the sprite yardstick (YARDSTICK/conf.lua, by default bench/engine/render/love_sprites). `love` is Debian's
package, which scripts/install-deps --optional installs.
Peak memory is the peak resident set of each run (quillmere's ends just after its first frame).
That first LÖVE frame draws nothing. Beside it, LÖVE once more with a first frame that draws one rectangle
before it quits: the rasteriser compiles code for the first triangles a program draws, which costs time and
memory that a frame without triangles never pays (quillmere's first frame draws the menu).

The first frame is the main menu as a returning player sees it: an untimed first start runs the demo with its
start script replaced by one that makes a player ("Bench") and quits (an overlay of the asset folder whose
scripts/mainloop.lua does only that); every timed start runs the demo's own assets. Warm cache: that first start
and an untimed second one have read everything the program needs. Cold cache: before each run
the file pages of the program, the libraries it maps, its data and user folders and the shader cache are
dropped from the page cache with posix_fadvise(POSIX_FADV_DONTNEED): the system-wide drop_caches would disturb
everything else on the machine. Pages that other running processes have mapped stay; the share of the pages
that did leave is printed.

Prints medians of REPEATS runs per program and cache state, the ratios (below 1: quillmere is faster or smaller)
and quillmere's phases as shares of its time to the first frame; then, from one more untimed run of each, what
is resident at the first frame: the pages of the rasteriser's code generator (libLLVM), of the other mapped
files, and anonymous memory.
"""
import argparse
import glob
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MARKER = re.compile(
    r"First frame shown ([0-9.]+) ms after start \((.*); other ([0-9.]+)\); "
    r"steady clock ([0-9.]+) s at start, ([0-9.]+) s now")
# Phases reported as the benchmark's shares first, then the rest of the line in its order.
SHARES = ["settings", "fonts", "strings", "textures"]
# LÖVE's side of the untimed run that shows what is resident at the first frame: with STARTUP_SMAPS set,
# love.draw sends what it drew to GL (so the rasteriser has compiled its code for it) and copies its
# /proc/self/smaps there. The timed runs leave the variable unset and do neither.
LOVE_NOTE_RESIDENT = """function note_resident()
    local out = os.getenv("STARTUP_SMAPS")
    if not out then return end
    love.graphics.flushBatch()
    local from, to = io.open("/proc/self/smaps"), io.open(out, "w")
    to:write(from:read("*a"))
    from:close()
    to:close()
end
"""


def parse_args():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("quillmere")
    parser.add_argument("assets")
    parser.add_argument("repeats_positional", nargs="?", type=int, help=argparse.SUPPRESS)
    parser.add_argument("yardstick_positional", nargs="?", help=argparse.SUPPRESS)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--yardstick", default=os.path.join(here, "..", "engine", "render", "love_sprites"))
    parser.add_argument("--cache", choices=["warm", "cold", "both"], default="both")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds before a run counts as failed")
    args = parser.parse_args()
    if args.repeats_positional:
        args.repeats = args.repeats_positional
    if args.yardstick_positional:
        args.yardstick = args.yardstick_positional
    return args


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.program_dir = os.path.join(work, "program")
        self.program = os.path.join(self.program_dir, "quillmere")
        self.love_dir = os.path.join(work, "love")
        self.love_drawing_dir = os.path.join(work, "love_drawing")
        self.data = os.path.join(work, "data")
        os.makedirs(self.program_dir)
        os.makedirs(self.love_dir)
        os.makedirs(self.love_drawing_dir)
        os.makedirs(self.data)
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        shutil.copy2(args.quillmere, self.program)
        self.assets = os.path.realpath(args.assets)
        self.assets_link = os.path.join(self.program_dir, "assets")
        os.symlink(self.assets, self.assets_link)
        self.love = shutil.which("love")
        conf = os.path.join(args.yardstick, "conf.lua")
        if self.love and os.path.isfile(conf):
            shutil.copy(conf, self.love_dir)
            with open(os.path.join(self.love_dir, "main.lua"), "w") as f:
                f.write(LOVE_NOTE_RESIDENT + "function love.draw() note_resident() love.event.quit() end\n")
            shutil.copy(conf, self.love_drawing_dir)
            with open(os.path.join(self.love_drawing_dir, "main.lua"), "w") as f:
                f.write(LOVE_NOTE_RESIDENT +
                        'function love.draw() love.graphics.rectangle("fill", 0, 0, 32, 32) note_resident() '
                        'love.event.quit() end\n')
        elif self.love:
            print(f"startup: no {conf}: LÖVE is left out", file=sys.stderr)
            self.love = None
        self.env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
                        XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=self.data)
        cache_home = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        self.shader_cache = os.path.join(cache_home, "mesa_shader_cache")
        # Files each program maps, noted during its first (untimed) run.
        self.mapped = {"quillmere": set(), "love": set()}

    def make_player(self):
        """An untimed start whose start script only makes a player, through an overlay of the assets."""
        overlay = os.path.join(self.work, "player_assets")
        os.makedirs(os.path.join(overlay, "scripts"))
        for name in os.listdir(self.assets):
            if name != "scripts":
                os.symlink(os.path.join(self.assets, name), os.path.join(overlay, name))
        scripts = os.path.join(self.assets, "scripts")
        for name in os.listdir(scripts):
            if name != "mainloop.lua":
                os.symlink(os.path.join(scripts, name), os.path.join(overlay, "scripts", name))
        with open(os.path.join(overlay, "scripts", "mainloop.lua"), "w") as f:
            f.write('return function()\n'
                    '    if GetNumUsers() == 0 then CreateNewUser( "Bench" ) end\n'
                    '    PostMessage( CreateNamedMessage( kQuitNow, "quit" ) )\n'
                    'end\n')
        os.remove(self.assets_link)
        os.symlink(overlay, self.assets_link)
        process = subprocess.Popen([self.program], cwd=self.work, env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            process.wait(timeout=self.args.timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        os.remove(self.assets_link)
        os.symlink(self.assets, self.assets_link)
        return process.returncode == 0

    def log_path(self):
        found = glob.glob(os.path.join(self.data, "*", "*", "logfile.txt"))
        return found[0] if found else None

    def note_mapped(self, name, pid):
        try:
            with open(f"/proc/{pid}/maps") as maps:
                for line in maps:
                    parts = line.split(None, 5)
                    if len(parts) == 6 and parts[5].startswith("/"):
                        self.mapped[name].add(parts[5].strip())
        except OSError:
            pass

    def run_quillmere(self, first=False, resident=None):
        """resident: a dict that receives the resident set by kind when the first frame is shown."""
        log = self.log_path()
        if log:
            os.remove(log)
        launch = time.monotonic()
        process = subprocess.Popen([self.program], cwd=self.work, env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        line = None
        deadline = launch + self.args.timeout
        while line is None and process.poll() is None and time.monotonic() < deadline:
            log = self.log_path()
            if log:
                with open(log, errors="replace") as f:
                    match = MARKER.search(f.read())
                if match:
                    line = match
                    break
            time.sleep(0.001)
        if first:
            self.note_mapped("quillmere", process.pid)
        if resident is not None and line is not None:
            try:
                with open(f"/proc/{process.pid}/smaps") as f:
                    resident.update(resident_by_kind(f.read()))
            except OSError:
                pass
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            _, status, usage = os.wait4(process.pid, 0)
        except ChildProcessError:
            return None
        end = time.monotonic()
        process.returncode = status
        if line is None:
            print("startup: quillmere showed no first frame (see its log)", file=sys.stderr)
            return None
        phases = {}
        for item in line.group(2).split(", "):
            name, value = item.rsplit(" ", 1)
            phases[name] = float(value)
        phases["other"] = float(line.group(3))
        return {"first": float(line.group(5)) - launch, "exit": end - launch,
                "main": float(line.group(4)) - launch, "memory": usage.ru_maxrss, "phases": phases}

    def run_love(self, first=False, drawing=False, resident=None):
        env = self.env
        smaps = os.path.join(self.work, "love.smaps")
        if resident is not None:
            env = dict(self.env, STARTUP_SMAPS=smaps)
        launch = time.monotonic()
        process = subprocess.Popen([self.love, "love_drawing" if drawing else "love"], cwd=self.work, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if first:
            # Its libraries are all loaded once its window is up; a short look is enough.
            while process.poll() is None and time.monotonic() < launch + 0.05:
                time.sleep(0.001)
            self.note_mapped("love", process.pid)
        _, _, usage = os.wait4(process.pid, 0)
        if resident is not None and os.path.isfile(smaps):
            with open(smaps) as f:
                resident.update(resident_by_kind(f.read()))
            os.remove(smaps)
        return {"first": time.monotonic() - launch, "memory": usage.ru_maxrss}

    def evict(self, name):
        files = set(self.mapped[name])
        files.add(self.program if name == "quillmere" else self.love)
        trees = [self.data, self.shader_cache] + (
            [self.assets] if name == "quillmere" else [self.love_dir, self.love_drawing_dir])
        for tree in trees:
            for root, _, names in os.walk(tree):
                files.update(os.path.join(root, n) for n in names)
        total = left = 0
        for path in files:
            try:
                fd = os.open(path, os.O_RDONLY)
            except OSError:
                continue
            try:
                # Dirty pages (the user folder's) are not dropped: written out first.
                os.fdatasync(fd)
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
                pages, resident = resident_pages(fd)
                total += pages
                left += resident
            finally:
                os.close(fd)
        return 1.0 - left / total if total else 1.0


def resident_by_kind(smaps):
    """KiB resident by kind, from the text of /proc/PID/smaps: the rasteriser's code generator (libLLVM, whose
    pages grow when the first triangles are drawn), the other mapped files, and anonymous memory."""
    kinds = {"code generator": 0, "other files": 0, "anonymous": 0}
    kind = None
    for line in smaps.splitlines():
        parts = line.split()
        if not parts:
            continue
        if re.match(r"^[0-9a-f]+-[0-9a-f]+$", parts[0]):
            path = parts[5] if len(parts) > 5 else ""
            if not path.startswith("/"):
                kind = "anonymous"
            elif os.path.basename(path).startswith("libLLVM"):
                kind = "code generator"
            else:
                kind = "other files"
        elif parts[0] == "Rss:" and kind:
            kinds[kind] += int(parts[1])
    return kinds


def resident_pages(fd):
    """Pages of the file and how many of them are in the page cache (mincore over a mapping)."""
    import ctypes
    import mmap
    size = os.fstat(fd).st_size
    if size == 0:
        return 0, 0
    page = mmap.PAGESIZE
    pages = (size + page - 1) // page
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
    libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    libc.mincore.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p]
    address = libc.mmap(None, size, mmap.PROT_READ, mmap.MAP_SHARED, fd, 0)
    if address in (None, ctypes.c_void_p(-1).value):
        return pages, 0
    vector = ctypes.create_string_buffer(pages)
    resident = 0
    if libc.mincore(address, size, vector) == 0:
        resident = sum(b & 1 for b in vector.raw)
    libc.munmap(address, size)
    return pages, resident


def median(values):
    return statistics.median(values) if values else 0.0


def report(cache, quill, love, love_drawing, evicted):
    q_first = median([r["first"] for r in quill])
    q_exit = median([r["exit"] for r in quill])
    q_main = median([r["main"] for r in quill])
    q_mem = median([r["memory"] for r in quill])
    head = f"{cache} cache"
    if evicted is not None:
        head += f" ({evicted * 100:.0f} % of the pages evicted)"
    print(f"{head}, medians of {len(quill)} runs:")
    print(f"  quillmere: first frame {q_first:.3f} s (its own code from {q_main * 1000:.1f} ms), "
          f"exit on a close request {q_exit:.3f} s, peak {q_mem:.0f} KiB")
    if love:
        l_first = median([r["first"] for r in love])
        l_mem = median([r["memory"] for r in love])
        print(f"  love:      first frame and out {l_first:.3f} s, peak {l_mem:.0f} KiB")
        print(f"  ratios quillmere/love: first frame {q_first / l_first:.2f}, exit {q_exit / l_first:.2f}, "
              f"peak memory {q_mem / l_mem:.2f}")
    if love_drawing:
        d_first = median([r["first"] for r in love_drawing])
        d_mem = median([r["memory"] for r in love_drawing])
        print(f"  love drawing a rectangle in its first frame: {d_first:.3f} s, peak {d_mem:.0f} KiB; "
              f"ratios quillmere/that: first frame {q_first / d_first:.2f}, peak memory {q_mem / d_mem:.2f}")
    names = list(quill[0]["phases"].keys())
    order = [n for n in SHARES if n in names] + [n for n in names if n not in SHARES]
    shares = []
    for name in order:
        ms = median([r["phases"].get(name, 0.0) for r in quill])
        shares.append(f"{name} {ms:.1f} ms ({ms / (q_first * 1000) * 100:.0f} %)")
    shares.append(f"before its code {q_main * 1000:.1f} ms ({q_main / q_first * 100:.0f} %)")
    print("  quillmere's shares of the first frame: " + ", ".join(shares))


def main():
    args = parse_args()
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"start-up on the offscreen driver, load average {load} on {os.cpu_count()} CPUs")
    with tempfile.TemporaryDirectory() as work:
        bench = Bench(args, work)
        # Untimed: leaves the user folder as a returning player has it, and notes what each program maps.
        if not bench.make_player():
            print("startup: the first start, which makes a player, failed", file=sys.stderr)
            return 1
        if bench.run_quillmere(first=True) is None:
            return 1
        if bench.love:
            bench.run_love(first=True)
            bench.run_love(drawing=True)
        # Untimed, warm: what each program has resident at its first frame, by kind.
        resident = {"quillmere": {}, "love": {}, "love drawing": {}}
        bench.run_quillmere(resident=resident["quillmere"])
        if bench.love:
            bench.run_love(resident=resident["love"])
            bench.run_love(drawing=True, resident=resident["love drawing"])
        caches = ["warm", "cold"] if args.cache == "both" else [args.cache]
        for cache in caches:
            quill, love, love_drawing, evicted = [], [], [], []
            for _ in range(args.repeats):
                if cache == "cold":
                    evicted.append(bench.evict("quillmere"))
                result = bench.run_quillmere()
                if result:
                    quill.append(result)
                if bench.love:
                    if cache == "cold":
                        evicted.append(bench.evict("love"))
                    love.append(bench.run_love())
                    if cache == "cold":
                        evicted.append(bench.evict("love"))
                    love_drawing.append(bench.run_love(drawing=True))
            if not quill:
                return 1
            report(cache, quill, love, love_drawing, median(evicted) if evicted else None)
        print("resident at the first frame, one untimed run each, MiB "
              "(the rasteriser's code generator + other mapped files + anonymous = all):")
        for name, kinds in resident.items():
            if kinds:
                mib = [kinds[k] / 1024 for k in ("code generator", "other files", "anonymous")]
                print(f"  {name + ':':14} {mib[0]:5.1f} + {mib[1]:5.1f} + {mib[2]:5.1f} = {sum(mib):5.1f}")
    with open("/proc/loadavg") as f:
        print("load average afterwards " + " ".join(f.read().split()[:3]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
