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
    # shim/ in its own order, back ends beside their interfaces, chosen where each program starts
    "shim/log/log.h": "#include <cstdarg>\n",
    "shim/gl/gl_api.h": "#include <GL/gl.h>\n",
    "shim/gfx/device.h": '#include "shim/log/log.h"\n',
    "shim/gfx/gl/gl_device.h": '#include "shim/gfx/device.h"\n#include "shim/gl/gl_api.h"\n',
    "shim/gfx/null/recording_device.h": '#include "shim/gfx/device.h"\n',
    "shim/audio/device.h": "#include <cstdint>\n",
    "shim/audio/sdl/sdl_audio.h": '#include "shim/audio/device.h"\n#include <SDL2/SDL_audio.h>\n',
    "shim/app/framework.h": '#include "shim/gfx/device.h"\n#include "shim/win/folders.h"\n',
    "shim/canvas/canvas.cpp": '#include "shim/gl/gl_api.h"\n#include "shim/gfx/device.h"\n',
    "shim/vcl/form.cpp": '#include "shim/app/framework.h"\n#include "shim/canvas/canvas.h"\n',
    "engine/app/platform.cpp": '#include "shim/audio/sdl/sdl_audio.h"\n#include "shim/gfx/gl/gl_device.h"\n',
    "player/main/startup.cpp": '#include "shim/gfx/null/recording_device.h"\n#include "shim/vcl/form.h"\n',
    "tests/tree_paths.h": "#include <string>\n",  # not a library: no library may include it
    # ISO C and C++ headers and the libraries every layer may use
    "engine/files/pack.cpp": "#include <stdio.h>\n#include <zlib.h>\n#include <lua.hpp>\n#include <sqlite3.h>\n"
                             "#include <google/protobuf/message_lite.h>\n#include <span>\n",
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
             ["engine folder outside the layer order (tools/check_includes.py ENGINE_LAYERS): engine/physics"]),
            ("shim/midi/midi.cpp", '#include "shim/log/log.h"\n',
             ["shim folder outside the layer order (tools/check_includes.py SHIM_LAYERS): shim/midi"]),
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
            # our headers however they are spelt: angle brackets, paths relative to the including file
            ("engine/sound/mixer.cpp", "#include <engine/ui/window.h>\n",
             ["include runs up the layer order (engine/ui sits above engine/sound): engine/sound/mixer.cpp:1:"]),
            ("engine/sound/mixer.cpp", '#include "../ui/window.h"\n',
             ["include runs up the layer order (engine/ui sits above engine/sound): engine/sound/mixer.cpp:1:"]),
            ("engine/render/sprite.cpp", '#include "../../game/vp/vp.h"\n',
             ['engine/ includes game/: engine/render/sprite.cpp:1: #include "../../game/vp/vp.h"']),
            ("engine/render/sprite.cpp", "#include <game/vp/vp.h>\n",
             ["engine/ includes game/: engine/render/sprite.cpp:1: #include <game/vp/vp.h>"]),
            ("engine/ui/button.cpp", '#include "window.h"\n',
             ['our header not written in quotes from the root ("engine/ui/window.h"): engine/ui/button.cpp:1:']),
            ("engine/base/paths.cpp", '#include "tests/tree_paths.h"\n',
             ['engine/ includes tests/: engine/base/paths.cpp:1: #include "tests/tree_paths.h"']),
            # back ends outside the places that choose them
            ("engine/sound/sound.cpp", '#include "shim/audio/sdl/sdl_audio.h"\n',
             ['back end included outside engine/app, player/main and tests: engine/sound/sound.cpp:1:']),
            ("engine/render/sprite.cpp", '#include "shim/gfx/gl/gl_device.h"\n',
             ['back end included outside engine/app, player/main and tests: engine/render/sprite.cpp:1:']),
            ("game/play/scene.cpp", '#include "shim/gfx/gl/gl_device.h"\n',
             ['back end included outside engine/app, player/main and tests: game/play/scene.cpp:1:']),
            ("shim/app/framework.cpp", '#include "shim/gfx/gl/gl_device.h"\n',
             ['back end included outside engine/app, player/main and tests: shim/app/framework.cpp:1:']),
            ("shim/audio/null/null_audio.cpp", '#include "shim/audio/sdl/sdl_audio.h"\n',
             ['back end included outside engine/app, player/main and tests: shim/audio/null/null_audio.cpp:1:']),
            # the order inside shim/
            ("shim/log/log.cpp", '#include "shim/gfx/device.h"\n',
             ['include runs up the layer order (shim/gfx sits above shim/log): shim/log/log.cpp:1:']),
            ("shim/gfx/caps.cpp", '#include "shim/app/framework.h"\n',
             ['include runs up the layer order (shim/app sits above shim/gfx): shim/gfx/caps.cpp:1:']),
            # platform libraries and system headers beyond ISO C
            ("engine/render/gl.cpp", "#include <epoxy/gl.h>\n",
             ["platform header outside shim/: engine/render/gl.cpp:1: #include <epoxy/gl.h>"]),
            ("engine/sound/alsa.cpp", "#include <alsa/asoundlib.h>\n",
             ["platform header outside shim/: engine/sound/alsa.cpp:1: #include <alsa/asoundlib.h>"]),
            ("engine/sound/pulse.cpp", "#include <pulse/simple.h>\n",
             ["platform header outside shim/: engine/sound/pulse.cpp:1: #include <pulse/simple.h>"]),
            ("engine/base/file.cpp", "#include <stdio_ext.h>\n",
             ["platform header outside shim/: engine/base/file.cpp:1: #include <stdio_ext.h>"]),
            ("engine/base/users.cpp", "#include <utmp.h>\n",
             ["platform header outside shim/: engine/base/users.cpp:1: #include <utmp.h>"]),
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
