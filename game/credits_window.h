// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/ui/window.h"

namespace QN50 {
class TTextLayout;
}

// "CreditsWindow": the credits file ("file") scrolled upwards without end. A line with "|" is a two-column
// line (left | right), any other line spans the width; "[" and "]" mark headings in "headercolor". Each text
// ends with a window's height of empty lines and is laid out twice over, so that one pass of "time" ms
// wraps without a jump; the first "intropause" ms after the first draw stand still. Main thread only.
class TCredits : public QN50::TWindow {
public:
    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(TCredits, QN50::TWindow, ClassId);

    TCredits();
    ~TCredits() override;

    void Init(const QN50::TWindowStyle& style) override;
    void Draw() override;
    // Every 16 ms: a redraw.
    bool OnTimer() override;

    // One part of a line: trimmed of blanks and tabs, headings marked with the colour, ended by a line
    // feed.
    static std::string FormatLine(const std::string& part, const std::string& headingColour);

    // The three texts as laid out: 0 left, 1 right, 2 full width.
    const std::string& GetText(int which) const { return m_texts[which]; }
    int32_t GetPassLength() const { return m_passLength; }
    int32_t GetFontSize() const { return m_fontSize; }
    // The scroll offset in pixels at a platform time (starting the clock when it has not started).
    float ScrollOffset(uint32_t now);
    // The offset of the last frame drawn.
    float GetLastOffset() const { return m_lastOffset; }

private:
    void ReadFile();

    std::unique_ptr<QN50::TTextLayout> m_layouts[3];
    std::string m_texts[3];
    uint32_t m_startTime = 0;
    int32_t m_passLength = 0;
    QN50::TString m_font;
    int32_t m_fontSize = 16;
    int32_t m_columnGap = 0;
    uint32_t m_scrollTime = 0;
    uint32_t m_introPause = 0;
    int32_t m_columnWidth = 0;
    QN50::TColor m_textColour{1.0f, 1.0f, 1.0f, 1.0f};
    std::string m_headingColour = "ffffffff";
    QN50::TString m_file;
    float m_lastOffset = 0.0f;
};
