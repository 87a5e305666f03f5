#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The include-graph check on small planted trees: clean ones pass, each kind of fault fails with its line."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_includes.py")


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


# Base below lua below ui, with a subfolder that uses its parent, and a shim the engine uses.
CLEAN = {
    "engine/base/string.h": "#include <string>\n",
    "engine/lua/script.h": '#include "engine/base/string.h"\n#include "shim/fiber/fiber.h"\n',
    "engine/ui/window.h": '#include "engine/lua/script.h"\n',
    "engine/ui/widgets/button.h": '#include "engine/ui/window.h"\n',
    "shim/fiber/fiber.h": "#include <ucontext.h>\n",
    "shim/fiber/fiber.cpp": '#include "shim/fiber/fiber.h"\n#include <unistd.h>\n#include <SDL2/SDL.h>\n',
}


class CheckIncludes(unittest.TestCase):
    def test_a_tree_in_one_direction_passes(self):
        self.assertEqual(run(CLEAN), (0, ""))

    def test_faults_fail_and_name_their_lines(self):
        cases = [
            # a planted cycle: the base reaches back up into the window system through lua
            ("engine/base/string.cpp", '#include "engine/ui/widgets/button.h"\n',
             ["folder cycle: engine/base <-> engine/lua <-> engine/ui <-> engine/ui/widgets",
              'engine/base/string.cpp:1: #include "engine/ui/widgets/button.h"',
              'engine/ui/widgets/button.h:1: #include "engine/ui/window.h"']),
            ("shim/fiber/log.cpp", '\n#include "engine/base/string.h"\n',
             ['shim/ includes engine/: shim/fiber/log.cpp:2: #include "engine/base/string.h"']),
            ("engine/lua/thread.cpp", "#include <pthread.h>\n",
             ["platform header outside shim/: engine/lua/thread.cpp:1: #include <pthread.h>"]),
            ("game/main.cpp", "#include <SDL2/SDL.h>\n",
             ["platform header outside shim/: game/main.cpp:1: #include <SDL2/SDL.h>"]),
            ("player/media.cpp", "#  include <GL/gl.h>\n",
             ["platform header outside shim/: player/media.cpp:1: #  include <GL/gl.h>"]),
            ("engine/services/http.cpp", "#include <curl/curl.h>\n",
             ["platform header outside shim/: engine/services/http.cpp:1: #include <curl/curl.h>"]),
            ("engine/app/library.cpp", "#include <dlfcn.h>\n#include <unistd.h>\n",
             ["platform header outside shim/: engine/app/library.cpp:1: #include <dlfcn.h>",
              "platform header outside shim/: engine/app/library.cpp:2: #include <unistd.h>"]),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                code, output = run({**CLEAN, path: text})
                self.assertEqual(code, 1)
                for line in expected:
                    self.assertIn(line, output)


if __name__ == "__main__":
    unittest.main()
