// SPDX-License-Identifier: MIT
#include "player/elements/effect.h"

#include "player/scene/convert.h"
#include "player/scene/db.h"
#include "player/scene/player.h"
#include "shim/canvas/canvas.h"
#include "shim/log/log.h"
#include "shim/win/folders.h"

namespace zp {

// Ties one particle system to an element: writing EffectFN builds the system, the element's
// position moves its emitter, Process and Advance move its time on, and Render draws it. The wish
// to emit is kept in active_ apart from the system, so Active may be set before EffectFN and takes
// effect once a system exists. Until then system_ is null, which the methods that use it have to
// allow for.
TZPEffect::TZPEffect(TZPElement* parent) : TZPElement(parent) {}

void TZPEffect::TakeTexture() {
    TZPDB* doc = Document();
    if (system_) system_->SetTexture(doc ? doc->ParticleTexture() : nullptr);
}

// Without a document only the name is stored. Otherwise a fresh system replaces the old one
// together with its live particles, even when no description can be read for the new name.
void TZPEffect::SetEffectFN(const std::string& v) {
    effectFN_ = v;
    TZPDB* doc = Document();
    if (!doc) return;
    system_ = std::make_unique<TXParticleSystem>(kEffectParticles, Player().Script().Host().Random());
    TakeTexture();
    // A file beside the program first, then the store.
    std::vector<uint8_t> bytes;
    const std::string current = shim::CurrentFolder();
    const std::string folder = current.empty() ? "." : current;
    std::string fault;
    // The order of the tests is the order of the lookup: the store is asked only when the folder
    // gave nothing, and a log line needs bytes that were found, a failed parse and a stated
    // reason.
    if (!v.empty() && (ReadMediaFile(folder, v, bytes) || doc->Store().ReadEntry(v, bytes)) &&
        !system_->LoadParams(bytes, &fault) && !fault.empty())
        shim::Log("Effects: %s is damaged (%s); the effect emits nothing", v.c_str(), fault.c_str());
    // The new system has not been told the element's place yet, so it is moved there before an
    // active effect starts emitting.
    system_->MoveTo(float(X()), float(Y()), false);
    if (active_) system_->Start();
}

void TZPEffect::SetActive(bool v) {
    active_ = v;
    if (!system_) return;
    if (v)
        system_->Start();
    else
        system_->Stop(false);
}

void TZPEffect::Start() {
    SetActive(true);
    const std::string event = Player().Script().EventName();
    RunEvent(exStart_, event);
}

void TZPEffect::Break() {
    if (system_) system_->Stop(true);
    // This clears active_ too; otherwise the next SetEffectFN would start its new system at once.
    Stop();
}

void TZPEffect::Advance(double ticks) {
    // Ticks become seconds, then DAnim scales them: 3 ticks at DAnim 2 pass as 6 /
    // kLogicTicksPerSecond seconds. DAnim starts at 0, which holds the particles still.
    if (system_) system_->Update(static_cast<float>(ticks / kLogicTicksPerSecond * dAnim_));
}

void TZPEffect::SetX(int32_t v) {
    TZPElement::SetX(v);
    if (system_) system_->MoveTo(float(X()), float(Y()), false);
}

void TZPEffect::SetY(int32_t v) {
    TZPElement::SetY(v);
    if (system_) system_->MoveTo(float(X()), float(Y()), false);
}

void TZPEffect::SetPos(int32_t x, int32_t y) {
    TZPElement::SetPos(x, y);
    if (!system_) return;
    if (active_)
        system_->Restart(float(x), float(y));
    else
        system_->MoveTo(float(x), float(y), false);
}

void TZPEffect::Render(int32_t layer, uint32_t, double x, double y) {
    // This comes before the layer test, so whichever layer is rendered first takes the texture
    // again after Loaded has gone false.
    if (system_ && !Loaded()) {
        TakeTexture();
        SetLoaded(true);
    }
    shim::canvas::ICanvas* canvas = Player().Canvas();
    if (layer != Order() || !system_ || !canvas) return;
    canvas->SetAntialias(true);
    // The top byte is forced to full alpha, so HxColor gives only red, green and blue: 0x00FF8000
    // is passed as 0xFFFF8000.
    system_->Draw(*canvas, RoundHalfEven32(x), RoundHalfEven32(y), (colour_ & 0xFFFFFF) | 0xFF000000u);
}

void TZPEffect::Process() {
    if (system_) {
        system_->Update(static_cast<float>(1.0 / kLogicTicksPerSecond * dAnim_));
        // The test follows the update so that it sees the particles which died in this tick. The
        // flag is written directly, as the system has already run out and needs no Stop.
        if (active_ && !system_->Emitting() && system_->Count() == 0) active_ = false;
    }
    TZPElement::Process();
}

void TZPEffect::LoadResources() {
    if (Loaded()) return;
    if (system_) {
        TakeTexture();
        SetLoaded(true);
    }
    TZPElement::LoadResources();
}

namespace {

// The constant is never read; its initialiser is there for the call, which registers the class
// during static initialisation.
[[maybe_unused]] const bool kEffectRegistered = RegisterElementClass({.Id = TZPClassId::Effect,
                                                                      .Name = "TZPEffect",
                                                                      .Props = &TZPEffect::Props,
                                                                      .Create = &MakeElement<TZPEffect>,
                                                                      .Parents = kUnderScreenOrDrawable});

}  // namespace

const TZPClass& TZPEffect::Class() const {
    return ClassOf(TZPClassId::Effect);
}

std::vector<TZPProp> TZPEffect::Props() {
    return props::WithBase({
        props::Access<&TZPEffect::EffectFN, &TZPEffect::SetEffectFN>("EffectFN"),
        props::Field<&TZPEffect::dAnim_>("DAnim"),
        props::Access<&TZPEffect::Active, &TZPEffect::SetActive>("Active"),
        props::Event<evInit>(),
        props::Event<evAfterLoad>(),
        props::Event<evUpdate>(),
        props::Event<evProcess>(),
        props::Field<&TZPEffect::colour_>("hxColor"),
        props::Order(),
        props::Event<evVarRS>(),
        props::Tag(),
        props::NotSave(),
        props::Script<&TZPEffect::exStart_>("exStart"),
    });
}

}  // namespace zp
