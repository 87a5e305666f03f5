// SPDX-License-Identifier: MIT
#include "player/elements/screen.h"

#include "player/media/image_cache.h"
#include "player/scene/convert.h"
#include "player/scene/db.h"
#include "player/scene/player.h"
#include "shim/canvas/canvas.h"

namespace zp {

// Provides two elements: a screen that draws a background picture beneath its children, and an
// embedded screen that shows another screen of the document. TZPExScreen finds that screen through
// Bound, caches it in bound_ and hands on drawing, hit tests, processing and the init, show,
// update and resource calls, translating coordinates by its own anchored position. Each of these
// calls holds busy_ while it runs, so one that comes back to the same element ends there. Show
// drops the cached screen and looks it up again.
TZPScreen::TZPScreen(TZPElement* parent) : TZPElement(parent) {
    // An invisible screen still processes and passes hit tests to its children.
    SetMousedNotVis(true);
}

void TZPScreen::Preload() {
    // A resident screen loads here; any other can wait until Render finds it not loaded.
    SetResident(AllwaysLoad());
    if (Resident()) LoadResources();
}

namespace {

constexpr std::array<std::string_view, 1> kScreenParents{"TZPDB"};
// Registration happens while static objects are initialised; the constant exists only to make that
// call run.
[[maybe_unused]] const bool kScreenRegistered = RegisterElementClass({.Id = TZPClassId::Screen,
                                                                      .Name = "TZPScreen",
                                                                      .Props = &TZPScreen::Props,
                                                                      .Create = &MakeElement<TZPScreen>,
                                                                      .Parents = kScreenParents});

}  // namespace

const TZPClass& TZPScreen::Class() const {
    return ClassOf(TZPClassId::Screen);
}

void TZPScreen::SetImBack(const std::string& v) {
    back_.Set(Player(), v);
    // Only a picture already loaded sets the size; while it is deferred, SizeX and SizeY keep
    // their earlier values.
    if (const shim::canvas::TCanvasImage* picture = back_.Loaded()) {
        sizeX_ = picture->PatternWidth();
        sizeY_ = picture->PatternHeight();
    }
}

TZPElement* TZPScreen::HitTest(int32_t layer, int32_t x, int32_t y, int32_t, uint8_t threshold) {
    // The caller's margin is ignored: this screen's own agro_ is passed down in its place.
    if (TZPElement* hit = TZPElement::HitTest(layer, x, y, agro_, threshold)) return hit;
    // Comes after the base test, so a modal screen takes only the points nothing else claimed, and
    // only on its own layer.
    if (modal_ && layer == Order() && (Vis() || MousedNotVis())) return this;
    return nullptr;
}

void TZPScreen::Render(int32_t layer, uint32_t tint, double x, double y) {
    if (!Loaded()) LoadResources();
    if (layer == Order()) {
        shim::canvas::ICanvas* canvas = Player().Canvas();
        const auto picture = back_.Texture(Player());
        if (canvas && picture) {
            // At the origin: the screen's own position moves only its children.
            canvas->DrawPattern(*picture, 0,
                                shim::canvas::RectQuad(float(x), float(y), float(picture->PatternWidth()),
                                                       float(picture->PatternHeight())),
                                shim::canvas::Color4(tint), drawFx_);
        }
        RunEvent(Event(evRender), "Render");
    }
    TZPElement::Render(layer, tint, x, y);
}

std::vector<TZPProp> TZPScreen::Props() {
    return props::WithBase({
        props::Access<&TZPScreen::ImBack, &TZPScreen::SetImBack>("ImBack"),
        props::Access<&TZPScreen::GetSizeX, &TZPScreen::SetSizeX>("SizeX"),
        props::Access<&TZPScreen::GetSizeY, &TZPScreen::SetSizeY>("SizeY"),
        props::Field<&TZPScreen::drawFx_>("hxDrawFx"),
        props::Field<&TZPScreen::agro_>("Agro"),
        props::Field<&TZPScreen::modal_>("Modal"),
        props::Event<evInit>(),
        props::Event<evAfterLoad>(),
        props::Event<evUpdate>(),
        props::Event<evProcess>(),
        props::Order(),
        props::Event<evVarRS>(),
        props::Event<evShow>(),
        props::Tag(),
        props::Field<&TZPScreen::allwaysLoad_>("AllwaysLoad"),
        props::NotSave(),
        props::Event<evRender>(),
        props::AutoInit(),
    });
}

TZPExScreen::TZPExScreen(TZPElement* parent) : TZPElement(parent) {}

namespace {

[[maybe_unused]] const bool kExScreenRegistered = RegisterElementClass({.Id = TZPClassId::ExScreen,
                                                                        .Name = "TZPExScreen",
                                                                        .Props = &TZPExScreen::Props,
                                                                        .Create = &MakeElement<TZPExScreen>,
                                                                        .Parents = kUnderScreenOrDrawable});

}  // namespace

const TZPClass& TZPExScreen::Class() const {
    return ClassOf(TZPClassId::ExScreen);
}

namespace {

// Marks an embedded screen busy for the length of one forwarding operation.
class TBusy {
public:
    explicit TBusy(bool& busy) : busy_(busy) { busy_ = true; }
    // Clears the flag on every way out, early returns included. It does not restore an earlier
    // value, so callers test busy_ before making one; a nested guard would release the outer one
    // too soon.
    ~TBusy() { busy_ = false; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    bool& busy_;
};

}  // namespace

TZPScreen* TZPExScreen::Bound() const {
    // Only a screen that was found is cached. A missing key or an element of another class gives
    // null and is looked up again at the next call.
    if (bound_ || !Document()) return bound_;
    TZPElement* e = Document()->ElementByKey(obScreen_);
    if (!e || !e->IsClass(TZPClassId::Screen)) return nullptr;
    bound_ = static_cast<TZPScreen*>(e);
    // The layers of the screen shown are this element's layers too; its own Order stays as it was.
    const_cast<TZPExScreen*>(this)->WidenLayers(bound_->LayerLow(), bound_->LayerHigh());
    return bound_;
}

int32_t TZPExScreen::AnchoredX() const {
    // With no screen bound the size is 0, so every anchor then gives X itself.
    return AnchoredEdge(X(), GetSizeX(), posHor_);
}

int32_t TZPExScreen::AnchoredY() const {
    return AnchoredEdge(Y(), GetSizeY(), posVert_);
}

void TZPExScreen::SetVis(bool v) {
    if (Vis() == v) return;
    TZPElement::SetVis(v);
    if (TZPScreen* screen = Bound(); screen && v) {
        // The screen's show scripts run twice: inside this element's Show and once more after it.
        Show();
        // Show may have bound a different screen and run scripts meanwhile, so the earlier pointer
        // is not reused.
        if (TZPScreen* again = Bound()) again->Show();
    }
}

int32_t TZPExScreen::GetSizeX() const {
    const TZPScreen* screen = Bound();
    return screen ? screen->GetSizeX() : 0;
}

int32_t TZPExScreen::GetSizeY() const {
    const TZPScreen* screen = Bound();
    return screen ? screen->GetSizeY() : 0;
}

int32_t TZPExScreen::GetAbsX() const {
    const int32_t x = AnchoredX();
    // Adds in 64 bits and wraps to 32, where a plain int32_t sum could overflow, which is
    // undefined.
    return ParentElement() ? Wrap32(int64_t{ParentElement()->GetAbsX()} + x) : x;
}

int32_t TZPExScreen::GetAbsY() const {
    const int32_t y = AnchoredY();
    return ParentElement() ? Wrap32(int64_t{ParentElement()->GetAbsY()} + y) : y;
}

TZPElement* TZPExScreen::HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) {
    // Breaks the loop when the screen shown contains this element: the call coming back finds
    // busy_ set and reports no hit instead of recursing without end.
    if (busy_) return nullptr;
    TBusy busy(busy_);
    if (!Vis()) return nullptr;
    if (TZPScreen* screen = Bound()) {
        // Into the screen's own coordinates: X 100, the middle anchor and width 40 put the edge at
        // 80, so x = 150 becomes 70.
        const int32_t sx = Wrap32(int64_t{x} - AnchoredX()), sy = Wrap32(int64_t{y} - AnchoredY());
        if (TZPElement* hit = screen->HitTest(layer, sx, sy, margin, threshold)) return hit;
    }
    // The element's own children are never tested.
    return modal_ && layer == Order() ? this : nullptr;
}

void TZPExScreen::Render(int32_t layer, uint32_t tint, double x, double y) {
    if (busy_) return;
    TBusy busy(busy_);
    if (!Loaded()) LoadResources();
    // Only the screen shown gets the anchored offset; the base Render below takes x and y
    // unchanged.
    if (TZPScreen* screen = Bound()) screen->Render(layer, tint, x + AnchoredX(), y + AnchoredY());
    TZPElement::Render(layer, tint, x, y);
}

void TZPExScreen::Process() {
    if (busy_) return;
    TBusy busy(busy_);
    if (!Vis()) return;
    // processing_ holds back the shown screen alone; this element's own processing goes on.
    if (TZPScreen* screen = Bound(); screen && processing_) screen->Process();
    TZPElement::Process();
}

void TZPExScreen::Show() {
    if (busy_) return;
    TBusy busy(busy_);
    // Forces a new lookup, so Show picks up whichever screen obScreen_ names by then.
    bound_ = nullptr;
    if (TZPScreen* screen = Bound()) screen->Show();
    TZPElement::Show();
}

void TZPExScreen::Update() {
    if (busy_) return;
    TBusy busy(busy_);
    if (TZPScreen* screen = Bound()) screen->Update();
    TZPElement::Update();
}

void TZPExScreen::Init() {
    if (busy_) return;
    TBusy busy(busy_);
    if (Inited()) return;
    if (TZPScreen* screen = Bound()) screen->Init();
    TZPElement::Init();
}

void TZPExScreen::InitPr() {
    if (busy_) return;
    TBusy busy(busy_);
    if (TZPScreen* screen = Bound()) screen->InitPr();
    TZPElement::InitPr();
}

void TZPExScreen::LoadResources() {
    if (busy_) return;
    TBusy busy(busy_);
    if (Loaded()) return;
    TZPElement::LoadResources();
    // An element already loaded has returned above, so the screen is not asked again through it.
    if (TZPScreen* screen = Bound()) screen->LoadResources();
}

void TZPExScreen::FreeResources() {
    if (busy_) return;
    TBusy busy(busy_);
    // Loaded() is not tested here, unlike in LoadResources, so the call reaches the screen even
    // when this element holds nothing.
    TZPElement::FreeResources();
    if (TZPScreen* screen = Bound()) screen->FreeResources();
}

std::vector<TZPProp> TZPExScreen::Props() {
    return props::WithBase({
        props::Field<&TZPExScreen::posHor_>("PosHor", kPosHorNames),
        props::Field<&TZPExScreen::posVert_>("PosVert", kPosVertNames),
        props::Access<&TZPExScreen::ObScreen, &TZPExScreen::SetObScreen>("obScreen"),
        props::ElementEvents(),
        props::Field<&TZPExScreen::modal_>("Modal"),
        props::Event<evShow>(),
        props::Tag(),
        props::NotSave(),
        props::Field<&TZPExScreen::processing_>("Processing"),
    });
}

}  // namespace zp
