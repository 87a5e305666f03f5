// SPDX-License-Identifier: MIT
// Filtered shapes: the picture filters on 8 x 8 pictures, and the shape that scales, turns, windows, masks
// and filters its picture.
#include "player/elements/bitmap_filters.h"
#include "player/elements/screen.h"
#include "player/elements/shape.h"
#include "player/script/random.h"

#include "tests/player/elements/element_fixture.h"

#include <cmath>
#include <numbers>

namespace zp::test {
namespace {

using F = TZPFilterType;
using shim::canvas::TCanvasCall;

// At 8 pixels a side a coordinate times 16 is at most 112 and fits a colour byte, and 64 pixels
// let alphas up to i * 4 = 252 differ for each pixel.
constexpr int kSide = 8;

// Each pixel names its place: red the column x 16, green the row x 16, blue 200, alpha varying.
std::vector<uint32_t> Coordinates() {
    std::vector<uint32_t> p(kSide * kSide);
    // The alpha 30 * (x + y) reaches 420 in the last corner. The shift by 24 drops the bits above
    // the byte, leaving 164 there, so the overflow never spills into the colours.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            p[size_t(y * kSide + x)] = uint32_t(30 * (x + y)) << 24 | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 200;
    return p;
}
// Undoes the x * 16 of the red byte. It gives a true source column only after filters that move
// pixels; one that blends them leaves a red between two multiples of 16. It also serves
// 16-pixel-wide pictures, as 15 * 16 = 240 still fits.
int ColumnOf(uint32_t p) {
    return int(p >> 16 & 0xFF) / 16;
}
int RowOf(uint32_t p) {
    return int(p >> 8 & 0xFF) / 16;
}

// Takes the pixels by value, so a caller's source stays intact for comparison. The filter must
// report success here: cases where it refuses to run call ApplyFilter directly.
std::vector<uint32_t> Filtered(F filter, std::vector<uint32_t> p, double p1 = 0, double p2 = 0, double p3 = 0,
                               uint32_t seed = 1) {
    // A new generator for each call makes the noise depend on the seed alone, not on the filters
    // run before.
    TRandom random(seed);
    // EXPECT rather than ASSERT, because a fatal gtest check can only stand in a function
    // returning void.
    EXPECT_TRUE(ApplyFilter(filter, TPixelView{p.data(), kSide, kSide}, p1, p2, p3, random));
    return p;
}

uint32_t At(const std::vector<uint32_t>& p, int x, int y) {
    return p[size_t(y * kSide + x)];
}

// The table holds what each filter makes of 0x806040. Grayscale weighs the channels: 0.299 * 128 +
// 0.587 * 96 + 0.114 * 64 is about 102, or 0x66. Gamma 2 on red gives 255 * sqrt(128 / 255), about
// 181, or 0xB5. Contrast keeps 0x80 at any setting, and -100 pulls the blue 0x40 up to it.
TEST(BitmapFilters, EveryFilterKeepsTheAlphaAndAUniformPictureStaysUniformWhereItShould) {
    struct Case {
        F filter;
        double p1, p2, p3;
        uint32_t uniformBecomes;  // the RGB a picture of 0x806040 takes
    } cases[] = {
        {F::flNone, 0, 0, 0, 0x806040},        {F::flWave, 3, 4, 0, 0x806040},
        {F::flSharpen, 8, 0, 0, 0x806040},     {F::flSoft, 0, 0, 0, 0x806040},
        {F::flShift, 3, 5, 0, 0x806040},       {F::flMosaic, 3, 3, 0, 0x806040},
        {F::flSharpenMore, 8, 0, 0, 0x806040}, {F::flSplitBlur, 2, 0, 0, 0x806040},
        {F::flBlurEdges, 2, 0, 0, 0x806040},   {F::flBleedEdges, 2, 0, 0, 0x806040},
        {F::flGrayscale, 0, 0, 0, 0x666666},   {F::flAddNoise, 0, 1, 0, 0x806040},
        {F::flContrast, 100, 0, -100, 0x806080}, {F::flGamma, 2, 1, 0, 0xB56040},
        {F::flSquareWave, 3, 4, 0, 0x806040},  {F::flLens, 1.5, 0, 0, 0x806040},
        {F::flElBlur, 4, 0, 0, 0x806040},      {static_cast<F>(40), 1, 1, 1, 0x806040},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> uniform(kSide * kSide);
        // Uniform in colour only: each pixel has its own alpha, so a filter that moved or blended
        // alpha along with the colours would be caught.
        for (size_t i = 0; i < uniform.size(); ++i) uniform[i] = uint32_t(i * 4) << 24 | 0x806040;
        const auto out = Filtered(c.filter, uniform, c.p1, c.p2, c.p3);
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i] >> 24, i * 4) << "filter " << int(c.filter) << " pixel " << i;
            ASSERT_EQ(out[i] & 0xFFFFFF, c.uniformBecomes) << "filter " << int(c.filter) << " pixel " << i;
        }
    }
}

