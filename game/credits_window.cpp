// SPDX-License-Identifier: MIT
#include "game/credits_window.h"

#include <cstring>

#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file.h"
#include "engine/render/renderer.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"

using namespace QN50;

namespace {

// Turns a text file into scrolling credits. Init takes the style, has the file read into three
// parallel texts (left, right, full width), doubles them, lays them out and starts the timer. The
// timer only asks for a redraw; Draw works out the position from the platform's time, so a late
// tick does not slow the scroll. One offset moves all three texts, so they must keep equal line
// counts.
constexpr int kTickMs = 16;
constexpr int kLineBytes = 1024;
enum { kLeft = 0, kRight = 1, kFull = 2 };

std::string HexColour(const TVec4& colour) {
    // Truncates, so 0.5 gives 127, written 7f; the mask keeps each component to two digits.
    auto byte = [](float component) { return static_cast<unsigned>(static_cast<int>(component * 255.0f)) & 0xFF; };
    return FormatString("%02x%02x%02x%02x", byte(colour.x), byte(colour.y), byte(colour.z), byte(colour.w)).CStr();
}

}  // namespace

TWindow* TCredits::ClassId() {
    return new TCredits();
}

TCredits::TCredits() = default;
TCredits::~TCredits() = default;

// With the colour ffffffff, " [Art] " becomes "<font color='ffffffff'>Art</font>" and a line feed.
// A blank part gives the line feed alone, so its row keeps its place.
std::string TCredits::FormatLine(const std::string& part, const std::string& headingColour) {
    const size_t first = part.find_first_not_of(" \t");
    std::string out;
    if (first != std::string::npos) {
        const size_t last = part.find_last_not_of(" \t");
        for (char c : part.substr(first, last - first + 1)) {
            if (c == '[') {
                out += "<font color='" + headingColour + "'>";
            } else if (c == ']') {
                out += "</font>";
            } else {
                out += c;
            }
        }
    }
    return out + "\n";
}

void TCredits::ReadFile() {
    TFile* file = FileOpen(m_file, 0);
    if (!file) return;
    char buffer[kLineBytes];
    while (FileGets(file, buffer, sizeof buffer)) {
        std::string line(buffer, strnlen(buffer, sizeof buffer));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // Only the first bar splits the line; a later one stays in the right-hand text. On both
        // branches each text gains one line, which keeps the rows level.
        const size_t bar = line.find('|');
        if (bar != std::string::npos) {
            m_texts[kLeft] += FormatLine(line.substr(0, bar), m_headingColour);
            m_texts[kRight] += FormatLine(line.substr(bar + 1), m_headingColour);
            m_texts[kFull] += "\n";
        } else {
            m_texts[kLeft] += "\n";
            m_texts[kRight] += "\n";
            m_texts[kFull] += FormatLine(line, m_headingColour);
        }
    }
    FileClose(file);
}

void TCredits::Init(const TWindowStyle& style) {
    TWindow::Init(style);
    m_scrollTime = static_cast<uint32_t>(style.GetInt("time", 0));
    m_introPause = static_cast<uint32_t>(style.GetInt("intropause", 0));
    m_columnGap = style.GetInt("columngap", 0);
    m_columnWidth = style.GetInt("columnwidth", 0);
    m_font = style.GetString("font", TString());
    m_fontSize = static_cast<int32_t>(style.GetNumber("fontsize", 16.0));
    if (m_fontSize < 1) {
        // The font size is also the scroll's line height, which divides.
        Log(FormatString("CreditsWindow: fontsize %d taken as 1", m_fontSize));
        m_fontSize = 1;
    }
    const TVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    const TVec4 text = style.GetRect("fontcolor", white);
    m_textColour = TColor(text.x, text.y, text.z, text.w);
    // Must be set before ReadFile, which writes this colour into the heading tags.
    m_headingColour = HexColour(style.GetRect("headercolor", white));
    m_file = style.GetString("file", TString());

    for (std::string& t : m_texts) t.assign(1, '\n');
    ReadFile();
    const std::string padding(static_cast<size_t>(GetHeight() / m_fontSize), '\n');
    for (std::string& t : m_texts) {
        const std::string copy = t + padding;
        t = copy + copy;
    }
    const int32_t widths[3] = {m_columnWidth, m_columnWidth, m_columnGap + 2 * m_columnWidth};
    for (int i = 0; i < 3; ++i) {
        m_layouts[i] = std::make_unique<TTextLayout>(TString(m_texts[i].c_str()), widths[i], GetHeight(), 1, m_font,
                                                     m_fontSize, m_textColour);
    }
    // Half of the doubled text: at this offset the second copy stands where the first one began.
    m_passLength = m_layouts[kLeft]->GetBounds(1.0f).bottom / 2;
    m_startTime = 0;
    StartTimer(kTickMs, 1);
}

bool TCredits::OnTimer() {
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
    return true;
}

// The pause is taken off before the wrap, so it delays the first pass only. With a pause of 1000,
// a time of 20000 and a pass of 800 pixels, 6000 ms after the start gives 5000 * 800 / 20000 = 200
// pixels.
float TCredits::ScrollOffset(uint32_t now) {
    if (m_startTime == 0) m_startTime = now;
    uint32_t elapsed = now - m_startTime;
    elapsed = elapsed < m_introPause ? 0 : elapsed - m_introPause;
    // With no scroll time the text stands still, and the modulo below never divides by zero.
    if (m_scrollTime == 0) return 0.0f;
    elapsed %= m_scrollTime;
    const uint32_t product = elapsed * static_cast<uint32_t>(m_passLength);
    return static_cast<float>(product) / static_cast<float>(m_scrollTime);
}

void TCredits::Draw() {
    TPlatform* platform = TPlatform::Instance();
    if (!platform || !m_layouts[kLeft]) return;
    m_lastOffset = ScrollOffset(platform->GetTime());
    TRender2dScope scope;
    if (!scope.HasBegun()) return;
    // One line above the window, so that a line scrolling out is still drawn; the extra height
    // below allows for this.
    const float top = static_cast<float>(-m_fontSize);
    const float xs[3] = {static_cast<float>(m_columnGap),
                         static_cast<float>((GetWidth() >> 1) + (m_columnGap >> 1)),
                         static_cast<float>(m_columnGap)};
    const uint32_t height = static_cast<uint32_t>(GetHeight() + 3 * m_fontSize);
    for (int i = 0; i < 3; ++i) {
        // The layout is positioned in lines, fractions included: 200 pixels at font size 16 is
        // 12.5.
        m_layouts[i]->SetFirstLine(m_lastOffset / static_cast<float>(m_fontSize));
        m_layouts[i]->Draw(TVec2(xs[i], top), height, 1.0f, 1.0f, false, nullptr);
    }
}
