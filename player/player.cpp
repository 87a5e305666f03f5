// SPDX-License-Identifier: MIT
#include "player/player.h"

#include "player/db.h"
#include "player/script/std_functions.h"

namespace zp {

// Sets up one player's scripts and owns its scene document. The standard built-ins are registered
// ahead of the caller's functions, then the interpreter pool is made; documents can be replaced
// afterwards while the scripts stay.
TZPPlayer::TZPPlayer(std::vector<TScriptContext::TRegistrar> moreFunctions) : host_(*this), script_(&host_) {
    std::vector<TScriptContext::TRegistrar> registrars{&RegisterStdFunctions};
    for (auto& r : moreFunctions) registrars.push_back(std::move(r));
    script_.CreateCalcPool(registrars);
}

TZPPlayer::~TZPPlayer() {
    FreeDocument();
}

TZPDB& TZPPlayer::NewDocument() {
    // Freed first, so the old and the new document never exist together.
    FreeDocument();
    doc_ = std::make_unique<TZPDB>(*this);
    return *doc_;
}

void TZPPlayer::FreeDocument() {
    doc_.reset();
    // These pointers must not outlast the document, or they would dangle.
    CurrentScreen = CursorElement = HoverElement = PressedElement = nullptr;
}

void TZPPlayer::Forget(const TZPElement* element) {
    for (TZPElement** p : {&CurrentScreen, &CursorElement, &HoverElement, &PressedElement})
        if (*p == element) *p = nullptr;
}

}  // namespace zp
