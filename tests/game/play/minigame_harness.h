// SPDX-License-Identifier: MIT
#pragma once

// The minigames played as a person plays them: the game started in the test process with the demo's
// content on a driven clock (16 ms a frame), a demo level script run as the fade runs it, and input that
// goes through the engine's event path only (SDL mouse events). Each test lists its moves; the run waits
// for the level to be under way, makes the moves a given number of frames apart, then waits for the
// reward screen and saves a screenshot of it.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/texture.h"
#include "tests/engine/ui/golden_image.h"
#include "game/vp/values.h"
#include "tests/game/level_test_support.h"

namespace qntest {

// One move: run `act` `afterFrames` frames after the previous move (the first: after the level began). With
// `again`, the move is made over and over, `afterFrames` apart, for as long as `again` answers true just
// before it (a move whose `again` is false at once is never made).
struct TMove {
    int afterFrames;
    std::function<void()> act;
    std::function<bool()> again = nullptr;
};

// The moves of `more` made after those of `moves`.
inline void Append(std::vector<TMove>& moves, std::vector<TMove> more) {
    for (TMove& move : more) moves.push_back(std::move(move));
}

// One level played, a frame at a time: the run waits for the level to be under way, makes the moves, waits
// for the reward screen and writes its screenshot to <build>/screenshots/<shot>.png. Following the fade,
// it then clicks the reward screen away and is over when the fade towards the next level script is. A
// conversation on screen (the level's opening and closing ones, a hint line) is read a line at a time: a
// click on its strip every kTalkFrames frames.
class TLevelRun {
public:
    static constexpr int kTalkFrames = 20;

    TLevelRun(std::vector<TMove> moves, std::string shot, bool followFade);
    // Steps the run at this frame; true once it is over.
    bool Frame(int frame);
    // Set before the first frame: while the opening conversation's first line is on screen, `watcher` runs
    // at every frame (before any click on the conversation) until it answers true.
    void WatchOpening(std::function<bool(int frame)> watcher) { m_openingWatcher = std::move(watcher); }
    // The lines of the conversations read, in order.
    const std::vector<std::string>& LinesRead() const { return m_lines; }

    bool AllMovesMade() const { return m_next == m_moves.size(); }
    bool Saved() const { return m_saved; }
    // The script the followed fade went to ("" until one came).
    const std::string& FadeTarget() const { return m_fadeTarget; }
    // How well the reward screen's words (its title and the level's score) stood out on their ground in
    // its screenshot: the lower of their contrast ratios (1 to 21; 0 when a word was not drawn).
    double RewardContrast() const { return m_rewardContrast; }

private:
    std::vector<TMove> m_moves;
    std::string m_shot;
    bool m_followFade;
    size_t m_next = 0;
    int m_lastMoveFrame = -1;
    int m_captureFrame = -1;
    QN50::TTexturePtr m_capture;
    bool m_saved = false;
    double m_rewardContrast = 0.0;
    bool m_rewardClicked = false;
    std::string m_fadeTarget;
    std::function<bool(int)> m_openingWatcher;
    std::vector<std::string> m_lines;
};

class MinigameHarness : public LevelHarness {
protected:
    void SetUp() override;

    // Plays the level script with a fixed random seed; true when the reward screen came up after the last
    // move and a screenshot of it was written to <build>/screenshots/<shot>.png.
    bool Play(const std::string& script, uint32_t seed, std::vector<TMove> moves, const std::string& shot);

    // Set before Play. `BeforeLevel` runs once the player exists, before the level script; `FollowFade`
    // makes Play go on past the reward screen's screenshot: a click on the screen starts the fade towards
    // the next level script, and the run ends when that fade is over.
    static void BeforeLevel(std::function<void()> act);
    static void FollowFade();
    // The script the last followed fade went to ("" when none came).
    static std::string FadeTarget();
};

// Mouse input as SDL events, delivered at the next frame.
void Press(int x, int y);
void Release(int x, int y);
inline void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
}
void MoveTo(int x, int y);
void RightClick(int x, int y);
// Press at the start, move in steps to the end, release there.
void Drag(int fromX, int fromY, int toX, int toY);
// A level's clock runs and no fade is on: its opening is over and it is the player's turn.
bool LevelUnderWay();
// A conversation's strip is on screen; the line it shows.
bool ConversationShown();
// While a conversation is on screen: a click on its strip every TLevelRun::kTalkFrames frames, and true.
bool ReadConversation(int frame);
std::string ConversationLine();
// The portrait the conversation shows ("conversation/character3"), "" for none.
std::string ConversationPortrait();
// The contrast ratio (1 to 21, as for legible text) between the text window's colour and the median of
// the other pixels in its rectangle on the frame; 0 when no window of that name is there or it drew
// (next to) no pixel of its colour.
double TextContrast(const TestImage& frame, const char* window);
// Whether red, green or blue of the two 0xRRGGBB pixels differ by more than `levels`.
bool ColoursDiffer(uint32_t a, uint32_t b, int levels);
// The mean of red, green and blue over the rectangle of the frame (0 to 255); -1 when the frame is empty.
double Brightness(const TestImage& frame, const QN50::TRect& rect);
// Reads back the frame that ends next; its pixels (0xRRGGBB) can be read two frames later.
void CaptureNextFrame();
uint32_t CapturedPixel(int x, int y);
// The frame read back by CaptureNextFrame (two frames on), 0xFFRRGGBB pixels.
TestImage CapturedFrame();
// How many pixels of the picture (a PNG under the demo's assets, e.g. "conversation/character1.png") show
// on the captured frame with its top left corner at (x, y), each channel within 8: 0 to 1.
double PictureShownAt(const std::string& picture, int x, int y);
// A PNG under the demo's assets (empty, with a failure, when it cannot be read).
TestImage DemoPicture(const std::string& picture);
// Alt+Enter, as a key event: the game goes full screen, or back to its window, and the device is reset.
void ToggleFullScreen();
// Writes the frame read back by CaptureNextFrame (two frames on) to <build>/screenshots/<shot>.png.
bool SaveCapturedFrame(const std::string& shot);
// The driven time in milliseconds.
uint32_t Time();

// The first window of that name under the screen as a T, or null.
template <class T>
T* FindAs(const char* name) {
    return QN50::WindowCast<T>(Find(name));
}

}  // namespace qntest
