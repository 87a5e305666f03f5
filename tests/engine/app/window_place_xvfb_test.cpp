// SPDX-License-Identifier: MIT
// The game's window on an X screen larger than the game: made at the first display mode's size, centred
// on the screen, and centred again when a windowed mode of another size follows. Full screen asked of a
// server without a window manager, which leaves the window as it was: the picture is drawn whole into the
// window it kept, and the pointer maps onto it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <iterator>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/ui/input_event.h"
#include "tests/engine/app/engine_harness.h"
#include "tests/shim/gfx/gl/x11_probe.h"

namespace qntest {
namespace {

using namespace QN50;
using shim::gfx::test::TXPlace;

using WindowPlaceTest = EngineHarness;

SDL_Window* GameWindow() {
    return SDL_GetWindowFromID(
        static_cast<uint32_t>(TPlatform::Instance()->GetData()->GetFramework().GetWindow()));
}

TEST_F(WindowPlaceTest, WindowIsCentredOnTheScreenInEveryWindowedMode) {
    Game().openWindow = false;
    struct TMode {
        int32_t width, height;
    };
    // The first mode, one of another size and the first again. (Full screen needs a window manager, which
    // the test's X server has not.)
    const TMode modes[] = {{1024, 768}, {800, 600}, {1024, 768}};
    std::vector<TXPlace> places;
    std::vector<bool> read;
    int step = 0;
    Game().onInit = [&] {
        TPlatform::Instance()->SetDisplayMode(modes[0].width, modes[0].height, false, false, 0);
        return true;
    };
    // Each mode is read back a few frames after it is set, once the server has done what SDL asked.
    Game().onFrame = [&](int frame) {
        if (frame % 10 != 0) return;
        TXPlace place;
        read.push_back(shim::gfx::test::ReadXPlace(GameWindow(), &place));
        places.push_back(place);
        if (++step == static_cast<int>(std::size(modes))) {
            TPlatform::Instance()->PostQuit(0);
            return;
        }
        const TMode& mode = modes[step];
        TPlatform::Instance()->SetDisplayMode(mode.width, mode.height, false, false, 0);
    };
    EXPECT_EQ(Run(""), 0);
    ASSERT_EQ(places.size(), std::size(modes));
    for (size_t i = 0; i < places.size(); ++i) {
        ASSERT_TRUE(read[i]) << "mode " << i;
        const TXPlace& place = places[i];
        const TMode& mode = modes[i];
        // The screen is larger than the game (the test's X server is 1600 x 900).
        ASSERT_GT(place.screenWidth, 1024u);
        ASSERT_GT(place.screenHeight, 768u);
        EXPECT_EQ(place.width, static_cast<uint32_t>(mode.width)) << "mode " << i;
        EXPECT_EQ(place.height, static_cast<uint32_t>(mode.height)) << "mode " << i;
        EXPECT_EQ(place.x, (static_cast<int32_t>(place.screenWidth) - mode.width) / 2) << "mode " << i;
        EXPECT_EQ(place.y, (static_cast<int32_t>(place.screenHeight) - mode.height) / 2) << "mode " << i;
    }
}

TEST_F(WindowPlaceTest, FullScreenThatNothingGrantsShowsTheWholeLetterboxInTheWindowKept) {
    Game().openWindow = false;
    Game().onInit = [] {
        TPlatform::Instance()->SetDisplayMode(1024, 768, false, true, 0);
        return true;
    };
    // The whole drawing red; the back buffer's bars stay black.
    Game().onDraw = [] {
        TRenderer* renderer = TRenderer::Get();
        renderer->SetViewport(TRect(0, 0, 1024, 768));
        renderer->FillRect(TRect(0, 0, 1024, 768), TColor(1, 0, 0, 1), nullptr);
    };
    TXPlace place;
    bool placeRead = false, imageRead = false, warped = false;
    std::vector<uint32_t> image;
    uint32_t width = 0, height = 0;
    Game().onFrame = [&](int frame) {
        // Full screen, letterboxed on the 1600 x 900 screen: a back buffer of 1365 x 768, the drawing
        // centred in it.
        if (frame == 5) TPlatform::Instance()->SetFullscreen(true);
        if (frame == 15) {
            placeRead = shim::gfx::test::ReadXPlace(GameWindow(), &place);
            imageRead = shim::gfx::test::ReadXImage(GameWindow(), &image, &width, &height);
            // The drawing's bottom right corner, as the window shows it.
            warped = shim::gfx::test::WarpXPointer(GameWindow(), 893, 670);
        }
        if (frame == 25) TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(Run(""), 0);
    ASSERT_TRUE(placeRead && imageRead && warped);
    // Nothing granted full screen: the window is as it was made.
    ASSERT_EQ(place.width, 1024u);
    ASSERT_EQ(place.height, 768u);
    ASSERT_EQ(width, 1024u);
    ASSERT_EQ(height, 768u);
    // The back buffer scaled by 0.75 to the window's width, bars above and below: the drawing covers
    // (128, 96) to (895, 671), black around it.
    const auto at = [&](uint32_t x, uint32_t y) { return image[static_cast<size_t>(y) * width + x]; };
    struct TSpot {
        uint32_t x, y, color;
    };
    const uint32_t red = 0xFF0000, black = 0;
    const TSpot spots[] = {{512, 384, red},   {132, 100, red},   {890, 100, red},   {132, 666, red},
                           {890, 666, red},   {512, 90, black},  {512, 677, black}, {122, 384, black},
                           {901, 384, black}, {1020, 764, black}};
    for (const TSpot& spot : spots)
        EXPECT_EQ(at(spot.x, spot.y), spot.color) << spot.x << "," << spot.y;
    // The pointer at the drawing's bottom right corner is there in drawing units.
    const std::vector<TPlatformEvent> moves = EventsOf(kEventMouseMove);
    ASSERT_FALSE(moves.empty());
    EXPECT_NEAR(moves.back().x, 1022, 2);
    EXPECT_NEAR(moves.back().y, 766, 2);
}

}  // namespace
}  // namespace qntest
