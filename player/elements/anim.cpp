// SPDX-License-Identifier: MIT
#include "player/elements/anim.h"

#include "player/media/image_cache.h"
#include "player/scene/convert.h"
#include "player/scene/db.h"
#include "player/scene/player.h"
#include "shim/canvas/canvas.h"

#include <charconv>

namespace zp {

// Plays key-frame animations and draws them. Keys sit under an animation and make it rebuild its
// frame table when their count changes or their record has been read; each row of that table lists
// the pictures of one frame. Process moves the animation's position along the rows and runs its
// scripts, and Render draws either the current row or the keys' own pictures. A TZPExAnim finds an
// animation by key and draws rows of the same table at a position and place of its own, so one
// animation can be shown several times.
TZPAnKey::TZPAnKey(TZPElement* parent) : TZPElement(parent) {}

namespace {

constexpr std::array<std::string_view, 1> kAnKeyParents{"TZPAnim"};
// The variable exists for the side effect of its initialiser, which registers the class during
// static initialisation; nothing reads the value.
[[maybe_unused]] const bool kAnKeyRegistered = RegisterElementClass({.Id = TZPClassId::AnKey,
                                                                     .Name = "TZPAnKey",
                                                                     .Props = &TZPAnKey::Props,
                                                                     .Create = &MakeElement<TZPAnKey>,
                                                                     .Parents = kAnKeyParents});

}  // namespace

const TZPClass& TZPAnKey::Class() const {
    return ClassOf(TZPClassId::AnKey);
}

// The class id is checked before the cast, so a key with no parent, or with a parent of another
// class, gets nullptr. The callers then report size 0 or skip the rebuild.
TZPAnim* TZPAnKey::Animation() const {
    TZPElement* parent = ParentElement();
    return parent && parent->IsClass(TZPClassId::Anim) ? static_cast<TZPAnim*>(parent) : nullptr;
}

void TZPAnKey::SetCount(uint16_t v) {
    // Stored before the rebuild, so that the animation sees the new count.
    count_ = v;
    if (TZPAnim* anim = Animation()) anim->BuildFrames();
}

int32_t TZPAnKey::GetSizeX() const {
    const TZPAnim* anim = Animation();
    return anim ? anim->GetSizeX() : 0;
}

int32_t TZPAnKey::GetSizeY() const {
    const TZPAnim* anim = Animation();
    return anim ? anim->GetSizeY() : 0;
}

void TZPAnKey::LoadFromStream(TZPReader& stream, bool keepKeys, int32_t size) {
    TZPElement::LoadFromStream(stream, keepKeys, size);
    // Rebuilds after the base class has read the record, when the key's values are in place.
    if (TZPAnim* anim = Animation()) anim->BuildFrames();
}

// Count goes through its setter and so triggers a rebuild; Morph is written straight to the member
// and does not.
std::vector<TZPProp> TZPAnKey::Props() {
    return props::WithBase({
        props::Access<&TZPAnKey::Count, &TZPAnKey::SetCount>("Count"),
        props::Field<&TZPAnKey::morph_>("Morph"),
        props::NotSave(),
        props::Tag(),
    });
}

TZPAnim::TZPAnim(TZPElement* parent) : TZPElement(parent) {
    SetMousedNotVis(true);
}

namespace {

constexpr std::array<std::string_view, 5> kAnimParents{"TZPDB", "TZPScreen", "TZPImage", "TZPShape",
                                                       "TZPShapeEff"};
[[maybe_unused]] const bool kAnimRegistered = RegisterElementClass({.Id = TZPClassId::Anim,
                                                                    .Name = "TZPAnim",
                                                                    .Props = &TZPAnim::Props,
                                                                    .Create = &MakeElement<TZPAnim>,
                                                                    .Parents = kAnimParents});

}  // namespace

const TZPClass& TZPAnim::Class() const {
    return ClassOf(TZPClassId::Anim);
}

// A picture that is already loaded overwrites both sizes with its pattern size. Otherwise the
// sizes stay as they were, and the call still succeeds.
void TZPAnim::SetImBack(const std::string& v) {
    back_.Set(Player(), v);
    if (const shim::canvas::TCanvasImage* picture = back_.Loaded()) {
        sizeX_ = picture->PatternWidth();
        sizeY_ = picture->PatternHeight();
    }
}

void TZPAnim::SetMorph(bool v) {
    morph_ = v;
    // The frames depend on this flag, so they are rebuilt at once.
    BuildFrames();
}

void TZPAnim::DrawBackground(uint32_t tint, double x, double y) {
    shim::canvas::ICanvas* canvas = Player().Canvas();
    const auto picture = back_.Texture(Player());
    // With no canvas or no texture there is nothing to draw, which is not treated as an error.
    if (!canvas || !picture) return;
    canvas->DrawPattern(*picture, 0,
                        shim::canvas::RectQuad(float(x), float(y), float(picture->PatternWidth()),
                                               float(picture->PatternHeight())),
                        shim::canvas::Color4(tint), drawFx_);
}

// Takes the row from the caller instead of using pos_, which lets a TZPExAnim draw a frame other
// than the animation's current one.
void TZPAnim::DrawRow(int32_t row, uint32_t tint, double x, double y) {
    // A row outside the table draws nothing at all, not even the background.
    if (row < 0 || row >= FrameCount()) return;
    DrawBackground(tint, x, y);
    shim::canvas::ICanvas* canvas = Player().Canvas();
    TImageCache* images = Player().Images();
    if (!canvas || !images) return;
    for (const TZPFrameEntry& e : frames_[static_cast<size_t>(row)]) {
        const auto picture = images->GetImTexture(e.Picture);
        // A missing texture drops this one picture; the rest of the row is still drawn.
        if (!picture) continue;
        canvas->SetAntialias(true);
        // The entry's common scale multiplies both axis scales: ScaleX 2 and ScaleY 1 with Scale
        // 0.5 draw at 1 and 0.5. The animation's angle is added to the entry's own.
        DrawPictureCentred(*canvas, *picture, e.Pattern, x + e.X, y + e.Y, e.ScaleX * e.Scale,
                           e.ScaleY * e.Scale, e.Angle + Angle(), e.Colour, e.DrawFx);
    }
}

void TZPAnim::Render(int32_t layer, uint32_t tint, double x, double y) {
    if (!Loaded()) LoadResources();
    if (frames_.empty()) BuildFrames();
    // In this mode the current row is drawn on the animation's own layer, and the return keeps the
    // keys from being drawn as well.
    if (showAn_) {
        if (layer == Order()) DrawRow(pos_, tint, x + RX(), y + RY());
        return;
    }
    if (layer == Order()) DrawBackground(tint, x, y);
    // The keys' own pictures, last key first, whatever their layers.
    for (int i = ChildCount(); i-- > 0;) {
        // Rendering a child may shorten the list, and i was taken from the old count. If four
        // children become two while index 3 is drawn, index 2 is skipped and the loop goes on at
        // 1.
        if (i >= ChildCount()) continue;
        if (TZPElement* child = Child(i); child->Vis()) child->Render(layer, tint, x + RX(), y + RY());
    }
}

// A hidden animation neither advances nor reaches the base class's processing.
void TZPAnim::Process() {
    if (!Vis()) return;
    if (active_) {
        const int32_t n = FrameCount();
        // With three frames, pos_ goes 0, 1, 2. The next tick wraps to 0 when rep_ is set;
        // otherwise the animation stops and pos_ stays at 2, leaving the last frame up. exAnim
        // runs after the move, so its script sees the new position.
        if (pos_ < n - 1 || rep_) {
            pos_ = pos_ + 1 == n ? 0 : pos_ + 1;
            RunEvent(exAnim_, "anAnim");
        } else {
            // Cleared before the script runs, so an exStop that starts the animation again is not
            // undone.
            active_ = false;
            RunEvent(exStop_, "anStop");
        }
    }
    TZPElement::Process();
}

// Restarts from frame 0 even when already running. Position, activity and visibility are set
// before exStart runs, so the script can change them.
void TZPAnim::Start() {
    pos_ = 0;
    active_ = true;
    SetVis(true);
    // No event name of its own: the script runs under the name of the event that started it.
    const std::string event = Player().Script().EventName();
    RunEvent(exStart_, event);
}

void TZPAnim::Play() {
    active_ = true;
    // Resumes where the animation stood unless it had reached the end: of ten frames, position 4
    // stays 4 and position 9 goes back to 0. Unlike Start, this runs no exStart.
    if (pos_ >= FrameCount() - 1) pos_ = 0;
    SetVis(true);
}

void TZPAnim::Update() {
    TZPElement::Update();
    // Comes after the base update, so the frames take in whatever that changed.
    BuildFrames();
}

void TZPAnim::Init() {
    if (Inited()) return;
    // Built before the base initialisation, so that anything it runs finds the frames ready. The
    // check above makes a repeated call do nothing.
    BuildFrames();
    TZPElement::Init();
}

void TZPAnim::InitPr() {
    BuildFrames();
    TZPElement::InitPr();
}

void TZPAnim::LoadResources() {
    if (Loaded()) return;
    TZPElement::LoadResources();
    // Rebuilt once the base class has loaded its resources; the early return spares this work when
    // they are already loaded.
    BuildFrames();
}

void TZPAnim::FreeResources() {
    TZPElement::FreeResources();
    BuildFrames();
}

namespace {

// n of "NAME[n]"; false when the name is not NAME followed by a bracketed integer.
bool IndexedName(const std::string& name, std::string_view prefix, int64_t& n) {
    // The two extra characters are at least one for the number and the closing bracket, so
    // "KEYX[]" fails here.
    if (name.size() < prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0 || name.back() != ']')
        return false;
    const char* begin = name.data() + prefix.size();
    const char* end = name.data() + name.size() - 1;
    const auto [ptr, ec] = std::from_chars(begin, end, n);
    // The whole text between the brackets must be a number: "KEYX[12]" gives 12, while "KEYX[1a]"
    // stops at the letter and fails. A number too large for int64_t fails too, but a negative one
    // passes and is left to the caller's range check.
    return ec == std::errc() && ptr == end;
}

}  // namespace

bool TZPAnim::GetVar(const std::string& name, TVar& out) {
    // Names the base class knows win over the ones below. The result is false when neither knows
    // the name; a known name without a picture to report still succeeds, with 0.
    if (TZPElement::GetVar(name, out)) return true;
    out.Name = name;
    if (name == "COUNT") {
        out.Value = TValue::Integer(FrameCount());
        return true;
    }
    // Stays null when pos_ lies outside the table, which makes the key variables read 0.
    const TZPFrame* row = pos_ >= 0 && pos_ < FrameCount() ? &frames_[static_cast<size_t>(pos_)] : nullptr;
    const TZPFrameEntry* first = row && !row->empty() ? &row->front() : nullptr;
    auto value = [&](auto get) { return first ? get(*first) : TValue::Integer(0); };
    if (name == "KEYX") {
        // Offsets in the table are relative to the animation: at absolute x 100, an entry with X
        // 12.5 reads as 112.5.
        out.Value = value([&](const TZPFrameEntry& e) { return TValue::Float(GetAbsX() + e.X); });
    } else if (name == "KEYY") {
        out.Value = value([&](const TZPFrameEntry& e) { return TValue::Float(GetAbsY() + e.Y); });
    } else if (name == "KEYANG") {
        out.Value = value([](const TZPFrameEntry& e) { return TValue::Float(e.Angle); });
    } else if (name == "KEYSCALE") {
        out.Value = value([](const TZPFrameEntry& e) { return TValue::Float(e.Scale); });
    } else if (name == "KEYAN") {
        out.Value = value([](const TZPFrameEntry& e) { return TValue::Integer(e.Pattern); });
    } else {
        int64_t n = 0;
        const bool x = IndexedName(name, "KEYX[", n);
        if (!x && !IndexedName(name, "KEYY[", n)) return false;
        // Scripts count from 1, so KEYX[1] is entry 0 of the row. An index below 1 or past the end
        // reads 0.
        if (!row || n < 1 || n > static_cast<int64_t>(row->size())) {
            out.Value = TValue::Integer(0);
        } else {
            const TZPFrameEntry& e = (*row)[static_cast<size_t>(n - 1)];
            out.Value = TValue::Float(x ? GetAbsX() + e.X : GetAbsY() + e.Y);
        }
    }
    return true;
}

// Setting ImBack can replace SizeX and SizeY, and setting Morph rebuilds the frames. A size meant
// to differ from the picture's must be set after ImBack.
std::vector<TZPProp> TZPAnim::Props() {
    return props::WithBase({
        props::Access<&TZPAnim::ImBack, &TZPAnim::SetImBack>("ImBack"),
        props::Access<&TZPAnim::GetSizeX, &TZPAnim::SetSizeX>("SizeX"),
        props::Access<&TZPAnim::GetSizeY, &TZPAnim::SetSizeY>("SizeY"),
        props::Field<&TZPAnim::drawFx_>("hxDrawFx"),
        props::Field<&TZPAnim::agro_>("Agro"),
        props::Field<&TZPAnim::modal_>("Modal"),
        props::Access<&TZPAnim::Pos, static_cast<void (TZPAnim::*)(int32_t)>(&TZPAnim::SetPos)>("Pos"),
        props::Access<&TZPAnim::Morph, &TZPAnim::SetMorph>("Morph"),
        props::Field<&TZPAnim::rep_>("Rep"),
        props::Field<&TZPAnim::showAn_>("ShowAn"),
        props::Access<&TZPAnim::Active, &TZPAnim::SetActive>("Active"),
        props::Script<&TZPAnim::exStop_>("exStop"),
        props::Script<&TZPAnim::exStart_>("exStart"),
        props::Script<&TZPAnim::exAnim_>("exAnim"),
        props::Event<evInit>(),
        props::Event<evUpdate>(),
        props::Order(),
        props::Access<&TZPAnim::Angle, &TZPAnim::SetAngle>("Angle"),
        props::Event<evVarRS>(),
        props::Field<&TZPAnim::interpol_>("Interpol"),
        props::Tag(),
        props::NotSave(),
        props::Event<evProcess>(),
    });
}

TZPExAnim::TZPExAnim(TZPElement* parent) : TZPElement(parent) {}

namespace {

[[maybe_unused]] const bool kExAnimRegistered = RegisterElementClass({.Id = TZPClassId::ExAnim,
                                                                      .Name = "TZPExAnim",
                                                                      .Props = &TZPExAnim::Props,
                                                                      .Create = &MakeElement<TZPExAnim>,
                                                                      .Parents = kUnderScreenOrDrawable});

}  // namespace

const TZPClass& TZPExAnim::Class() const {
    return ClassOf(TZPClassId::ExAnim);
}

TZPAnim* TZPExAnim::Bound() const {
    // A successful lookup is kept, while a failed one is repeated on the next call, so an
    // animation that gets its key later is still found.
    if (bound_ || !Document()) return bound_;
    TZPElement* e = Document()->ElementByKey(obAnim_);
    if (e && e->IsClass(TZPClassId::Anim)) bound_ = static_cast<TZPAnim*>(e);
    return bound_;
}

void TZPExAnim::SetPos(int32_t v) {
    pos_ = v;
    // With five frames, position 5 becomes 0 when rep_ is set and 4 otherwise. Negative positions
    // are kept, and so is any position while no animation is bound.
    if (const TZPAnim* anim = Bound(); anim && pos_ >= anim->FrameCount())
        pos_ = rep_ ? 0 : anim->FrameCount() - 1;
}

int32_t TZPExAnim::GetSizeX() const {
    const TZPAnim* anim = Bound();
    return anim ? anim->GetSizeX() : 0;
}

int32_t TZPExAnim::GetSizeY() const {
    const TZPAnim* anim = Bound();
    return anim ? anim->GetSizeY() : 0;
}

// The bound animation's width goes into the anchoring; with none bound it counts as 0.
int32_t TZPExAnim::AnchoredX() const {
    return AnchoredEdge(X(), GetSizeX(), posHor_);
}

int32_t TZPExAnim::AnchoredY() const {
    return AnchoredEdge(Y(), GetSizeY(), posVert_);
}

int32_t TZPExAnim::GetAbsX() const {
    // The sum is made in 64 bits, as two int32_t values near the limit would overflow: 2147483647
    // + 1 is undefined in 32 bits. Wrap32 then brings it back to int32_t.
    return ParentElement() ? Wrap32(int64_t{ParentElement()->GetAbsX()} + AnchoredX()) : AnchoredX();
}

int32_t TZPExAnim::GetAbsY() const {
    return ParentElement() ? Wrap32(int64_t{ParentElement()->GetAbsY()} + AnchoredY()) : AnchoredY();
}

void TZPExAnim::Render(int32_t layer, uint32_t tint, double x, double y) {
    if (!Loaded()) LoadResources();
    // Draws at this element's anchored place; the animation's own position, visibility and layer
    // play no part.
    if (TZPAnim* anim = Bound(); anim && layer == Order())
        anim->DrawRow(pos_, tint, x + AnchoredX(), y + AnchoredY());
}

void TZPExAnim::Process() {
    // Goes through SetPos for its wrap or clamp: at the last of five frames, 4 becomes 5 and then
    // 0 or 4. A negative position holds still, and active_ stays set at the end.
    if (active_ && pos_ >= 0) SetPos(pos_ + 1);
    TZPElement::Process();
}

std::vector<TZPProp> TZPExAnim::Props() {
    return props::WithBase({
        props::Field<&TZPExAnim::posHor_>("PosHor", kPosHorNames),
        props::Field<&TZPExAnim::posVert_>("PosVert", kPosVertNames),
        props::Access<&TZPExAnim::ObAnim, &TZPExAnim::SetObAnim>("obAnim"),
        props::Access<&TZPExAnim::Pos, static_cast<void (TZPExAnim::*)(int32_t)>(&TZPExAnim::SetPos)>("Pos"),
        props::Field<&TZPExAnim::rep_>("Rep"),
        props::Field<&TZPExAnim::active_>("Active"),
        props::Event<evVarRS>(),
        props::Tag(),
        props::NotSave(),
    });
}

}  // namespace zp
