// SPDX-License-Identifier: MIT
// The game's window on an X screen larger than the game: made at the first display mode's size, centred
// on the screen, and centred again when a windowed mode of another size follows.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <iterator>
#include <vector>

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

}  // namespace
}  // namespace qntest
