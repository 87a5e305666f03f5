// SPDX-License-Identifier: MIT
// The credits: lines split into columns and full-width lines with coloured headings, padded and doubled;
// on the running game (offscreen video, driven clock) the text stands still for the intro pause and then
// scrolls one pass length per period, wrapping round.
#include <string>
#include <vector>

#include "game/credits_window.h"
#include "tests/game/level_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

TEST(CreditsFormatLine, TrimsBlanksAndMarksHeadings) {
    struct TCase {
        const char* part;
        const char* formatted;
    };
    const TCase cases[] = {
        {"[Producers]", "<font color='ffffffff'>Producers</font>\n"},
        {"  Jane  ", "Jane\n"},
        {"\t  Art", "Art\n"},
        {"", "\n"},
        {" \t ", "\n"},
        {"Sound [and] music", "Sound <font color='ffffffff'>and</font> music\n"},
    };
    for (const TCase& c : cases) EXPECT_EQ(TCredits::FormatLine(c.part, "ffffffff"), c.formatted) << c.part;
}

class CreditsTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
        Write("assets/credits.txt", "[Producers]\nArt|  Jane  \n\n  Code\nA|B|C\n");
    }
};

TCredits* PushCredits(const std::string& keys) {
    auto* modal = new TModalWindow();
    Manager()->PushModal(modal);
    EXPECT_TRUE(Manager()->RunWindowString(
        modal, ("MakeDialog{ CreditsWindow{ name='credits', x=0, y=0, w=1024, h=200, file='credits.txt', "
                "columngap=40, columnwidth=440, " + keys + " } }").c_str()));
    return WindowCast<TCredits>(modal->FindChild("credits", -1));
}

TEST_F(CreditsTest, TheLinesGoToTheirColumnsPaddedByAWindowOfEmptyLinesAndDoubled) {
    static std::string texts[3];
    static int fontSize = 0, zeroSize = 0;
    auto init = [] {
        TCredits* credits = PushCredits("fontsize=20, headercolor={1, 0.5, 0, 1}");
        for (int i = 0; i < 3; ++i) texts[i] = credits->GetText(i);
        fontSize = credits->GetFontSize();
        // A size below 1 would divide by zero: it is taken as 1.
        zeroSize = PushCredits("fontsize=0")->GetFontSize();
    };
    EXPECT_EQ(RunGame(init), 0);
    EXPECT_EQ(fontSize, 20);
    EXPECT_EQ(zeroSize, 1);
    // 200 / 20 = 10 empty lines end each copy.
    const std::string pad(10, '\n');
    const std::string left = "\n\nArt\n\n\nA\n" + pad;
    const std::string right = "\n\nJane\n\n\nB|C\n" + pad;
    const std::string full = "\n<font color='ff7f00ff'>Producers</font>\n\n\nCode\n\n" + pad;
    EXPECT_EQ(texts[0], left + left);
    EXPECT_EQ(texts[1], right + right);
    EXPECT_EQ(texts[2], full + full);
}

TEST_F(CreditsTest, TheTextStandsForTheIntroPauseThenScrollsAPassPerPeriodAndWraps) {
    static std::vector<float> offsets;
    static int passLength = 0;
    auto frames = [](int frame) {
        auto* credits = WindowCast<TCredits>(Find("credits"));
        if (frame == 1) {
            credits = PushCredits("fontsize=20, time=1000, intropause=320");
            passLength = credits->GetPassLength();
            return;
        }
        offsets.push_back(credits->GetLastOffset());
        if (offsets.size() == 120) TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(RunGame(nullptr, frames), 0);
    ASSERT_GT(passLength, 0);
    // The first draw starts the clock: 320 ms (20 frames of 16 ms) stand still.
    for (size_t i = 0; i <= 20; ++i) EXPECT_EQ(offsets[i], 0.0f) << i;
    // Then one pass length every 1000 ms, wrapping round after 1000 / 16 frames.
    int wraps = 0;
    for (size_t i = 21; i < offsets.size(); ++i) {
        const float elapsed = static_cast<float>(((i - 20) * 16) % 1000);
        EXPECT_NEAR(offsets[i], elapsed * passLength / 1000.0f, 0.01f) << i;
        EXPECT_LT(offsets[i], passLength);
        if (offsets[i] < offsets[i - 1]) ++wraps;
    }
    EXPECT_EQ(wraps, 1);
}

}  // namespace
}  // namespace qntest
