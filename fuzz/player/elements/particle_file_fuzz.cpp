// SPDX-License-Identifier: MIT
// Any bytes as a particle description (".bin", 136 bytes; shorter files read as if zeros followed), loaded
// as a file is; a description the load refuses is set as it stands, since the system must also run on
// values nobody checked. A system of 300 particles with two emitters emits for two seconds of logic ticks while it moves, and each
// tick is drawn with the frames of a 4 x 4 sheet.
#include "player/elements/particle_system.h"
#include "player/script/random.h"
#include "shim/canvas/recording_canvas.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static shim::canvas::TRecordingCanvas canvas;
    static const auto sheet = [] {
        std::vector<shim::canvas::TArgb> pixels(16 * 16, 0x80FFFFFFu);
        return canvas.CreateImage(pixels.data(), 16, 16, 4, 4);
    }();
    zp::TRandom random(1);
    zp::TXParticleSystem system(300, random);
    system.SetTexture(sheet);
    if (!system.LoadParams(std::vector<uint8_t>(data, data + size)))
        system.SetParams(zp::TXParticleParams::FromBytes(data, size));
    system.AddEmitter(0, 0);
    system.AddEmitter(10, -5);
    system.MoveTo(512, 384, false);
    system.Start();
    for (int tick = 0; tick < 60; ++tick) {
        system.Update(1.0f / 30);
        system.MoveBy(3, tick % 2 ? 2.0f : -1.0f, tick % 3 == 0);
        canvas.ClearCalls();
        system.Draw(canvas, 0, 0, 0xFFFFFFFFu);
    }
    return 0;
}