TEST(BitmapFilters, ShiftAndWavesMoveWholeRowsAroundTheEdges) {
    const auto source = Coordinates();
    // The -1.4 is rounded to -1, so the output row y shows the source row y + 1, and the last row
    // shows row 0.
    auto out = Filtered(F::flShift, source, 2, -1.4);  // two columns right, one row up
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Adding kSide before the modulo keeps the operand from going negative, where % would
            // give a negative column: x = 0 gives 6.
            EXPECT_EQ(ColumnOf(At(out, x, y)), (x + kSide - 2) % kSide);
            EXPECT_EQ(RowOf(At(out, x, y)), (y + 1) % kSide);
        }
    }
    // A wave of amplitude 2 and length 8 rows, starting at its crest: row 0 reads 2 columns to the left, row 2
    // none, row 4 two to the right. The square wave holds its amplitude for half the length.
    out = Filtered(F::flWave, source, 2, 8, 90);
    // The phase is in degrees: row 0 has sin 90 = 1 and moves right by 2, so column 3 shows column
    // 3 - 2 = 1. Row 2 has sin 180 = 0, and row 4 has sin 270 = -1 and shows column 5.
    EXPECT_EQ(ColumnOf(At(out, 3, 0)), 1);
    EXPECT_EQ(ColumnOf(At(out, 3, 2)), 3);
    EXPECT_EQ(ColumnOf(At(out, 3, 4)), 5);
    EXPECT_EQ(ColumnOf(At(out, 0, 0)), 6);  // wrapped round
    out = Filtered(F::flSquareWave, source, 2, 8, 0);
    // Rows 1 and 3 lie in the first half of the 8-row length and share the full shift, where a
    // sine would differ between them; row 5 lies in the second half and moves the other way.
    EXPECT_EQ(ColumnOf(At(out, 3, 1)), 1);
    EXPECT_EQ(ColumnOf(At(out, 3, 3)), 1);
    EXPECT_EQ(ColumnOf(At(out, 3, 5)), 5);
    // A wave without a length cannot run: nothing changes.
    auto copy = source;
    TRandom random(1);
    EXPECT_FALSE(ApplyFilter(F::flWave, TPixelView{copy.data(), kSide, kSide}, 2, 0, 0, random));
    EXPECT_EQ(copy, source);
    // An empty view is refused as well, here by a width of 0 with the pixel pointer still valid.
    EXPECT_FALSE(ApplyFilter(F::flSoft, TPixelView{copy.data(), 0, kSide}, 0, 0, 0, random));
}

