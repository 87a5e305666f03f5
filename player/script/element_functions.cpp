// SPDX-License-Identifier: MIT
// Built-ins that drive scene elements and screens: ListAdd, ListDel, AnimStart, AnimStop, AnimBreak,
// AnimPlay, Update, Process, Render, AddFilter, MsDown, MsUp, MsMove, Init, InitValues, Show, SetFocus,
// SetScreen, FastSetScreen, FastSetScreenNS, GetAlpha, GetPixel, MoveTo, ProcEf, LoadIm, EndLoadIm,
// TimerReset, ToFront.
//
// None of them fails: an argument that is no element, or no element of the class a built-in needs, or too
// few arguments make it do nothing. The effects are the host's.
#include "player/script/builtin_call.h"

#include <chrono>
#include <vector>

namespace zp {

namespace {

bool IsExactly(TScriptElement* e, std::string_view className) {
    return e && e->ClassName() == className;
}

bool IsKind(TScriptElement* e, std::string_view className) {
    return e && e->IsKindOf(className);
}

// A built-in that runs one element operation on any element.
template <void (TScriptElement::*Op)()>
bool ElementOperation(TBuiltinCall& c) {
    if (TScriptElement* e = c.Element(0)) (e->*Op)();
    return true;
}

bool ListAdd(TBuiltinCall& c) {
    TScriptElement* list = c.Element(0);
    TScriptElement* image = c.Element(1);
    if (IsExactly(list, "TZPImList") && IsExactly(image, "TZPImage")) list->ListAdd(image);
    return true;
}

bool ListDel(TBuiltinCall& c) {
    TScriptElement* list = c.Element(0);
    if (!IsKind(list, "TZPImList")) return true;
    if (c.Value(1).IsString()) {
        list->ListRemoveById(c.Value(1).RawString());
    } else if (TScriptElement* image = c.Element(1); IsKind(image, "TZPImage")) {
        list->ListRemoveElement(image);
    }
    return true;
}

bool AnimStart(TBuiltinCall& c) {
    TScriptElement* e = c.Element(0);
    if (IsExactly(e, "TZPAnim"))
        e->AnimStart();
    else if (IsKind(e, "TZPEffect"))
        e->EffectStart();
    return true;
}

bool AnimStop(TBuiltinCall& c) {
    if (TScriptElement* e = c.Element(0); IsKind(e, "TZPEffect")) e->EffectStop();
    return true;
}

bool AnimBreak(TBuiltinCall& c) {
    if (TScriptElement* e = c.Element(0); IsKind(e, "TZPEffect")) e->EffectBreak();
    return true;
}

bool AnimPlay(TBuiltinCall& c) {
    if (TScriptElement* e = c.Element(0); IsKind(e, "TZPAnim")) e->AnimPlay();
    return true;
}

bool Render(TBuiltinCall& c) {
    TScriptElement* e = c.Element(0);
    if (!IsKind(e, "TZPShape")) return true;
    const auto start = std::chrono::steady_clock::now();
    e->RenderToTarget();
    const auto took = std::chrono::steady_clock::now() - start;
    TScriptContext::TRenderStats& stats = c.Context().RenderStats();
    stats.Nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
    ++stats.Calls;
    return true;
}

bool AddFilter(TBuiltinCall& c) {
    TScriptElement* e = c.Element(0);
    if (!IsKind(e, "TZPShapeEff")) return true;
    int32_t filter;
    double p[3] = {0, 0, 0};
    if (!c.Value(1).ToInteger(filter)) return true;
    for (int i = 0; i < 3 && i + 2 < c.Count(); ++i)
        if (!c.Value(i + 2).ToNumber(p[i])) return true;
    e->AddFilter(filter, p[0], p[1], p[2]);
    return true;
}

bool SetFocus(TBuiltinCall& c) {
    if (TScriptElement* e = c.Element(0); IsKind(e, "TZPText")) c.Host().Screens().SetFocusedText(*e);
    return true;
}

bool MoveTo(TBuiltinCall& c) {
    c.SetResult(TValue::Byte(0));
    TScriptElement* e = c.Element(0);
    int32_t x, y;
    if (e && c.Value(1).ToInteger(x) && c.Value(2).ToInteger(y)) e->SetPos(x, y);
    return true;
}

// GetAlpha and GetPixel: one pixel of the frame an image shows.
template <bool kAlpha>
bool PixelOf(TBuiltinCall& c) {
    c.SetResult(TValue::Byte(0));
    TScriptElement* e = c.Element(0);
    TImagePicture picture;
    int64_t x, y;
    if (!IsKind(e, "TZPImage") || !e->ImagePicture(picture) || !c.Value(1).ToInt64(x) ||
        !c.Value(2).ToInt64(y))
        return true;
    const uint32_t argb = ReadImagePixel(e, picture.Frame, x, y);
    c.SetResult(TValue::Integer(static_cast<int32_t>(kAlpha ? argb >> 24 : argb & 0xFFFFFF)));
    return true;
}

bool ProcEf(TBuiltinCall& c) {
    c.SetResult(TValue::Byte(0));
    TScriptElement* e = c.Element(0);
    double time;
    if (IsKind(e, "TZPEffect") && c.Value(1).ToNumber(time)) e->EffectAdvance(time);
    return true;
}

// The elements among the arguments after the first: what a screen switch loads along.
std::vector<TScriptElement*> MoreElements(TBuiltinCall& c) {
    std::vector<TScriptElement*> more;
    for (int i = 1; i < c.Count(); ++i)
        if (TScriptElement* e = c.Element(i)) more.push_back(e);
    return more;
}

// Prepares a switch that the frame loop completes once the screen's pictures have loaded.
bool SetScreen(TBuiltinCall& c) {
    TScriptElement* screen = c.Element(0);
    if (IsKind(screen, "TZPScreen")) c.Host().Screens().PrepareSwitch(*screen, MoreElements(c));
    return true;
}

// Switches at once; with `kEvents` the scripts of the switch run and the hover element follows the pointer.
// Render targets go whatever the arguments are: a script calls this to drop them.
template <bool kEvents>
bool FastSetScreen(TBuiltinCall& c) {
    TScriptElement* screen = c.Count() < 1 ? nullptr : c.Element(0);
    if (IsKind(screen, "TZPScreen"))
        c.Host().Screens().SwitchNow(screen, MoreElements(c), kEvents);
    else
        c.Host().Screens().SwitchNow(nullptr, {}, kEvents);
    return true;
}

bool LoadIm(TBuiltinCall& c) {
    c.Host().Screens().ReloadMedia();
    return true;
}

bool EndLoadIm(TBuiltinCall& c) {
    c.Host().Screens().EndLoading();
    return true;
}

bool TimerReset(TBuiltinCall& c) {
    c.Host().Screens().TimerReset();
    return true;
}

}  // namespace

void AddElementFunctions(TBuiltinMap& map) {
    // Most take an element (or two) first; a call without them does nothing.
    constexpr TArity kOne = DoesNothingUnless(AtLeast(1));
    constexpr TArity kTwo = DoesNothingUnless(AtLeast(2));
    map["ListAdd"] = {CallBuiltin<ListAdd>, kTwo};
    map["ListDel"] = {CallBuiltin<ListDel>, kTwo};
    map["AnimStart"] = {CallBuiltin<AnimStart>, kOne};
    map["AnimStop"] = {CallBuiltin<AnimStop>, kOne};
    map["AnimBreak"] = {CallBuiltin<AnimBreak>, kOne};
    map["AnimPlay"] = {CallBuiltin<AnimPlay>, kOne};
    map["Update"] = {CallBuiltin<ElementOperation<&TScriptElement::Update>>, kOne};
    map["Process"] = {CallBuiltin<ElementOperation<&TScriptElement::Process>>, kOne};
    map["Render"] = {CallBuiltin<Render>, kOne};
    map["AddFilter"] = {CallBuiltin<AddFilter>, kTwo};
    map["MsDown"] = {CallBuiltin<ElementOperation<&TScriptElement::MouseDown>>, kOne};
    map["MsUp"] = {CallBuiltin<ElementOperation<&TScriptElement::MouseUp>>, kOne};
    map["MsMove"] = {CallBuiltin<ElementOperation<&TScriptElement::MouseMove>>, kOne};
    map["Init"] = {CallBuiltin<ElementOperation<&TScriptElement::InitPr>>, kOne};
    map["InitValues"] = {CallBuiltin<ElementOperation<&TScriptElement::RestoreInitialAll>>, kOne};
    map["Show"] = {CallBuiltin<ElementOperation<&TScriptElement::Show>>, kOne};
    map["SetFocus"] = {CallBuiltin<SetFocus>, kOne};
    map["SetScreen"] = {CallBuiltin<SetScreen>, kOne};
    map["FastSetScreen"] = {CallBuiltin<FastSetScreen<true>>, AnyCount()};
    map["FastSetScreenNS"] = {CallBuiltin<FastSetScreen<false>>, AnyCount()};
    map["GetAlpha"] = {CallBuiltin<PixelOf<true>>, DoesNothingUnless(Exactly(3))};
    map["GetPixel"] = {CallBuiltin<PixelOf<false>>, DoesNothingUnless(Exactly(3))};
    map["MoveTo"] = {CallBuiltin<MoveTo>, DoesNothingUnless(Exactly(3))};
    map["ProcEf"] = {CallBuiltin<ProcEf>, DoesNothingUnless(Exactly(2))};
    map["LoadIm"] = {CallBuiltin<LoadIm>, AnyCount()};
    map["EndLoadIm"] = {CallBuiltin<EndLoadIm>, AnyCount()};
    map["TimerReset"] = {CallBuiltin<TimerReset>, AnyCount()};
    map["ToFront"] = {CallBuiltin<ElementOperation<&TScriptElement::ToFront>>, kOne};
}

}  // namespace zp
