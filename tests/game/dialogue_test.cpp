// SPDX-License-Identifier: MIT
// The dialogue window and the reward screen on the running game with the demo's scripts: conversations
// walk their speakers through the string table and end by running their continuation once and taking
// their windows down; the reward screen moves on once, to the closing conversation or, when there is none
// to run, straight to the fade into the next level.
#include "engine/render/texture.h"
#include "engine/ui/widgets/image.h"
#include "engine/ui/widgets/text.h"
#include "game/conversation_window.h"
#include "game/reward_window.h"
#include "tests/game/level_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

struct TContinuationRecord {
    int runs = 0;
    int deleted = 0;
};

// Counts how often it runs and whether it was deleted.
class TCountingContinue : public CConversationWindow::FncContinue {
public:
    explicit TCountingContinue(TContinuationRecord* record) : m_record(record) {}
    ~TCountingContinue() override { ++m_record->deleted; }
    void Run() override { ++m_record->runs; }

private:
    TContinuationRecord* m_record;
};

std::string Line() {
    auto* text = WindowCast<TText>(Find("convTxt"));
    return text ? Str(text->GetLabel()) : "(no convTxt)";
}

std::string Portrait() {
    auto* image = WindowCast<TImage>(Find("convMugShotImg"));
    TTexturePtr texture = image ? image->GetTexture() : nullptr;
    return texture ? Str(texture->GetName()) : "(none)";
}

// The dialogue windows built by the script in a holder modal of their own.
CConversationWindow* MakeDialogue() {
    auto* modal = new TModalWindow();
    Manager()->PushModal(modal);
    EXPECT_TRUE(Manager()->RunWindowString(modal, "ReadFile('scripts/dialogue.lua')"));
    return WindowCast<CConversationWindow>(Find("Dialogue"));
}

class DialogueTest : public LevelHarness {
protected:
    void SetUp() override {
        LevelHarness::SetUp();
        CopyDemoAssets();
        Write("assets/strings.xml", Sheet({{"introc1m1", "Hello."},
                                           {"introc3m2", "Three speaks."},
                                           {"introc1m3", "Goodbye."},
                                           {"otherc1m1", "One first."},
                                           {"otherc3m1", "Three first."},
                                           {"pubc1m1", "The pub closes."},
                                           {"hintHelp", "Use the compass."},
                                           {"completelyStuckHint", "Look closer."}}));
    }
};

TEST_F(DialogueTest, AConversationWalksItsSpeakersAndEndsOnce) {
    EXPECT_EQ(RunGame([] {
                  static TContinuationRecord record;
                  CConversationWindow* dialogue = MakeDialogue();
                  ASSERT_NE(dialogue, nullptr);
                  dialogue->StartConversation("intro", new TCountingContinue(&record));
                  struct TStep {
                      const char* line;
                      int speaker;
                  };
                  // Message 2 is speaker 3's: speakers 1 and 2 have none; message 3 comes round to 1.
                  for (const TStep& step : {TStep{"Hello.", 1}, TStep{"Three speaks.", 3}, TStep{"Goodbye.", 1}}) {
                      EXPECT_EQ(Line(), step.line);
                      EXPECT_EQ(dialogue->GetSpeaker(), step.speaker);
                      EXPECT_NE(Portrait().find("conversation/character" + std::to_string(step.speaker)),
                                std::string::npos)
                          << Portrait();
                      EXPECT_EQ(record.runs, 0);
                      RunLua("conversationAdvance()");
                  }
                  // No speaker has message 4: the continuation runs, the windows leave the screen.
                  EXPECT_EQ(record.runs, 1);
                  EXPECT_EQ(Find("Dialogue"), nullptr);
                  EXPECT_EQ(Find("convBg"), nullptr);
                  // Late clicks, before and after the window is deleted, do nothing.
                  RunLua("conversationAdvance()");
                  dialogue->Advance();
                  EXPECT_EQ(record.runs, 1);
                  Manager()->Update(0.0f);
                  EXPECT_EQ(record.deleted, 1);
                  RunLua("conversationAdvance()");
                  EXPECT_EQ(record.runs, 1);
              }),
              0);
}

TEST_F(DialogueTest, ANewConversationStartsAtTheLastSpeakerAndDropsTheOldContinuation) {
    EXPECT_EQ(RunGame([] {
                  static TContinuationRecord first, second;
                  CConversationWindow* dialogue = MakeDialogue();
                  dialogue->StartConversation("intro", new TCountingContinue(&first));
                  RunLua("conversationAdvance()");
                  EXPECT_EQ(dialogue->GetSpeaker(), 3);
                  dialogue->StartConversation("other", new TCountingContinue(&second));
                  EXPECT_EQ(first.runs, 0);
                  EXPECT_EQ(first.deleted, 1);
                  EXPECT_EQ(Line(), "Three first.");
                  RunLua("conversationAdvance()");
                  EXPECT_EQ(second.runs, 1);

                  // Without a continuation and without any text, a conversation ends at once.
                  CConversationWindow* quiet = MakeDialogue();
                  quiet->StartConversation("silence", nullptr);
                  EXPECT_TRUE(quiet->HasEnded());
                  EXPECT_EQ(Find("Dialogue"), nullptr);
              }),
              0);
}

