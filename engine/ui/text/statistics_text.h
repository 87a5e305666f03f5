// SPDX-License-Identifier: MIT
#pragma once

#include "engine/render/renderer.h"
#include "engine/ui/text/text_layout.h"

namespace QN50 {

// The text of the renderer's statistics overlay (Alt+F1): a layout 512 x 512 in the default font, size
// 16, red, drawn at the top left of the screen.
class TStatisticsTextLayout : public TStatisticsText {
public:
    TStatisticsTextLayout();
    void SetText(const TString& text) override { m_layout.SetText(text); }
    void Draw() override;
    const TTextLayout& GetLayout() const { return m_layout; }

private:
    TTextLayout m_layout;
};

// Makes the renderer build its overlay text with TStatisticsTextLayout (at start-up).
void InstallStatisticsText();

}  // namespace QN50
