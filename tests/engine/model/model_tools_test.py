#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The 3-D tools on the test fixtures and on documents written here: p3d_dump's counts, sizes and bounds of
what a P3D file and a COLLADA document hold, model_render's stills, and the exit status of each when a
document fails, holds nothing or draws nothing. The large ground is written by mkdae at test time."""

import os
import subprocess
import sys
import tempfile
import unittest

DUMP, RENDER, MKDAE, SOURCE, BINARY = sys.argv[1:6]


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, cwd="/")
    return done.returncode, done.stdout.splitlines(), done.stderr


def dump(folder, name):
    status, lines, _ = run([DUMP, folder, name])
    return status, lines


# One square with a white constant-shaded material, in a visual scene "Squares"; `extra` goes into the
# geometry library.
def squares_document(extra=""):
    return (
        '<COLLADA version="1.4.1"><library_geometries><geometry id="sq"><mesh><source id="p"><float_array id="a" '
        'count="12">-1 -1 0 1 -1 0 -1 1 0 1 1 0</float_array><technique_common><accessor source="#a" count="4" '
        'stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>'
        '</accessor></technique_common></source><vertices id="v"><input semantic="POSITION" source="#p"/>'
        '</vertices><triangles count="2" material="m"><input semantic="VERTEX" source="#v" offset="0"/>'
        "<p>0 1 2 2 1 3</p></triangles></mesh></geometry>" + extra + "</library_geometries><library_effects>"
        '<effect id="e"><profile_COMMON><technique><constant><emission><color>1 1 1 1</color></emission>'
        '</constant></technique></profile_COMMON></effect></library_effects><library_materials><material id="m">'
        '<instance_effect url="#e"/></material></library_materials><library_visual_scenes><visual_scene '
        'id="Squares"><node id="n"><instance_geometry url="#sq"/></node></visual_scene></library_visual_scenes>'
        '<scene><instance_visual_scene url="#Squares"/></scene></COLLADA>'
    )


# A geometry whose group names a position the document lacks: the document fails, the square stays.
BROKEN_GEOMETRY = (
    '<geometry id="bad"><mesh><source id="bp"><float_array id="ba" count="3">0 0 0</float_array>'
    '<technique_common><accessor source="#ba" count="1" stride="3"><param name="X" type="float"/>'
    '<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>'
    '<vertices id="bv"><input semantic="POSITION" source="#bp"/></vertices><triangles count="1">'
    '<input semantic="VERTEX" source="#bv" offset="0"/><p>0 1 2</p></triangles></mesh></geometry>'
)


class ToolTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    # A file of the temporary folder, by the name the tools take (its path).
    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, name, text):
        with open(self.path(name), "w") as out:
            out.write(text)

    def ground(self, name, *flags):
        # 109 x 107 quads and three, texture coordinates per corner: one group of 70,002 vertices.
        status, _, errors = run([MKDAE, "--size", "109", "--corner-uvs", "--triangles", "23334", *flags, "1",
                                 self.path(name)])
        self.assertEqual(status, 0, errors)


class P3dDump(ToolTest):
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

    def test_a_group_beyond_16_bit_indices_loads_as_two_meshes(self):
        self.ground("ground.dae", "--skinned")
        status, lines, errors = run([DUMP, self.folder.name, self.path("ground.dae")])
        self.assertEqual(status, 0, errors)
        self.assertRegex(lines[0], r"/ground\.dae: TDaeFile, loaded, \d+ bytes$")
        self.assertIn("meshes: 4", lines)
        for vertices in (65535, 4467):
            self.assertTrue(any(line.startswith("  tile0 (TMesh): %d vertices of 32 bytes (position, normal, uv), %d "
                                                "indices, triangle list;" % (vertices, vertices)) for line in lines),
                            lines)
            self.assertTrue(any(line.startswith("  skin0 (TSkinMesh): %d vertices" % vertices) for line in lines),
                            lines)
        self.assertTrue(any(line.startswith("  Ground (TSkinnedModel): 2 parts, skeleton J0 of 2 bones")
                            for line in lines), lines)
        self.assertIn("Collada document %s: geometry tile0: a <triangles> group of more than 65536 distinct "
                      "vertices is drawn as 2 meshes" % self.path("ground"), errors)

    def test_a_failed_document_or_an_empty_container_fails(self):
        self.write("broken.dae", squares_document(BROKEN_GEOMETRY))
        status, lines, errors = run([DUMP, self.folder.name, self.path("broken.dae")])
        self.assertEqual(status, 1)
        self.assertRegex(lines[0], r"/broken\.dae: TDaeFile, failed, \d+ bytes$")
        self.assertIn("models: 1", lines, "what was read is listed")
        self.assertIn("p3d_dump: %s failed to load" % self.path("broken.dae"), errors)

        self.write("empty.p3d", "")
        status, lines, errors = run([DUMP, self.folder.name, self.path("empty.p3d")])
        self.assertEqual(status, 1)
        self.assertRegex(lines[0], r"/empty\.p3d: TP3dFile, loaded, 0 bytes$")
        self.assertIn("p3d_dump: %s holds nothing" % self.path("empty.p3d"), errors)

    def test_no_container(self):
        status, lines = dump(SOURCE + "/tests/fixtures/dae", "nothing.dae")
        self.assertEqual(status, 1)


class ModelRender(ToolTest):
    # model_render of a model of a document below the folder ("dir/doc<Model>"): its status, what it said
    # and whether it wrote the picture.
    def render(self, folder, model):
        picture = self.path("still.png")
        if os.path.exists(picture):
            os.remove(picture)
        status, _, errors = run([RENDER, folder, os.path.join(folder, model), "--size", "32", "--out", picture])
        return status, errors, os.path.exists(picture)

    def test_a_whole_model_renders(self):
        status, errors, written = self.render(SOURCE + "/tests/fixtures", "dae/scene<Scene>")
        self.assertEqual((status, written), (0, True), errors)

    def test_a_group_beyond_16_bit_indices_renders(self):
        self.ground("ground.dae", "--material")
        status, errors, written = self.render(self.folder.name, "ground<Ground>")
        self.assertEqual((status, written), (0, True), errors)

    def test_a_still_of_a_failed_document_or_of_nothing_fails(self):
        self.write("broken.dae", squares_document(BROKEN_GEOMETRY))
        status, errors, written = self.render(self.folder.name, "broken<Squares>")
        self.assertEqual((status, written), (1, True), errors)
        self.assertIn("model_render: the document of %s failed to load" % self.path("broken<Squares>"), errors)

        # The cube has no material: its parts have no effect and draw nothing.
        status, errors, written = self.render(SOURCE + "/tests/fixtures", "dae/cube<Scene>")
        self.assertEqual((status, written), (1, True), errors)
        self.assertIn("model_render: %s/tests/fixtures/dae/cube<Scene> drew nothing" % SOURCE, errors)

        self.write("empty.p3d", "")
        status, errors, written = self.render(self.folder.name, "empty<anything>")
        self.assertEqual((status, written), (1, False), errors)
        self.assertIn("model_render: %s is no model" % self.path("empty<anything>"), errors)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