TEST(BitmapFilters, TheLensMagnifiesInsideItsEllipseAndIsTheIdentityAtIndexOne) {
    const auto source = Coordinates();
    EXPECT_EQ(Filtered(F::flLens, source, 1), source);
    EXPECT_EQ(Filtered(F::flLens, source, 0.5), source);  // below 1 counts as 1
    const auto out = Filtered(F::flLens, source, 1.5);
    int moved = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Offsets of the pixel's centre from the picture's centre, with y pointing up: pixel 0
            // gives dx = -3.5 and dy = 3.5.
            const double dx = x - 4 + 0.5, dy = -(y - 4) - 0.5;
            const uint32_t p = At(out, x, y);
            // The radius is 4. Pixel (0, 0) has 16 - 12.25 = 3.75 <= 12.25 and lies outside, while
            // (1, 1) has 16 - 6.25 = 9.75 > 6.25 and lies inside.
            if (16 - dx * dx <= dy * dy) {  // outside the circle: untouched
                EXPECT_EQ(p, At(source, x, y)) << x << "," << y;
                continue;
            }
            // Inside: a point no farther from the centre on either axis.
            EXPECT_LE(std::abs(ColumnOf(p) + 0.5 - 4), std::abs(x + 0.5 - 4)) << x << "," << y;
            EXPECT_LE(std::abs(RowOf(p) + 0.5 - 4), std::abs(y + 0.5 - 4)) << x << "," << y;
            // The two checks above also hold for an unchanged pixel, so the count is needed to
            // prove that the lens moved something.
            moved += ColumnOf(p) != x || RowOf(p) != y;
        }
    }
    EXPECT_GT(moved, 0);
    EXPECT_EQ(At(out, 0, 0), At(source, 0, 0));
}

TEST(BitmapFilters, ColourFiltersFollowTheirFormulas) {
    struct Case {
        F filter;
        double p1, p2, p3;
        uint32_t in, out;
    } cases[] = {
        {F::flGrayscale, 0, 0, 0, 0xFF0000, 0x4C4C4C},
        {F::flGrayscale, 0, 0, 0, 0xFFFFFF, 0xFFFFFF},
        {F::flContrast, -100, -100, -100, 0x10F080, 0x808080},
        {F::flContrast, 100, 100, 100, 0x6090FF, 0x40A0FF},
        {F::flContrast, 0.4, 0.4, 0.4, 0x6090FF, 0x6090FF},  // parameters are rounded
        {F::flGamma, 2, 2, 2, 0x4040FF, 0x8080FF},
        {F::flGamma, 0, -3, 1, 0x405060, 0x405060},  // no gamma of 0 or less
    };
    // Contrast scales the distance from 128 by 1 + p / 100, one parameter per channel. At 100,
    // 0x60 becomes 128 - 2 * 32 = 64, 0x90 becomes 128 + 2 * 16 = 160, and 0xFF would be 382 and
    // stops at 255. A gamma of 0 or less leaves its channel alone.
    for (const Case& c : cases) {
        const auto out = Filtered(c.filter, std::vector<uint32_t>(kSide * kSide, 0x7F000000u | c.in), c.p1, c.p2, c.p3);
        EXPECT_EQ(out[9], 0x7F000000u | c.out) << int(c.filter) << " " << std::hex << c.in;
    }
}

TEST(BitmapFilters, SharpenSoftenAndBlursSpreadOrGatherASpot) {
    // A grey picture with one brighter pixel at (3, 3): how far the spot reaches in the output
    // shows which neighbours a filter reads.
    std::vector<uint32_t> spot(kSide * kSide, 0xFF404040);
    spot[size_t(3 * kSide + 3)] = 0xFFC0C0C0;
    auto grey = [](uint32_t p) { return int(p & 0xFF); };
    auto out = Filtered(F::flSharpen, spot, 4);
    EXPECT_GT(grey(At(out, 3, 3)), 0xC0);
    EXPECT_LT(grey(At(out, 4, 3)), 0x40);
    EXPECT_EQ(grey(At(out, 4, 4)), 0x40);  // diagonal neighbours only for the strong sharpen
    out = Filtered(F::flSharpenMore, spot, 4);
    EXPECT_LT(grey(At(out, 4, 4)), 0x40);
    out = Filtered(F::flSoft, spot);
    // The mean of a 3 x 3 block, with half the divisor added to round: (512 + 192 + 4) / 9 = 78.
    // Pixel (4, 4) has the spot in its block and gets the same value; (5, 5) does not.
    EXPECT_EQ(grey(At(out, 3, 3)), (8 * 0x40 + 0xC0 + 4) / 9);
    EXPECT_EQ(grey(At(out, 4, 4)), (8 * 0x40 + 0xC0 + 4) / 9);
    EXPECT_EQ(grey(At(out, 5, 5)), 0x40);
    out = Filtered(F::flSplitBlur, spot, 2);
    // The split blur averages the four pixels 2 away along the axes and leaves out the pixel
    // itself, so the spot vanishes from its own place and shows up 2 pixels off as (192 + 192 + 2)
    // / 4 = 96.
    EXPECT_EQ(grey(At(out, 3, 3)), 0x40);
    EXPECT_EQ(grey(At(out, 5, 3)), (3 * 0x40 + 0xC0 + 2) / 4);
    EXPECT_EQ(grey(At(out, 3, 1)), (3 * 0x40 + 0xC0 + 2) / 4);
    // Mosaic: every 4 x 4 block its mean.
    out = Filtered(F::flMosaic, spot, 4, 4);
    EXPECT_EQ(grey(At(out, 0, 0)), (15 * 0x40 + 0xC0 + 8) / 16);
    EXPECT_EQ(grey(At(out, 3, 0)), grey(At(out, 0, 3)));
    EXPECT_EQ(grey(At(out, 4, 4)), 0x40);
}

