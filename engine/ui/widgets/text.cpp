// SPDX-License-Identifier: MIT
#include "engine/ui/widgets/text.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets/button.h"
#include "engine/lua/lua_table.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/widgets/widget_support.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"

namespace QN50 {

namespace {

// Shows a text layout inside a window and turns clicks on its links into button presses. Init
// gathers font, label and rotation from the description, and CreateText builds the layout that
// drawing, scrolling and link handling work on. Until then there is no layout, and the methods
// that use it return early or give an empty result. Text changes go through SetLayoutText, which a
// derived class can call with text other than its own label. A link press is remembered on button
// down and resolved on button up.
constexpr int32_t kDefaultFontSize = 16;
constexpr int32_t kZeroFontSize = 12;
constexpr TColor kDefaultColour(0.0f, 1.0f, 0.0f, 1.0f);

void Invalidate() {
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}

// One axis of the rotation origin, placed like a window position of the given size inside the extent:
// alignment bits first (for absolute and edge-relative values), then centre- or edge-relative values.
int32_t PlaceOrigin(int32_t pos, int32_t size, bool centre, bool far, int32_t extent) {
    constexpr int32_t kRelativeStart = 40000;
    constexpr int32_t kEdgeStart = 120000;
    // Centre-relative values skip the alignment step, since their formula below already allows for
    // half the size.
    const bool centreRelative = pos >= kRelativeStart && pos < kEdgeStart;
    if (!centreRelative) {
        // With size 40, position 100 becomes 80 when centred and 60 when far; centre wins if both
        // bits are set.
        if (centre) {
            pos -= size / 2;
        } else if (far) {
            pos -= size;
        }
    }
    if (pos >= kEdgeStart) return pos + extent - TWindow::kMax;
    // With extent 800 and size 200, kCenter + 10 gives 310: the centred position 300 moved on by
    // 10.
    if (centreRelative) return (extent - size) / 2 + pos - TWindow::kCenter;
    return pos;
}

}  // namespace

TWindow* TText::Create() {
    return new TText(false);
}

TText::TText(bool option) {
    if (option) AddConstructionFlags(kOption);
}

TText::~TText() = default;

// Numbers skip the table, so "12.5" stays as it is, while "-5" is looked up because the minus is
// neither a digit nor a full stop. The leading '#' shows a word untranslated and is itself
// dropped.
TString TText::TranslateLabel(const TString& label) {
    if (label.IsEmpty()) return label;
    if (label.CharAt(0) == '#') return label.Substr(1);
    bool plain = true;
    for (int32_t i = 0; i < label.Length() && plain; ++i) {
        const uint32_t c = label.CharAt(i);
        plain = (c >= '0' && c <= '9') || c == '.';
    }
    if (plain) return label;
    TWindowManager* manager = TWindowManager::Get();
    TWindowPlatform* platform = manager ? manager->GetPlatform() : nullptr;
    const TStringTable* table = platform ? platform->GetStringTable() : nullptr;
    return table ? table->GetString(label) : label;
}

void TText::Init(const TWindowStyle& style) {
    TString fontName = "__DEFAULT";
    int32_t fontSize = kDefaultFontSize;
    TColor colour = kDefaultColour;
    if (std::unique_ptr<TLuaTable> font(style.GetTable("font")); font) {
        fontName = font->GetStringAt(1, fontName);
        fontSize = static_cast<int32_t>(font->GetNumberAt(2, kDefaultFontSize));
        colour = font->GetColorAt(3, kDefaultColour);
    }
    const TString name = style.GetString("name", TString());
    TString label = style.GetString("label", TString());
    // "flags" wins over "defflags", and with neither the flags are 0.
    const int32_t flags = style.GetInt("flags", style.GetInt("defflags", 0));
    const int32_t padding = style.GetInt("padding", 0);
    const float rotation = static_cast<float>(style.GetNumber("rotation", 0.0));
    const int32_t originX = style.GetInt("rotationOriginX", 0);
    const int32_t originY = style.GetInt("rotationOriginY", 0);
    const int32_t rotationAlign = style.GetInt("rotationAlign", 0);

    // An explicit size of 0, or a fraction below 1 cut to 0, becomes 12; a missing size has
    // already become 16.
    if (fontSize == 0) fontSize = kZeroFontSize;
    TWindowManager* manager = TWindowManager::Get();
    TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    // The script's switch decides on translation; TTextEdit::Init turns it off around this call so
    // that its contents stay as given.
    if (script && script->GetLabelTranslation()) label = TranslateLabel(label);

    TWindow::Init(style);
    // The size is tested after the base has handled the description. On a zero side no layout is
    // made, and the window stays without text.
    if (GetWidth() == 0 || GetHeight() == 0) {
        Log(FormatString("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'", name,
                         label));
        return;
    }
    CreateText(GetWidth(), GetHeight(), flags, fontName, fontSize, colour, label);
    m_layout->SetPadding(padding);
    if (rotation != 0.0f) {
        const TWindow* parent = GetParent();
        // Bits 0x1 and 0x2 align x, 0x4 and 0x8 align y. The result is negated for the layout:
        // origin 0 with bit 0x1 on a window 200 wide gives -100, passed on as 100, the window's
        // middle. Without a parent the extent is 0.
        const int32_t x = PlaceOrigin(originX, GetWidth(), rotationAlign & 0x1, rotationAlign & 0x2,
                                      parent ? parent->GetWidth() : 0);
        const int32_t y = PlaceOrigin(originY, GetHeight(), rotationAlign & 0x4, rotationAlign & 0x8,
                                      parent ? parent->GetHeight() : 0);
        SetRotation(rotation, -x, -y);
    }
}

bool TText::CreateText(int32_t width, int32_t height, int32_t flags, const TString& fontName,
                       int32_t fontSize, const TColor& colour, const TString& label) {
    if (width == 0 || height == 0) return false;
    // The layout starts empty and gets its text through the virtual SetLabel, so a text edit can
    // record the label as its own contents and show it in its own form.
    m_layout = std::make_unique<TTextLayout>(TString(), width, height, flags, fontName, fontSize, colour);
    m_colour = colour;
    SetSize(width, height);
    SetLabel(label);
    return true;
}

void TText::SetLayoutText(const TString& text) {
    // Unchanged text stops here, which lets TTextEdit rebuild its display on each timer tick
    // without setting the same text again.
    if (!m_layout || text == m_layout->GetText()) return;
    const bool hadText = m_layout->GetText().NotEmpty();
    m_layout->SetText(text);
    if (hadText) Invalidate();
}

void TText::SetLabel(const TString& text) {
    SetLayoutText(text);
}

TString TText::GetLabel() {
    return m_layout ? m_layout->GetText() : TString();
}

void TText::SetColor(const TColor& colour) {
    // m_colour mirrors the layout's colour, so an equal colour needs neither a layout change nor a
    // redraw.
    if (!m_layout || !(colour != m_colour)) return;
    m_colour = colour;
    m_layout->SetColor(colour);
    Invalidate();
}

TRect TText::GetTextBounds() const {
    return m_layout ? m_layout->GetBounds(1.0f) : TRect();
}

void TText::SetRotation(float degrees, int32_t originX, int32_t originY) {
    if (!m_layout) return;
    const TPoint origin(originX, originY);
    m_layout->SetRotation(degrees, 0, &origin);
}

void TText::Draw() {
    if (!m_layout) return;
    TWidget2dPass pass;
    if (!pass.IsOpen()) return;
    m_layout->Draw(TVec2(0.0f, 0.0f), static_cast<uint32_t>(GetHeight()), m_scale, m_alpha, false, nullptr);
}

void TText::SetScroll(float position, int32_t) {
    if (!m_layout) return;
    const float n = static_cast<float>(m_layout->GetScrollLimit(1.0f));
    const float line = (n + m_scrollRounding) * position;
    if (line == m_layout->GetFirstLine()) return;
    m_layout->SetFirstLine(line);
    Invalidate();
}

bool TText::OnMouseMove(TPoint point) {
    if (!m_layout) return false;
    // The layout's answer decides both whether leaving the window is tracked and whether the move
    // counts as handled.
    const bool changed = m_layout->SetHoverLink(&point);
    Invalidate();
    TrackMouseLeave(changed);
    return changed;
}

bool TText::OnMouseLeave() {
    if (m_layout) m_layout->SetHoverLink(nullptr);
    Invalidate();
    TrackMouseLeave(false);
    return true;
}

bool TText::OnLButtonDown(TPoint point) {
    // The link is kept for the release. A press off any link stores an empty name, so the matching
    // OnLButtonUp reports the release as not handled.
    m_pressedLink = m_layout ? m_layout->GetLinkAt(point) : TString();
    return m_pressedLink.NotEmpty();
}

bool TText::OnLButtonUp(TPoint point) {
    if (m_pressedLink.IsEmpty()) return false;
    // A click counts only when the release is on the link that was pressed. The link's text is the
    // name of a window to find within the parent modal, and it must be a TButton to be pressed.
    if (m_layout && m_layout->GetLinkAt(point) == m_pressedLink) {
        TModalWindow* modal = GetParentModal();
        TWindow* window = modal ? modal->FindChild(m_pressedLink, -1) : nullptr;
        if (auto* button = WindowCast<TButton>(window)) {
            button->DoPress();
        } else if (window) {
            Log(FormatString("ERROR: Command window %s not a derived class of TButton", m_pressedLink));
        } else {
            Log(FormatString("ERROR: Command window %s not found", m_pressedLink));
        }
    }
    // Cleared whether or not the release hit the link, so an old press cannot pair with a later
    // release.
    m_pressedLink = TString();
    return true;
}

}  // namespace QN50
