// SPDX-License-Identifier: MIT
// The drawer on the device: batches drawn as line lists through the renderer, and the calibration that
// measures where the device puts line end points.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/base/startup_phase.h"
#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/files/save_file.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/ui/text/mini_vec_draw.h"

namespace QN50 {

namespace {

constexpr int32_t kCalibrationWidth = 800;
constexpr int32_t kCalibrationHeight = 512;
constexpr int32_t kTests = 128;
constexpr int32_t kSmallBatch = 64;
constexpr TKvMiniVecDraw::TLineOffsets kFallbackOffsets{-0.75f, -0.75f, 0.25f};

bool Lit(uint32_t pixel) {
    return (pixel & 0x00FFFFFFu) != 0;
}

// What a calibration measured, kept in the user folder for the next start: the adapter's name on the
// first line (another adapter or driver measures again), then the three offsets and the batch size.
constexpr const char* kCalibrationFile = "user:linecalibration.txt";
constexpr int64_t kMaxCalibrationFileBytes = 4096;

// An offset the calibration can choose: a quarter-pixel step within one pixel either way.
bool IsQuarterStep(float value) {
    return std::isfinite(value) && value >= -1.0f && value <= 1.0f && std::floor(value * 4) == value * 4;
}

// The adapter as one line.
TString AdapterLine() {
    TRenderer* renderer = TRenderer::GetInstance();
    std::string name = renderer ? renderer->GetBackEnd()->GetAdapterName().CStr() : "";
    for (char& c : name) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return TString(name.c_str());
}

}  // namespace

void TKvMiniVecDraw::BeginOnDevice() {
    if (TRenderer* renderer = TRenderer::GetInstance()) renderer->Get2dEffect()->SetTexture(nullptr);
}

void TKvMiniVecDraw::DrawBatchOnDevice() {
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer) return;
    m_vertexSet.InitScreenVertices(m_vertices, m_batchCount);
    renderer->DrawVertices(TRenderer::kLineList, m_vertexSet);
}

void TKvMiniVecDraw::DrawTestSpan(int32_t x, int32_t row) {
    if (m_batchCount + 6 >= m_batchSize) Flush();
    const float fx = static_cast<float>(x), fy = static_cast<float>(row);
    AddLine(fx + m_lineOffsets.startX, fx + 1.0f + m_lineOffsets.endX, fy + m_lineOffsets.y,
            m_colourEntries[m_currentColour][3].value);
}

bool TKvMiniVecDraw::LoadCalibration(const TString& adapter) {
    TFile file;
    if (adapter.IsEmpty() || !FileExists(kCalibrationFile) || !file.Open(kCalibrationFile, kFileRead))
        return false;
    const int64_t length = file.Length();
    if (length <= 0 || length > kMaxCalibrationFileBytes) return false;
    std::string text(static_cast<size_t>(length), '\0');
    if (file.Read(text.data(), text.size()) != text.size()) return false;
    return ParseCalibration(text, adapter, &m_lineOffsets, &m_batchSize);
}

bool TKvMiniVecDraw::ParseCalibration(const std::string& text, const TString& adapter, TLineOffsets* offsets,
                                      int32_t* batch) {
    const size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos || text.compare(0, lineEnd, adapter.CStr()) != 0) return false;
    TLineOffsets read;
    int size = 0;
    const int fields =
        std::sscanf(text.c_str() + lineEnd + 1, "%f %f %f %d", &read.startX, &read.endX, &read.y, &size);
    if (fields != 4 || !IsQuarterStep(read.startX) || !IsQuarterStep(read.endX) || !IsQuarterStep(read.y) ||
        (size != kMaxBatchVertices && size != kSmallBatch)) {
        return false;
    }
    *offsets = read;
    *batch = size;
    return true;
}