TEST(BitmapFilters, EdgeFiltersChangeOnlyTheFrame) {
    const auto source = Coordinates();
    auto out = Filtered(F::flBleedEdges, source, 2);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // With a frame of 2, columns 0 and 1 repeat column 2, and columns 6 and 7 repeat
            // column 5. Corners take the nearest inner pixel on both axes.
            EXPECT_EQ(ColumnOf(At(out, x, y)), std::clamp(x, 2, 5));
            EXPECT_EQ(RowOf(At(out, x, y)), std::clamp(y, 2, 5));
        }
    }
    out = Filtered(F::flBlurEdges, source, 1);
    EXPECT_EQ(At(out, 3, 3), At(source, 3, 3));
    EXPECT_NE(At(out, 0, 3), At(source, 0, 3));
}

TEST(BitmapFilters, NoiseStaysWithinItsAmountAndRepeatsWithItsSeed) {
    const std::vector<uint32_t> source(kSide * kSide, 0xFF808080);
    EXPECT_EQ(Filtered(F::flAddNoise, source, 0, 0, 0, 7), source);
    // The first parameter is the largest change per channel; a second parameter of 1 gives the
    // three channels of a pixel the same change.
    const auto mono = Filtered(F::flAddNoise, source, 10, 1, 0, 7);
    EXPECT_EQ(mono, Filtered(F::flAddNoise, source, 10, 1, 0, 7));
    int changed = 0;
    for (uint32_t p : mono) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        EXPECT_LE(std::abs(r - 0x80), 10);
        // Counted over the whole picture, because a single pixel may draw a change of 0.
        changed += r != 0x80;
    }
    EXPECT_GT(changed, 0);
    const auto colour = Filtered(F::flAddNoise, source, 10, 0, 0, 7);
    int mixed = 0;
    // Red apart from blue shows that the channels draw separately; one such pixel is enough, since
    // two draws may agree.
    for (uint32_t p : colour) mixed += (p >> 16 & 0xFF) != (p & 0xFF);
    EXPECT_GT(mixed, 0);
}

class ShapeEffTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        screen = Make<TZPScreen>(doc, "Main", 1);
    }
    // The key is the number by which another shape's obPicture or obMask refers to this one, so it
    // must differ from the other keys of the test.
    TZPShape* Masked(const char* id, int32_t key, int size) {
        auto* s = Make<TZPShape>(screen, id, key);
        Set(s, "SizeX", TValue::Integer(size));
        Set(s, "SizeY", TValue::Integer(size));
        Set(s, "Masked", TValue::Boolean(true));
        return s;
    }
    TZPShapeEff* Eff(int32_t key) {
        auto* e = Make<TZPShapeEff>(screen, "Eff", key);
        Set(e, "SizeX", TValue::Integer(kSide));
        Set(e, "SizeY", TValue::Integer(kSide));
        Set(e, "Masked", TValue::Boolean(true));
        return e;
    }
    // Made once, then given pixels as if its children had drawn them.
    void Fill(TZPShape* shape, const std::vector<uint32_t>& pixels) {
        // The target has to exist before pixels can be written to it. A failed ASSERT leaves only
        // this helper, and the calling test runs on.
        shape->RenderToTarget();
        ASSERT_TRUE(shape->Target());
        ASSERT_TRUE(canvas.WritePixels(*shape->Target(), pixels.data(), pixels.size()));
    }
    // Reads the texture that the filters work on, which is separate from the target that Fill
    // writes.
    std::vector<uint32_t> PictureOf(const TZPShape* shape) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(canvas.ReadPixels(shape->PictureTexture().get(), pixels));
        return pixels;
    }
    TZPScreen* screen = nullptr;
};

