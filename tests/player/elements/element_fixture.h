// SPDX-License-Identifier: MIT
// Element classes with their media: a scene player on the recording canvas, whose current folder is the
// test's own, where pictures are written as bitmaps.
#pragma once

#include "player/media/image_cache.h"
#include "shim/bass/bass.h"
#include "shim/canvas/recording_canvas.h"
#include "shim/win/folders.h"
#include "tests/player/media/media_fixture.h"
#include "tests/player/scene/scene_test_support.h"

#include <fstream>

namespace zp::test {

class ElementTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        previousFolder = shim::CurrentFolder();
        ASSERT_TRUE(shim::SetCurrentFolder(folder));
        player->AttachMedia(canvas, bass);
    }
    void TearDown() override {
        SceneTest::TearDown();
        shim::SetCurrentFolder(previousFolder);
    }

    // Writes a picture of ARGB pixels (top row first) as a 32-bit bitmap.
    void Picture(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels) {
        const std::vector<uint8_t> bytes = ArgbBitmap(width, height, pixels);
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A picture of one colour.
    void Picture(const std::string& name, int width, int height, uint32_t argb) {
        Picture(name, width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), argb));
    }
    // Writes a name of the element as a script would.
    static void Set(TZPElement* e, const std::string& name, const TValue& value) {
        TVar v;
        v.Value = value;
        ASSERT_TRUE(e->SetVar(name, v)) << name;
    }
    // The picture calls drawn since the last ClearCalls.
    std::vector<shim::canvas::TCanvasCall> Drawn() const {
        return canvas.CallsOf(shim::canvas::TCanvasCall::EKind::DrawPattern);
    }

    shim::canvas::TRecordingCanvas canvas;
    shim::bass::TBass bass;
    std::string previousFolder;
};

}  // namespace zp::test
