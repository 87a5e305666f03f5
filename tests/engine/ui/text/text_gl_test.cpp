// SPDX-License-Identifier: MIT
// Text on the GL device (llvmpipe, offscreen): the drawer's calibration, a paragraph drawn on the screen
// against the same paragraph blended into an image, and the statistics overlay in a frame.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/files/file_system.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/text/mini_vec_draw.h"
#include "engine/ui/text/statistics_text.h"
#include "engine/ui/text/text_layout.h"
#include "shim/win/atomic_file.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/shim/gfx/gl/gl_fixture.h"

namespace QN50 {
namespace {

using namespace shim::gfx;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 80;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u;

// Channels that differ by more than `tolerance`, alpha ignored (the back buffer has none).
bool Differs(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            tolerance)
            return true;
    }
    return false;
}

class TextOnDevice : public shim::gfx::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        TGfxPresentParams params;
        ASSERT_EQ(m_device->GetPresentParameters(&params), D3D_OK);
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        ASSERT_EQ(m_device->Reset(params), D3D_OK);
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_system, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8));
        m_renderer = TRenderer::Get();
        TRendererImpl& backEnd = *m_renderer->GetBackEnd();
        backEnd.SetDeviceSource(MakeDeviceSource(m_system, m_device));
        backEnd.SetScreenSize(kWidth, kHeight);
        m_renderer->PushViewport(m_renderer->GetViewport());
        m_renderer->PushClipRect(TRect(0, 0, kWidth, kHeight));
        m_renderer->SetOption("width", TString::FormatPrintf("%d", kWidth));
        m_renderer->SetOption("height", TString::FormatPrintf("%d", kHeight));
        m_renderer->SetOption("initcache", "1");
        // As the platform does when it sets the display mode: the drawer calibrates outside a frame.
        m_drawer = TKvMiniVecDraw::Get();
    }
    void TearDown() override {
        TRenderer::SetStatisticsTextFactory(nullptr);
        TKvMiniVecDraw::Destroy();
        TFontCache::Instance().Clear();
        TRenderer::Destroy();
        GlDeviceTest::TearDown();
    }

    // One frame on a blue screen; returns what reached the back buffer.
    std::vector<uint32_t> Frame(const std::function<void()>& draw) {
        TTexturePtr capture = TTexture::Create(kWidth, kHeight, true, TTexture::kPlain);
        EXPECT_TRUE(capture);
        if (!capture) return {};
        EXPECT_TRUE(m_renderer->BeginDraw());
        m_renderer->FillRect(TRect(0, 0, kWidth, kHeight), TColor(0, 0, 1, 1), nullptr);
        draw();
        m_renderer->SetCaptureTexture(capture);
        m_renderer->EndDraw();
        return test::ReadTexturePixels(capture);
    }

    // The layout blended into an image of the background colour (the drawer's own target path).
    static std::vector<uint32_t> Blended(TTextLayout& layout, int32_t width, int32_t height,
                                         uint32_t background) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, background);
        const TPixelTarget target{pixels.data(), width, height, width};
        layout.DrawInto(target, TVec2(0, 0), static_cast<uint32_t>(height), 1.0f, 1.0f);
        return pixels;
    }

    // Pixels inside (0, 0, width, height) of the frame that differ from the expected image.
    static int32_t Mismatches(const std::vector<uint32_t>& frame, const std::vector<uint32_t>& expected,
                              int32_t width, int32_t height, int tolerance) {
        int32_t wrong = 0;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t a = frame[static_cast<size_t>(y) * kWidth + x];
                const uint32_t b = expected[static_cast<size_t>(y) * width + x];
                if (Differs(a, b, tolerance) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << a << " instead of "
                                  << b;
                }
            }
        }
        return wrong;
    }

    TRenderer* m_renderer = nullptr;
    TKvMiniVecDraw* m_drawer = nullptr;
};