TEST_F(ShapeEffTest, ThePictureIsScaledFromItsCornerTurnedAboutItsCentreAndHitOnTheScaledRectangle) {
    TZPShapeEff* e = Eff(2);
    e->SetX(100);
    e->SetY(50);
    Set(e, "Scale", TValue::Float(2));
    // The 8 x 8 shape at scale 2 spans 100 to 116 and 50 to 66, and the far corner itself still
    // counts as a hit.
    EXPECT_EQ(e->HitTest(0, 116, 66, 0, 0), e);
    EXPECT_EQ(e->HitTest(0, 117, 60, 0, 0), nullptr);
    Set(e, "Angle", TValue::Float(90));
    EXPECT_EQ(e->HitTest(0, 116, 66, 0, 0), e);

    e->RenderToTarget();
    // Drops the calls made while rendering to the target, so that only those of Render are
    // counted.
    canvas.ClearCalls();
    e->Render(0, 0xFFFFFFFF, 10, 0);
    auto maps = canvas.CallsOf(TCanvasCall::EKind::TexMap);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].texture, e->Target().get());  // no mask bound: the target itself
    // The centre is the position plus the offset given to Render plus half the scaled size: 100 +
    // 10 + 8 = 118 and 50 + 0 + 8 = 58.
    const auto expected = shim::canvas::RotatedQuad(118, 58, 16, 16, float(std::numbers::pi / 2));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(maps[0].quad.p[i].x, expected.p[i].x, 1e-3);
        EXPECT_NEAR(maps[0].quad.p[i].y, expected.p[i].y, 1e-3);
    }
    EXPECT_EQ(maps[0].colors, shim::canvas::Color4(0xFFFFFFFF));

    // flElBlur with Par1 4: a second, half-transparent copy 4 pixels right and down; with Par1 0 one copy.
    Set(e, "Filter", TValue::Integer(int(F::flElBlur)));
    // Render reads the filter and Par1 itself, so the new values show without another
    // RenderToTarget.
    Set(e, "Par1", TValue::Float(4));
    canvas.ClearCalls();
    e->Render(0, 0xFFFFFFFF, 10, 0);
    maps = canvas.CallsOf(TCanvasCall::EKind::TexMap);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_NEAR(maps[1].quad.p[0].x, maps[0].quad.p[0].x + 4, 1e-3);
    EXPECT_NEAR(maps[1].quad.p[0].y, maps[0].quad.p[0].y + 4, 1e-3);
    EXPECT_EQ(maps[1].colors, shim::canvas::Color4(0x80FFFFFF));
    EXPECT_EQ(maps[1].drawFx, 1284u);
    Set(e, "Par1", TValue::Float(0));
    canvas.ClearCalls();
    e->Render(0, 0xFFFFFFFF, 10, 0);
    EXPECT_EQ(canvas.CallsOf(TCanvasCall::EKind::TexMap).size(), 1u);
}