TEST_F(DialogueTest, HintLinesShowTheHintPortraitAndLeaveTheConversationAsItWas) {
    EXPECT_EQ(RunGame([] {
                  CConversationWindow* dialogue = MakeDialogue();
                  dialogue->ShowHintHelp();
                  EXPECT_EQ(Line(), "Use the compass.");
                  EXPECT_NE(Portrait().find("conversation/character9"), std::string::npos) << Portrait();
                  dialogue->ShowCompletelyStuckHint();
                  EXPECT_EQ(Line(), "Look closer.");
                  EXPECT_EQ(Str(dialogue->GetConversationName()), "dialogue");
                  // The window's own conversation has no texts: the next click takes it down.
                  RunLua("conversationAdvance()");
                  EXPECT_EQ(Find("Dialogue"), nullptr);
              }),
              0);
}

TEST_F(DialogueTest, AConversationWithNowhereToShowItsTextEnds) {
    Write("assets/scripts/dialogue.lua", "MakeDialog{ Dialogue{ name='Dialogue' }, Window{ name='convBg' } }");
    EXPECT_EQ(RunGame([] {
                  static TContinuationRecord record;
                  CConversationWindow* dialogue = MakeDialogue();
                  dialogue->StartConversation("intro", new TCountingContinue(&record));
                  EXPECT_EQ(record.runs, 1);
                  EXPECT_EQ(Find("Dialogue"), nullptr);
                  EXPECT_EQ(Find("convBg"), nullptr);
              }),
              0);
}

// The reward screen of a finished level, as the level's end sets it up.
CRewardWindow* ShowReward(TTestLevel* level, TContinuationRecord* record) {
    Manager()->RunWindowString(Manager()->GetTopModal(), "ReadFile('scripts/congrats.lua')");
    auto* reward = WindowCast<CRewardWindow>(Find("rewardScreen"));
    EXPECT_NE(reward, nullptr);
    if (reward) {
        reward->Setup(new TCountingContinue(record), level->GetConversation(), level->GetNextLevelScript(),
                      level);
    }
    return reward;
}

TEST_F(DialogueTest, AClickOnTheRewardScreenRunsTheClosingConversationOnce) {
    EXPECT_EQ(RunGame([] {
                  static TContinuationRecord record;
                  TTestLevel* level =
                      BuildLevel("levelName='pub', conversation='pub-pre-2', nextLevelScript='find/next.lua'");
                  CRewardWindow* reward = ShowReward(level, &record);
                  ASSERT_NE(reward, nullptr);
                  EXPECT_TRUE(reward->OnMouseDown(vpPoint(10, 10)));
                  EXPECT_FALSE(static_cast<TWindow*>(reward)->HasFlags(TWindow::kVisible));
                  // The conversation's name up to its first "-".
                  auto* dialogue = WindowCast<CConversationWindow>(Find("Dialogue"));
                  ASSERT_NE(dialogue, nullptr);
                  EXPECT_EQ(Str(dialogue->GetConversationName()), "pub");
                  EXPECT_EQ(Line(), "The pub closes.");
                  reward->OnMouseDown(vpPoint(10, 10));
                  EXPECT_EQ(dialogue->GetMessageNumber(), 1);
                  EXPECT_EQ(FadeToNext(), nullptr);

                  // The end of the closing conversation fades to the next level; the reward screen's own
                  // continuation never runs.
                  RunLua("conversationAdvance()");
                  CFade* fade = FadeToNext();
                  ASSERT_NE(fade, nullptr);
                  EXPECT_EQ(Str(fade->GetTarget()), "find/next.lua");
                  EXPECT_EQ(record.runs, 0);
              }),
              0);
}

// A click on the reward screen of a level with that conversation name moves straight on to the fade into
// the next level.
void ExpectMovingOnAtOnce(const std::string& conversation) {
    static TContinuationRecord record;
    TTestLevel* level = BuildLevel("levelName='pub', conversation='" + conversation +
                                   "', nextLevelScript='find/next.lua'");
    CRewardWindow* reward = ShowReward(level, &record);
    ASSERT_NE(reward, nullptr);
    reward->OnMouseDown(vpPoint(10, 10));
    CFade* fade = FadeToNext();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(Str(fade->GetTarget()), "find/next.lua");
}

TEST_F(DialogueTest, ARewardScreenWithNoClosingConversationMovesOnAtOnce) {
    // A conversation name that begins with "-" leaves no closing conversation.
    EXPECT_EQ(RunGame([] { ExpectMovingOnAtOnce("-pre"); }), 0);
}

TEST_F(DialogueTest, ARewardScreenWithNoDialogueWindowMovesOnAtOnce) {
    Write("assets/scripts/dialogue.lua", "");
    EXPECT_EQ(RunGame([] { ExpectMovingOnAtOnce("pub"); }), 0);
}

}  // namespace
}  // namespace qntest