TEST_F(TextOnDevice, CalibrationFindsWhereTheDeviceDrawsLineEnds) {
    // A device that drew the test spans where expected keeps the full batch; the fallback would halve it.
    EXPECT_EQ(m_drawer->GetBatchSize(), TKvMiniVecDraw::kMaxBatchVertices);

    // With the measured offsets, glyphs drawn as lines on the device light the pixels the software path
    // blends.
    constexpr int32_t kSide = 16;
    TTexturePtr target = TTexture::Create(kSide, kSide, true, TTexture::kRenderTarget);
    ASSERT_TRUE(target);
    m_renderer->FillRect(TRect(0, 0, kSide, kSide), TColor(0, 0, 0, 1), target);
    ASSERT_TRUE(m_renderer->BeginRenderTarget(target));
    ASSERT_TRUE(m_renderer->Begin2d());
    TTextLayout layout("Hx", kSide, kSide, 0, "", 10, TColor(1, 1, 1, 1));
    layout.Draw(TVec2(1, 1), kSide, 1.0f, 1.0f, false, nullptr);
    m_renderer->End2d();
    m_renderer->EndRenderTarget();
    const std::vector<uint32_t> device = test::ReadTexturePixels(target);
    std::vector<uint32_t> software(kSide * kSide, kBlack);
    const TPixelTarget pixels{software.data(), kSide, kSide, kSide};
    layout.DrawInto(pixels, TVec2(1, 1), kSide, 1.0f, 1.0f);
    ASSERT_EQ(device.size(), software.size());
    int32_t lit = 0;
    for (size_t i = 0; i < device.size(); ++i) {
        EXPECT_FALSE(Differs(device[i], software[i], 2)) << "pixel " << i % kSide << "," << i / kSide;
        lit += Differs(device[i], kBlack, 0);
    }
    EXPECT_GT(lit, 0);
}