TEST_F(ShapeEffTest, AWindowOntoThePictureShapeTakesTheMaskAlphaAndTheFilter) {
    TZPShape* picture = Masked("Picture", 10, 16);
    TZPShape* mask = Masked("Mask", 11, kSide);
    std::vector<uint32_t> big(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) big[size_t(y * 16 + x)] = 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8;
    Fill(picture, big);
    std::vector<uint32_t> alpha(kSide * kSide);
    // The alpha counts the pixels, and the colour is one that the picture shape lacks, so any mask
    // colour leaking into the result would show.
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint32_t(i) << 24 | 0x123456;
    Fill(mask, alpha);

    TZPShapeEff* e = Eff(12);
    Set(e, "obPicture", TValue::Integer(10));
    Set(e, "obMask", TValue::Integer(11));
    // The window covers columns 5 to 12 and rows 2 to 9, well inside the 16 x 16 picture.
    Set(e, "PictX", TValue::Integer(5));
    Set(e, "PictY", TValue::Integer(2));
    Set(e, "Filter", TValue::Integer(int(F::flShift)));
    Set(e, "Par1", TValue::Float(1));
    e->RenderToTarget();
    auto out = PictureOf(e);
    ASSERT_EQ(out.size(), size_t(kSide * kSide));
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The window is cut out before the filter runs, so the shift wraps within it: x = 0
            // shows column 5 + 7 = 12, not the neighbouring column 4.
            const uint32_t p = out[size_t(y * kSide + x)];
            EXPECT_EQ(p >> 24, uint32_t(y * kSide + x));                 // the mask's alpha
            EXPECT_EQ(ColumnOf(p), 5 + (x + kSide - 1) % kSide) << x;  // the window, shifted by one
            EXPECT_EQ(RowOf(p), 2 + y);
        }
    }
    // Filters accumulate on the picture until the next render; values past the last filter change nothing.
    e->AddFilter(int(F::flGrayscale), 0, 0, 0);
    const auto grey = PictureOf(e);
    // Pixel 9 is (1, 1), which had green 48 and blue 0 before, so equal channels can only come
    // from the grayscale.
    EXPECT_EQ(grey[9] & 0xFF, grey[9] >> 8 & 0xFF);
    EXPECT_EQ(grey[9] >> 24, 9u);
    e->AddFilter(16, 5, 5, 5);
    e->AddFilter(99, 5, 5, 5);
    EXPECT_EQ(PictureOf(e), grey);
    // Rendering again copies the window afresh and applies only the Filter property, which
    // discards the added grayscale.
    e->RenderToTarget();
    EXPECT_EQ(PictureOf(e), out);

    // A window reaching outside the picture shape leaves the picture as it was.
    Set(e, "PictX", TValue::Integer(9));
    // The window now needs columns 9 to 16, one past the last. Greying the picture first makes it
    // differ from a fresh copy, so finding it still grey shows that neither the copy nor the shift
    // ran.
    e->AddFilter(int(F::flGrayscale), 0, 0, 0);
    e->RenderToTarget();
    EXPECT_EQ(PictureOf(e), grey);
}

TEST_F(ShapeEffTest, WithoutAMaskThePictureShapeIsDrawnIntoTheTargetAndNothingIsFiltered) {
    TZPShape* picture = Masked("Picture", 10, 16);
    Fill(picture, std::vector<uint32_t>(16 * 16, 0xFF00FF00));
    TZPShapeEff* e = Eff(12);
    Set(e, "obPicture", TValue::Integer(10));
    Set(e, "PictX", TValue::Integer(3));
    Set(e, "PictY", TValue::Integer(4));
    Set(e, "Filter", TValue::Integer(int(F::flGrayscale)));
    canvas.ClearCalls();
    e->RenderToTarget();
    const auto maps = canvas.CallsOf(TCanvasCall::EKind::TexMap);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].texture, picture->Target().get());
    EXPECT_EQ(maps[0].target, e->Target().get());
    // Pixel (3, 4) of the picture shape has to land on the target's corner, so the whole shape is
    // drawn at the negated window position.
    EXPECT_EQ(maps[0].quad, shim::canvas::RectQuad(-3, -4, 16, 16));
    EXPECT_EQ(maps[0].drawFx, 1u);
    EXPECT_EQ(PictureOf(e), std::vector<uint32_t>(kSide * kSide, 0));  // still the empty picture
    // AddFilter needs a mask too.
    canvas.WritePixels(*e->PictureTexture(), std::vector<uint32_t>(kSide * kSide, 0xFFFF0000).data(), kSide * kSide);
    e->AddFilter(int(F::flGrayscale), 0, 0, 0);
    EXPECT_EQ(PictureOf(e)[0], 0xFFFF0000u);
}

}  // namespace
}  // namespace zp::test
