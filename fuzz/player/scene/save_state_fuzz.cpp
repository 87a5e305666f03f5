// SPDX-License-Identifier: MIT
// Any bytes as a save state, read onto a small scene with an element of every class.
#include "fuzz/player/scene/fuzz_support.h"
#include "player/scene/db.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zp::TZPPlayer& player = zp::fuzz::FuzzPlayer();
    zp::TZPDB& doc = player.NewDocument();
    doc.SetKey(1);
    // Each class at a key of its own, from 2 on, under a parent the class may have.
    int32_t key = 2;
    zp::TZPElement* screen = nullptr;
    zp::TZPElement* anim = nullptr;
    for (const zp::TZPClass* cls : zp::ClassTable()) {
        if (!cls || !cls->Create) continue;
        zp::TZPElement* parent = cls->AllowsParent("TZPDB")     ? static_cast<zp::TZPElement*>(&doc)
                                 : cls->AllowsParent("TZPAnim") ? anim
                                                                : screen;
        zp::TZPElement* e = cls->Create(parent);
        e->SetKey(key++);
        if (cls->Id == zp::TZPClassId::Screen) screen = e;
        if (cls->Id == zp::TZPClassId::Anim) anim = e;
        e->Vars().AddNew(zp::TVar{"V", zp::TValue::Integer(0)});
    }
    doc.RememberInitialAll();
    doc.ApplyState(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    player.FreeDocument();
    return 0;
}
