#!/usr/bin/env python3
"""The engine's sprite scene beside the same scene drawn by bare GL and by LÖVE, in one run.

    compare_sprites.py BUNNYMARK [N ...] [--mode sprite|texture] [--repeats R] [--display offscreen|xvfb]
    e.g. bench/engine/render/compare_sprites.py build/release/bench/engine/render/bunnymark 1000 10000

For each N (default 1000 and 10000) runs, R times each (default 3, the sides taking turns so that a change
in the machine's load falls on all of them), in turn:
  - `BUNNYMARK gl N`: the bare-GL loop, the leanest GL doing the same (one draw from a vertex buffer mapped
    once, no per-vertex colour, nearest sampling), the limit of what GL on this machine gives;
  - `BUNNYMARK MODE N`: the engine (sprites as children of one TSprite, or texture draws one by one);
  - `love love_sprites N`: LÖVE drawing the same scene (love_sprites/ beside this script; `love` from the
    Debian package, which `scripts/install-deps --optional` installs; without it that column stays empty).
All three draw the same pixels (the sprites sit on whole pixels, where every side samples nearest), take the
window's events each frame, present without waiting for the display, start their clocks after one untimed
frame and stop them once the last frame is drawn (not only handed on). Each prints its frames per second
over five seconds of SDL's performance counter, and the processor time a frame of the thread that draws (what
the program costs apart from the rasteriser's threads, which on llvmpipe set the frame rate). Prints the
median of each and the ratios of the engine's figures to the others' (frames per second above 1: the engine
draws more frames a second; milliseconds above 1: the engine's thread works longer a frame).

The display: SDL's offscreen driver (the default; GL on llvmpipe with no X server), or a private Xvfb of
1024 x 768, where every frame is copied to the X server as a window's would be. Say the machine's load
(uptime) beside the figures: the three share the processor with whatever else runs.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RESULT = re.compile(r"^BUNNYMARK-(\w+) N=(\d+) frames=(\d+) fps=([0-9.]+)(?: cpu_ms=([0-9.]+))?$", re.M)
HERE = os.path.dirname(os.path.abspath(__file__))


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bunnymark")
    parser.add_argument("counts", nargs="*", type=int, default=[1000, 10000])
    parser.add_argument("--mode", choices=["sprite", "texture"], default="sprite")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--display", choices=["offscreen", "xvfb"], default="offscreen")
    parser.add_argument("--love", default=os.path.join(HERE, "love_sprites"), help="the LÖVE yardstick's folder")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds before a run counts as failed")
    return parser.parse_args()


def start_xvfb():
    """A private Xvfb on the first free display; its process and the display name."""
    for number in range(60, 100):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    return server, f":{number}"
                time.sleep(0.05)
            server.kill()
            server.wait()
    sys.exit("compare_sprites: no Xvfb display could be started")


def run(command, env, timeout):
    """The frames per second and the drawing thread's milliseconds a frame the command printed (None for
    either it did not give)."""
    try:
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        print(f"compare_sprites: {' '.join(command)}: no result in {timeout:.0f} s", file=sys.stderr)
        return None, None
    match = RESULT.search(done.stdout)
    if done.returncode != 0 or not match:
        print(f"compare_sprites: {' '.join(command)} failed ({done.returncode}): {done.stderr.strip()[-400:]}",
              file=sys.stderr)
        return None, None
    return float(match.group(4)), float(match.group(5)) if match.group(5) else None


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def ratios(figures):
    """The engine's figure (the second) over bare GL's and over LÖVE's."""
    others = [figures[0], figures[2] if len(figures) > 2 else None]
    return [figures[1] / other if figures[1] and other else None for other in others]


def row(label, figures, ratios, digits):
    cells = [f"{figure:>16.{digits}f}" if figure else f"{'-':>16}" for figure in figures]
    return f"{label:>14} " + " ".join(cells) + "".join(f"{r:>13.2f}" if r else f"{'-':>13}" for r in ratios)


def main():
    args = parse_args()
    bunnymark = os.path.abspath(args.bunnymark)
    love = shutil.which("love")
    if not love:
        print("compare_sprites: no `love` (scripts/install-deps --optional installs it): LÖVE is left out",
              file=sys.stderr)
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        server = None
        if args.display == "xvfb":
            server, env["DISPLAY"] = start_xvfb()
            env.pop("SDL_VIDEODRIVER", None)
            env.pop("WAYLAND_DISPLAY", None)
        else:
            env["SDL_VIDEODRIVER"] = "offscreen"
        try:
            sides = [("bare GL", [bunnymark, "gl"]), (f"engine ({args.mode})", [bunnymark, args.mode])]
            if love:
                sides.append(("LÖVE", [love, args.love]))
            print(f"median of {args.repeats}, display {args.display}; fps: frames per second, "
                  "cpu ms: milliseconds of the drawing thread a frame")
            names = " ".join(f"{name:>16}" for name, _ in sides)
            print(f"{'N':>14} {names}    engine/GL  engine/LÖVE")
            for count in args.counts:
                results = {name: [] for name, _ in sides}
                for _ in range(args.repeats):
                    for name, command in sides:
                        results[name].append(run(command + [str(count)], env, args.timeout))
                fps = [median(r[0] for r in results[name]) for name, _ in sides]
                cpu = [median(r[1] for r in results[name]) for name, _ in sides]
                print(row(f"{count} fps", fps, ratios(fps), 1))
                print(row("cpu ms", cpu, ratios(cpu), 3))
        finally:
            if server:
                server.terminate()
                server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