TEST_F(TextOnDevice, TheCalibrationIsKeptPerAdapterInTheUserFolder) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("calibration_" + std::to_string(std::random_device()()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    SetFileSystemRoots(folder.c_str(), "", "");
    const fs::path kept = folder / "linecalibration.txt";
    const TKvMiniVecDraw::TLineOffsets measured = m_drawer->GetLineOffsets();
    const int32_t measuredBatch = m_drawer->GetBatchSize();
    const std::string adapter = m_renderer->GetBackEnd()->GetAdapterName().CStr();
    ASSERT_FALSE(adapter.empty());
    auto write = [&](const std::string& text) {
        std::ofstream(kept, std::ios::binary | std::ios::trunc) << text;
    };
    auto read = [&] {
        std::ifstream in(kept, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    char measuredLine[96];
    std::snprintf(measuredLine, sizeof(measuredLine), "%g %g %g %d\n", measured.startX, measured.endX,
                  measured.y, measuredBatch);

    struct TCase {
        const char* what;
        std::string before;  // the file before the drawer is made ("-": none)
        float startX;        // the offsets the drawer then uses: taken from the file, or measured
        int32_t batch;
        bool rewritten;  // the file then holds the measured result
    };
    const TCase cases[] = {
        {"no file: measured and kept", "-", measured.startX, measuredBatch, true},
        {"this adapter's: taken as it stands", adapter + "\n0.5 -0.25 0.75 64\n", 0.5f, 64, false},
        {"another adapter's: measured again", "another adapter / 1.0\n0.5 -0.25 0.75 64\n", measured.startX,
         measuredBatch, true},
        {"an offset the measurement cannot give", adapter + "\n0.3 0 0 256\n", measured.startX, measuredBatch,
         true},
        {"a batch the drawer never uses", adapter + "\n0 0 0 100\n", measured.startX, measuredBatch, true},
        {"cut short", adapter + "\n0.5 -0.25", measured.startX, measuredBatch, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(kept);
        if (c.before != "-") write(c.before);
        TKvMiniVecDraw::Destroy();
        m_drawer = TKvMiniVecDraw::Get();
        EXPECT_EQ(m_drawer->GetLineOffsets().startX, c.startX);
        EXPECT_EQ(m_drawer->GetBatchSize(), c.batch);
        EXPECT_EQ(read(), c.rewritten ? adapter + "\n" + measuredLine : c.before);
    }
    // A disk that is full when the new measurement is kept: the file that was there stays as it was, and
    // no temporary file is left beside it.
    const std::string other = "another adapter / 1.0\n0.5 -0.25 0.75 64\n";
    for (const shim::TSaveStep step :
         {shim::TSaveStep::kWrite, shim::TSaveStep::kSync, shim::TSaveStep::kClose}) {
        SCOPED_TRACE(static_cast<int>(step));
        write(other);
        shim::TScopedSaveFault full(step, ENOSPC);
        TKvMiniVecDraw::Destroy();
        m_drawer = TKvMiniVecDraw::Get();
        EXPECT_EQ(m_drawer->GetLineOffsets().startX, measured.startX);
        EXPECT_EQ(read(), other);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    SetFileSystemRoots("", "", "");
    fs::remove_all(folder);
}

TEST_F(TextOnDevice, AParagraphOnTheScreenMatchesTheSameParagraphBlendedInSoftware) {
    TTextLayout layout(
        "Vector <b>text</b> on the <i>device</i>,<br><font color='#ffd040' size='22'>gold</font> and "
        "<outline color='#c02020'>outlined</outline> runs.",
        kWidth, kHeight, 0, "", 16, TColor(1, 1, 1, 1));
    const std::vector<uint32_t> frame = Frame([&] {
        TRender2dScope pass;
        layout.Draw(TVec2(0, 0), kHeight, 1.0f, 1.0f, false, nullptr);
    });
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
    // Blending on the device rounds differently from the software path by a step or two.
    EXPECT_EQ(Mismatches(frame, Blended(layout, kWidth, kHeight, kBlue), kWidth, kHeight, 3), 0);
}

// The overlay's text as the renderer hands it over, kept for the expected image.
class TRecordedStatistics : public TStatisticsTextLayout {
public:
    explicit TRecordedStatistics(TString* text) : m_recorded(text) {}
    void SetText(const TString& text) override {
        *m_recorded = text;
        TStatisticsTextLayout::SetText(text);
    }

private:
    TString* m_recorded;
};

TEST_F(TextOnDevice, TheStatisticsOverlayShowsRedTextInABlackBoxAtTheTopLeft) {
    constexpr int32_t kBoxWidth = 300, kBoxHeight = 64;
    TString text;
    int32_t made = 0;
    TRenderer::SetStatisticsTextFactory([&] {
        ++made;
        return std::make_unique<TRecordedStatistics>(&text);
    });

    // Off: nothing but the blue screen.
    for (uint32_t pixel : Frame([] {})) ASSERT_EQ(pixel | 0xFF000000u, kBlue);

    m_renderer->ToggleDebugOverlay();  // Alt+F1
    const std::vector<uint32_t> frame = Frame([] {});
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(text.Find("Tarnwick Version 5.0.2.4<br>"), 0) << text.CStr();

    // The box is the statistics text in red over opaque black, exactly as the layout draws it.
    TStatisticsTextLayout expectedText;
    expectedText.SetText(text);
    TTextLayout& layout = const_cast<TTextLayout&>(expectedText.GetLayout());
    const std::vector<uint32_t> expected = Blended(layout, kBoxWidth, kBoxHeight, kBlack);
    EXPECT_EQ(Mismatches(frame, expected, kBoxWidth, kBoxHeight, 3), 0);
    int32_t red = 0;
    for (uint32_t pixel : expected) {
        EXPECT_EQ(pixel & 0x0000FFFFu, 0u) << "only red on black";
        red += (pixel & 0x00FF0000u) != 0;
    }
    EXPECT_GT(red, 300);
    // Outside the box the screen is untouched.
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            if (x >= kBoxWidth || y >= kBoxHeight) {
                ASSERT_EQ(frame[static_cast<size_t>(y) * kWidth + x] | 0xFF000000u, kBlue) << x << "," << y;
            }
        }
    }

    // The text is made once and kept; toggling again hides the overlay.
    Frame([] {});
    EXPECT_EQ(made, 1);
    m_renderer->ToggleDebugOverlay();
    for (uint32_t pixel : Frame([] {})) ASSERT_EQ(pixel | 0xFF000000u, kBlue);
}

TEST_F(TextOnDevice, InstalledStatisticsTextDrawsTheOverlay) {
    InstallStatisticsText();
    m_renderer->ToggleDebugOverlay();
    const std::vector<uint32_t> frame = Frame([] {});
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
    int32_t red = 0, black = 0;
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 300; ++x) {
            const uint32_t pixel = frame[static_cast<size_t>(y) * kWidth + x] & 0x00FFFFFFu;
            red += pixel != 0 && (pixel & 0x0000FFFFu) == 0;
            black += pixel == 0;
        }
    }
    EXPECT_GT(red, 300);
    EXPECT_GT(black, 300 * 64 / 2);
}

}  // namespace
}  // namespace QN50
