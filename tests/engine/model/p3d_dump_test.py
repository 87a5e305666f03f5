#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""p3d_dump on the test fixtures: counts, sizes and bounds of what a P3D file and a COLLADA document hold."""

import subprocess
import sys
import unittest

DUMP, SOURCE, BINARY = sys.argv[1:4]


def dump(folder, name):
    done = subprocess.run([DUMP, folder, name], capture_output=True, text=True, cwd="/")
    return done.returncode, done.stdout.splitlines()


class P3dDump(unittest.TestCase):
    def test_a_skinned_arm_from_a_p3d_file(self):
        folder = BINARY + "/tests/fixtures/p3d"
        status, lines = dump(folder, folder + "/arm.p3d")
        self.assertEqual(status, 0)
        self.assertRegex(lines[0], r"/arm\.p3d: TP3dFile, loaded, \d+ bytes$")
        self.assertIn("  arm_skin (TSkinMesh): 6 vertices of 32 bytes (position, normal, uv), 12 indices, triangle "
                      "list; 216 bytes, 2 bones; bounds (-0.1, -0.8, 0.5)..(0.1, 0.8, 0.5), size 0.2 x 1.6 x 0", lines)
        self.assertIn("  arm (TSkinnedModel): 1 parts, skeleton sk of 2 bones; bounds (-0.1, -0.8, 0.5)..(0.1, 0.8, "
                      "0.5), size 0.2 x 1.6 x 0", lines)
        self.assertIn("    part arm_skin: T3dEffect", lines)
        self.assertIn("  wave (TSkeletalAnimation): 1 s, 1 channels, 3 keys, 3 keys per second", lines)

    def test_a_collada_scene(self):
        folder = SOURCE + "/tests/fixtures/dae"
        status, lines = dump(folder, folder + "/scene.dae")
        self.assertEqual(status, 0)
        self.assertEqual(lines[1:3], ["cameras: 0", "meshes: 3"])
        self.assertIn("  panel (TMesh): 4 vertices of 32 bytes (position, normal, uv), 6 indices, triangle list; "
                      "140 bytes; bounds (-0.9, -0.4, 0)..(-0.1, 0.4, 0), size 0.8 x 0.8 x 0", lines)
        self.assertIn("  Scene (TSkinnedModel): 2 parts, skeleton Hip of 2 bones; bounds (-0.9, -0.8, 0)..(0.6, 0.8, "
                      "0), size 1.5 x 1.6 x 0", lines)
        self.assertIn("    part barSkin on node bar: T3dEffect", lines)

    def test_no_container(self):
        status, lines = dump(SOURCE + "/tests/fixtures/dae", "nothing.dae")
        self.assertEqual(status, 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