void TKvMiniVecDraw::SaveCalibration(const TString& adapter) const {
    if (adapter.IsEmpty()) return;
    char numbers[96];
    std::snprintf(numbers, sizeof(numbers), "%g %g %g %d\n", static_cast<double>(m_lineOffsets.startX),
                  static_cast<double>(m_lineOffsets.endX), static_cast<double>(m_lineOffsets.y), m_batchSize);
    const std::string text = std::string(adapter.CStr()) + "\n" + numbers;
    // Through a temporary file renamed over the old one, checked at every step, so that a file cut short
    // (a full disk) is never read and never replaces a good one.
    SaveFile(kCalibrationFile, text.data(), text.size());
}

bool TKvMiniVecDraw::RunCalibration(bool* empty, bool* found) {
    *empty = false;
    *found = false;
    TTexturePtr texture =
        TTexture::Create(kCalibrationWidth, kCalibrationHeight, true, TTexture::kRenderTarget);
    TRenderer* renderer = TRenderer::GetInstance();
    if (!texture || !renderer) return false;

    bool measured = false;
    if (renderer->BeginRenderTarget(texture)) {
        renderer->FillRect(TRect(0, 0, kCalibrationWidth, 4), TColor(0, 0, 0, 1), nullptr);
        const bool began = renderer->Begin2d();
        SetColour(0, TColor(1, 1, 1, 1), 1.0f);
        m_currentColour = 0;
        Begin(0.0f, 0.0f, nullptr);
        for (int32_t d = 0; d < kTests; ++d) {
            m_lineOffsets = {0.25f * static_cast<float>((d >> 3) & 3) - 1.0f,
                             0.25f * static_cast<float>(d & 7) - 1.0f, 0.25f * static_cast<float>(d >> 5)};
            DrawTestSpan(1 + 4 * d, 1);
            DrawTestSpan(2 + 4 * d, 2);
        }
        End();
        if (began) renderer->End2d();
        renderer->EndRenderTarget();

        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        if (texture->Lock(&pixels, &pitch, TTexture::kLockRead)) {
            measured = true;
            auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * pitch + x]; };
            int32_t best = -1, emptyTests = 0;
            uint64_t bestSum = 0;
            for (int32_t l = 0; l < kTests; ++l) {
                const int32_t p = 1 + 4 * l;
                const uint32_t a = at(p, 1) & 0xFFFFFFu, b = at(p + 1, 2) & 0xFFFFFFu;
                const bool others = Lit(at(p - 1, 1)) || Lit(at(p + 1, 1)) || Lit(at(p, 0)) ||
                                    Lit(at(p, 2)) || Lit(at(p + 2, 2)) || Lit(at(p + 1, 3));
                if (!Lit(a) && !Lit(b) && !others) ++emptyTests;
                if (Lit(a) && Lit(b) && !others && uint64_t{a} + b >= bestSum) {
                    best = l;
                    bestSum = uint64_t{a} + b;
                }
            }
            texture->Unlock();
            if (best >= 0) {
                *found = true;
                m_lineOffsets = {0.25f * static_cast<float>((best >> 3) & 3) - 1.0f,
                                 0.25f * static_cast<float>(best & 7) - 1.0f,
                                 0.25f * static_cast<float>(best >> 5)};
            } else {
                m_lineOffsets = kFallbackOffsets;
                *empty = emptyTests > 75;
            }
        }
    }
    if (!measured) m_lineOffsets = kFallbackOffsets;

    if (WindowHooks().screenRect) renderer->FillRect(WindowHooks().screenRect(), TColor(0, 0, 0, 0), nullptr);
    return true;
}

void TKvMiniVecDraw::Calibrate() {
    TStartupPhase phase(TStartupPhaseId::kCalibration);
    // Measured once per adapter and driver: the result of an earlier start is taken as it stands.
    const TString adapter = AdapterLine();
    // Nothing is drawn then, so the screen is not cleared after it as after a measurement.
    if (LoadCalibration(adapter)) return;
    bool empty = false, found = false;
    // Devices that draw nothing of the test lines get smaller batches and one more try.
    while (RunCalibration(&empty, &found) && empty && m_batchSize != kSmallBatch) m_batchSize = kSmallBatch;
    if (found) SaveCalibration(adapter);
}

}  // namespace QN50
