// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/math.h"
#include "engine/ui/window.h"

namespace QN50 {

class TTextLayout;

// A block of marked-up text laid out inside the window ("Text"). Its description's label is translated
// through the string table, it can be scrolled, and clicking a markup link presses the button the link
// names.
class TText : public TWindow {
public:
    QN_CLASS_IDENTITY_BY(TText, TWindow, Create);
    // The creator of a new text window (construction option off); the class token of "Text".
    static TWindow* Create();

    // The option adds window flag kOption.
    explicit TText(bool option);
    ~TText() override;
    // Keys "font" ({name, size, colour}), "name", "label", "defflags", "flags", "padding", "rotation",
    // "rotationOriginX", "rotationOriginY", "rotationAlign".
    void Init(const TWindowStyle& style) override;
    void Draw() override;
    // Position 0..1 over the lines that do not fit.
    void SetScroll(float position, int32_t unused) override;
    bool OnLButtonDown(TPoint point) override;
    bool OnLButtonUp(TPoint point) override;
    bool OnMouseMove(TPoint point) override;
    bool OnMouseLeave() override;

    // The layout's text (no string-table lookup here).
    virtual void SetLabel(const TString& text);
    virtual TString GetLabel();

    // A new layout of width x height with the text; false (nothing made) for a zero width or height.
    bool CreateText(int32_t width, int32_t height, int32_t flags, const TString& fontName, int32_t fontSize,
                    const TColor& colour, const TString& label);
    void SetColor(const TColor& colour);
    const TColor& GetColor() const { return m_colour; }
    TRect GetTextBounds() const;
    void SetRotation(float degrees, int32_t originX, int32_t originY);
    // Null until the text is created.
    TTextLayout* GetTextLayout() const { return m_layout.get(); }
    void SetScale(float scale) { m_scale = scale; }
    void SetAlpha(float alpha) { m_alpha = alpha; }

    // The text shown for a described label: "#word" is "word", digits and full stops stay as they are,
    // anything else is the text of the platform's string table (the label itself without one).
    static TString TranslateLabel(const TString& label);

protected:
    // Sets the layout's text without the edit's own handling.
    void SetLayoutText(const TString& text);

private:
    std::unique_ptr<TTextLayout> m_layout;
    float m_scale = 1.0f;
    float m_alpha = 1.0f;
    float m_scrollRounding = 0.5f;
    TColor m_colour;
    TString m_pressedLink;
};

}  // namespace QN50
