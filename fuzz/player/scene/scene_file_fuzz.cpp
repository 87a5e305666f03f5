// SPDX-License-Identifier: MIT
// Any bytes as a scene file: read, then saved and the save state read back onto the scene.
#include "fuzz/player/scene/fuzz_support.h"
#include "player/scene/byte_stream.h"
#include "player/scene/db.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zp::TZPPlayer& player = zp::fuzz::FuzzPlayer();
    zp::TZPDB& doc = player.NewDocument();
    doc.LoadSceneBytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    doc.RememberInitialAll();
    doc.Vars().AddNew(zp::TVar{"CHANGED", zp::TValue::Integer(1)});
    zp::TZPWriter state;
    doc.WriteState(state);
    doc.ApplyState(state.Data(), "fuzz");
    doc.RestoreInitialAll();
    player.FreeDocument();
    return 0;
}
