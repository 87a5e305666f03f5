#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs every GoogleTest program of a build tree whole: all its cases in one process.

CTest starts each case in a process of its own, which hides state that one case leaves behind for the
next (an engine that outlives its shutdown, a global that keeps a value). This runs each program once,
with the environment, launcher and working folder CTest gives its cases, and fails when a program fails.

  tests/run_whole.py BUILD_TREE [-j N] [-R REGEX]     REGEX selects programs by file name
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import time

FILTER = "--gtest_filter="


def programs(build):
    """{(command without the filter, working folder): (case count, summed timeout)} from CTest's list."""
    listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                            text=True, check=True)
    found = {}
    for test in json.loads(listed.stdout)["tests"]:
        command = test.get("command") or []
        if not any(argument.startswith(FILTER) for argument in command):
            continue  # not a case of a GoogleTest program
        properties = {entry["name"]: entry["value"] for entry in test.get("properties", [])}
        key = (tuple(argument for argument in command if not argument.startswith(FILTER)),
               properties.get("WORKING_DIRECTORY", build))
        cases, timeout = found.get(key, (0, 0.0))
        found[key] = (cases + 1, timeout + float(properties.get("TIMEOUT", 1500)))
    return found


def program_name(command):
    return next(os.path.basename(argument) for argument in reversed(command)
                if os.path.isabs(argument) and os.access(argument, os.X_OK) and not os.path.isdir(argument))


def run(command, folder, timeout):
    started = time.monotonic()
    try:
        done = subprocess.run(command, cwd=folder, capture_output=True, text=True, errors="replace",
                              timeout=timeout)
        failed = done.returncode != 0
        output = done.stdout + done.stderr
    except subprocess.TimeoutExpired as expired:
        failed = True
        # The output a timeout keeps comes as bytes, whatever run() was asked for.
        output = ((expired.stdout or b"").decode(errors="replace") + (expired.stderr or b"").decode(errors="replace")
                  + f"\n(still running after {timeout:.0f} s)")
    return failed, output, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("-j", type=int, default=1)
    parser.add_argument("-R", default="")
    arguments = parser.parse_args()
    selected = {key: value for key, value in programs(arguments.build).items()
                if re.search(arguments.R, program_name(key[0]))}
    if not selected:
        print("run_whole: no test programs", file=sys.stderr)
        return 1
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.j) as pool:
        running = {pool.submit(run, list(command), folder, timeout): (program_name(command), cases)
                   for (command, folder), (cases, timeout) in selected.items()}
        for future in concurrent.futures.as_completed(running):
            name, cases = running[future]
            failed, output, seconds = future.result()
            print(f"{'FAILED' if failed else 'passed'}  {name} ({cases} cases, {seconds:.1f} s)", flush=True)
            if failed:
                failures.append(name)
                print("\n".join(output.splitlines()[-60:]), flush=True)
    print(f"run_whole: {len(selected) - len(failures)} of {len(selected)} programs passed run whole")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
