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


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# The layers in order, with subfolders above (widgets) and below (the schema, text) their parents, a shim
# the engine uses, and both programs on top.
CLEAN = {
    "engine/base/string.h": "#include <string>\n#include <cstdio>\n#include <locale.h>\n",
    "engine/lua/script.h": '#include "engine/base/string.h"\n#include "shim/fiber/fiber.h"\n',
    "engine/render/proto/mesh.pb.h": "#include <cstdint>\n",
    "engine/render/sprite.h": '#include "engine/lua/script.h"\n#include "engine/render/proto/mesh.pb.h"\n',
    "engine/sound/sound.h": '#include "engine/render/sprite.h"\n',
    "engine/ui/text/font.h": '#include "engine/render/sprite.h"\n',
    "engine/ui/window.h": '#include "engine/lua/script.h"\n#include "engine/ui/text/font.h"\n',
    "engine/ui/widgets/button.h": '#include "engine/ui/window.h"\n#include "engine/sound/sound.h"\n',
    "engine/model/mesh.cpp": '#include "engine/render/proto/mesh.pb.h"\n#include "engine/ui/widgets/button.h"\n',
    "engine/app/main.cpp": '#include "engine/model/mesh.h"\n#include "shim/app/framework.h"\n',
    "game/vp/vp.h": '#include "engine/app/main.h"\n',
    "game/shell.cpp": '#include "game/vp/vp.h"\n',
    "game/play/scene.cpp": '#include "game/shell.h"\n#include "game/vp/vp.h"\n',
    "player/scene/store.cpp": '#include "player/media/picture.h"\n#include "shim/win/folders.h"\n',
    "shim/fiber/fiber.h": "#include <ucontext.h>\n",
    "shim/fiber/fiber.cpp": '#include "shim/fiber/fiber.h"\n#include <unistd.h>\n#include <SDL2/SDL.h>\n',
    "shim/win/folders.cpp": '#include <sys/stat.h>\n#include <iconv.h>\n#include "shim/log/log.h"\n',
}


class CheckIncludes(unittest.TestCase):
    def test_a_tree_in_one_direction_passes(self):
        self.assertEqual(run(CLEAN), (0, ""))

    def test_faults_fail_and_name_their_lines(self):
        cases = [
            # a planted cycle: the base reaches back up into the window system through lua
            ("engine/base/string.cpp", '#include "engine/ui/widgets/button.h"\n',
             ["folder cycle: engine/base <-> engine/lua <-> engine/render <-> engine/sound <-> engine/ui <->"
              " engine/ui/text <-> engine/ui/widgets",
              'engine/base/string.cpp:1: #include "engine/ui/widgets/button.h"',
              'engine/ui/widgets/button.h:1: #include "engine/ui/window.h"']),
            # includes up the layer order, with no cycle: sound is below the window system, the model file
            # schema below the renderer, the text folder below the window core
            ("engine/sound/sound.cpp", '#include "engine/ui/window.h"\n',
             ["include runs up the layer order (engine/ui sits above engine/sound): "
              'engine/sound/sound.cpp:1: #include "engine/ui/window.h"']),
            ("engine/render/proto/mesh.cpp", '#include "engine/model/mesh.h"\n',
             ["include runs up the layer order (engine/model sits above engine/render/proto): "
              'engine/render/proto/mesh.cpp:1: #include "engine/model/mesh.h"']),
            ("engine/ui/text/layout.cpp", '#include "engine/ui/window.h"\n',
             ["include runs up the layer order (engine/ui sits above engine/ui/text): "
              'engine/ui/text/layout.cpp:1: #include "engine/ui/window.h"']),
            ("engine/physics/world.cpp", '#include "engine/base/string.h"\n',
             ["engine folder outside the layer order (tools/check_includes.py LAYERS): engine/physics"]),
            ("shim/fiber/log.cpp", '\n#include "engine/base/string.h"\n',
             ['shim/ includes engine/: shim/fiber/log.cpp:2: #include "engine/base/string.h"']),
            ("engine/app/game.cpp", '#include "game/shell.h"\n',
             ['engine/ includes game/: engine/app/game.cpp:1: #include "game/shell.h"']),
            ("player/main/main.cpp", '#include "engine/base/string.h"\n',
             ['player/ includes engine/: player/main/main.cpp:1: #include "engine/base/string.h"']),
            ("game/shell_player.cpp", '#include "player/scene/store.h"\n',
             ['game/ includes player/: game/shell_player.cpp:1: #include "player/scene/store.h"']),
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
            # POSIX headers beyond ISO C
            ("engine/base/log.cpp",
             '#include <sys/stat.h>\n#include <strings.h>\n#include <iconv.h>\n#include "fcntl.h"\n'
             '#include <dirent.h>\n#include <pwd.h>\n',
             ["platform header outside shim/: engine/base/log.cpp:1: #include <sys/stat.h>",
              "platform header outside shim/: engine/base/log.cpp:2: #include <strings.h>",
              "platform header outside shim/: engine/base/log.cpp:3: #include <iconv.h>",
              'platform header outside shim/: engine/base/log.cpp:4: #include "fcntl.h"',
              "platform header outside shim/: engine/base/log.cpp:5: #include <dirent.h>",
              "platform header outside shim/: engine/base/log.cpp:6: #include <pwd.h>"]),
            ("player/scene/store.cpp", "#include <iconv.h>\n",
             ["platform header outside shim/: player/scene/store.cpp:1: #include <iconv.h>"]),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                code, output = run({**CLEAN, path: text})
                self.assertEqual(code, 1)
                for line in expected:
                    self.assertIn(line, output)

    def test_the_repository_passes(self):
        done = subprocess.run([sys.executable, SCRIPT, ROOT], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
