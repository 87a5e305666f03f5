// SPDX-License-Identifier: MIT
#include "engine/ui/text/statistics_text.h"

#include <memory>

namespace QN50 {

namespace {
// Keeps one square text layout with fixed settings and draws it at the origin; installing it only
// registers a factory, so no layout is constructed by that call.
constexpr int32_t kSize = 512;
}

TStatisticsTextLayout::TStatisticsTextLayout()
    : m_layout(TString(), kSize, kSize, 0, TString(), 16, TColor(1, 0, 0, 1)) {}

void TStatisticsTextLayout::Draw() {
    m_layout.Draw(TVec2(0, 0), static_cast<uint32_t>(kSize), 1.0f, 1.0f, false, nullptr);
}

void InstallStatisticsText() {
    TRenderer::SetStatisticsTextFactory([] { return std::make_unique<TStatisticsTextLayout>(); });
}

}  // namespace QN50
