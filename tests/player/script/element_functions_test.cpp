// SPDX-License-Identifier: MIT
// The built-ins that drive elements and screens, against the recording host: which operations of the player
// each one reaches, in which order, and that unsuitable arguments reach none.
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>

namespace zp::test {
namespace {

class ElementFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        TFakeElement* screen = runner.host.Find("SCREEN1");
        runner.host.Add("LIST", "TZPImList", screen);
        runner.host.Add("ANIM", "TZPAnim", screen);
        runner.host.Add("EFF", "TZPEffect", screen);
        runner.host.Add("SHAPE", "TZPShape", screen);
        runner.host.Add("FSHAPE", "TZPShapeEff", screen);
    }

    // Runs the source as an event script of SCREEN1 (its children are reachable by name).
    std::string Run(const std::string& source) { return runner.RunTraced("SCREEN1", source); }

    TScriptRunner runner;
};

TEST_F(ElementFunctions, EachReachesItsOperation) {
    const struct {
        const char* source;
        const char* trace;
    } cases[] = {
        {"Show(OBJ1); Update(OBJ1); Process(OBJ1); MsDown(OBJ1); MsUp(OBJ1); MsMove(OBJ1)",
         "Show OBJ1\nUpdate OBJ1\nProcess OBJ1\nMouseDown OBJ1\nMouseUp OBJ1\nMouseMove OBJ1\n"},
        {"Init(OBJ2); InitValues(OBJ2); ToFront(SHAPE)",
         "InitPr OBJ2\nRestoreInitialAll OBJ2\nToFront SHAPE\n"},
        // Further arguments are ignored.
        {"Show(OBJ1, 5, 'x')", "Show OBJ1\n"},
        {"ListAdd(LIST, OBJ1)", "ListAdd LIST OBJ1\n"},
        {"ListDel(LIST, 'OBJ1'); ListDel(LIST, OBJ1)",
         "ListRemoveById LIST 'OBJ1'\nListRemoveElement LIST OBJ1\n"},
        {"AnimStart(ANIM); AnimStart(EFF)", "AnimStart ANIM\nEffectStart EFF\n"},
        // An animation is not stopped by AnimStop, nor broken.
        {"AnimStop(ANIM); AnimStop(EFF); AnimBreak(ANIM); AnimBreak(EFF)",
         "EffectStop EFF\nEffectBreak EFF\n"},
        {"AnimPlay(ANIM); AnimPlay(EFF)", "AnimPlay ANIM\n"},
        // Render and AddFilter: shapes and filtered shapes (a filtered shape is a shape).
        {"Render(SHAPE); Render(FSHAPE); Render(OBJ1)", "RenderToTarget SHAPE\nRenderToTarget FSHAPE\n"},
        {"AddFilter(FSHAPE, 3, 1.5); AddFilter(FSHAPE, 2.5, 1, 2, 3, 4); AddFilter(SHAPE, 3); "
         "AddFilter(FSHAPE)",
         "AddFilter FSHAPE 3 1.5 0 0\nAddFilter FSHAPE 2 1 2 3\n"},
        {"SetFocus(OBJ2); SetFocus(OBJ1)", "SetFocusedText OBJ2\n"},
        {"R := MoveTo(OBJ1, 10.5, -20)", "SetPos OBJ1 10 -20\nR = byte:0\n"},
        {"R := MoveTo(OBJ1, 10)", "R = empty:\n"},
        {"R := MoveTo(OBJ1, 1, 2, 3)", "R = empty:\n"},
        {"R := ProcEf(EFF, 2.5)", "EffectAdvance EFF 2.5\nR = byte:0\n"},
        {"R := ProcEf(ANIM, 2.5)", "R = byte:0\n"},
        {"LoadIm(); EndLoadIm(1, 2); TimerReset", "ReloadMedia\nEndLoading\nTimerReset\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.trace) << c.source;
    EXPECT_EQ(runner.context().RenderStats().Calls, 2);
}

TEST_F(ElementFunctions, UnsuitableArgumentsDoNothingAndSucceed) {
    const char* cases[] = {
        "Show(); Show(5); Show('OBJ1'); Show(NIL); Update(1.5); ToFront('x')",
        // Exact classes for the list's entries and for AnimStart's animations.
        "ListAdd(LIST, OBJ2); ListAdd(OBJ1, OBJ1); ListAdd(LIST); ListAdd(LIST, 'OBJ1')",
        "ListDel(LIST, 5); ListDel(LIST, OBJ2); ListDel(OBJ1, 'x'); ListDel(LIST)",
        "AnimStart(OBJ1); AnimStart(); AnimPlay(OBJ1); AnimStop(); AnimBreak(SHAPE)",
        "AddFilter(FSHAPE, 'x'); AddFilter(FSHAPE, 1, 'y'); AddFilter(OBJ1, 1)",
        "SetScreen(); SetScreen(OBJ1); SetScreen(5, SCREEN1)",
        "MoveTo(OBJ1, 'x', 1); MoveTo(5, 1, 2); ProcEf(EFF, 'x'); ProcEf(EFF)",
    };
    for (const char* source : cases) EXPECT_EQ(Run(source), "") << source;
}

// Each switch is one call of the player, with the screen and the further arguments that are elements.
TEST_F(ElementFunctions, ScreenSwitchesHandTheirElementsToThePlayer) {
    const struct {
        const char* source;
        const char* trace;
    } cases[] = {
        {"SetScreen(ZPDB.SCREEN2, ZPDB.SCREEN1, 7, 'x', OBJ1)", "PrepareSwitch SCREEN2 SCREEN1 OBJ1\n"},
        {"SetScreen(ZPDB.SCREEN2)", "PrepareSwitch SCREEN2\n"},
        {"FastSetScreen(ZPDB.SCREEN2, 'x', ZPDB.SCREEN1)", "SwitchNow SCREEN2 SCREEN1 events\n"},
        {"FastSetScreenNS(ZPDB.SCREEN2)", "SwitchNow SCREEN2 quiet\n"},
        // Render targets go whatever the arguments are: the player is asked without a screen.
        {"FastSetScreen(); FastSetScreenNS(OBJ1, ZPDB.SCREEN1)", "SwitchNow - events\nSwitchNow - quiet\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.trace) << c.source;
}

TEST_F(ElementFunctions, PixelReadsStayInsideThePicture) {
    TFakePicture picture;
    picture.Width = 2;
    picture.Height = 2;
    picture.Frames = 2;
    picture.Pixels = {0x11000001, 0x22000002, 0x33000003, 0x44000004,
                      0x55ABCDEF, 0x66000006, 0x77000007, 0x88000008};
    runner.host.pictures["OBJ1"] = picture;
    runner.host.tracePixels = true;
    // Reads outside the picture give 0 without asking the player for the pixel.
    const struct {
        const char* source;
        const char* trace;
    } cases[] = {
        {"R := GetAlpha(OBJ1, 1, 1)", "PictureArgb OBJ1 0 1 1\nR = integer:68\n"},
        {"R := GetPixel(OBJ1, 1, 0)", "PictureArgb OBJ1 0 1 0\nR = integer:2\n"},
        // As integers, halves to even: (0, 0).
        {"R := GetAlpha(OBJ1, 0.5, 0.5)", "PictureArgb OBJ1 0 0 0\nR = integer:17\n"},
        {"R := GetAlpha(OBJ1, 1.5, 0)", "R = integer:0\n"},  // (2, 0) lies outside
        {"R := GetAlpha(OBJ1, 2, 0)", "R = integer:0\n"},
        {"R := GetAlpha(OBJ1, -1, 0)", "R = integer:0\n"},
        {"R := GetPixel(OBJ1, 0, 2)", "R = integer:0\n"},
        {"R := GetPixel(OBJ1, 0, 5000000000)", "R = integer:0\n"},
        {"R := GetAlpha(OBJ2, 0, 0)", "R = byte:0\n"},  // no picture
        {"R := GetAlpha(OBJ1, 0)", "R = empty:\n"},
        {"R := GetPixel(OBJ1, 0, 0, 0)", "R = empty:\n"},
        {"R := GetPixel(5, 0, 0)", "R = byte:0\n"},  // no element
        {"OBJ1.ANIM := 1; R := GetPixel(OBJ1, 0, 0)",
         "set OBJ1.ANIM = integer:1\nPictureArgb OBJ1 1 0 0\nR = integer:11259375\n"},
        // A frame the picture lacks.
        {"OBJ1.ANIM := 2; R := GetAlpha(OBJ1, 0, 0)", "set OBJ1.ANIM = integer:2\nR = integer:0\n"},
        {"OBJ1.ANIM := -1; R := GetAlpha(OBJ1, 0, 0)", "set OBJ1.ANIM = integer:-1\nR = integer:0\n"},
    };
    for (const auto& c : cases) {
        runner.host.Find("OBJ1")->SetProp("Anim", TValue::Integer(0));
        EXPECT_EQ(Run(c.source), c.trace) << c.source;
    }
}

TEST_F(ElementFunctions, ScriptControl) {
    // Exec shares the variables; its errors end the caller; the quiet flag comes back.
    EXPECT_EQ(Run("X := 1; Exec('X := X + 1'); R := X"), "R = integer:2\n");
    EXPECT_EQ(Run("R := 1; Exec('Y := '); R := 2"), "R = integer:1\nerror: Empty string - not expression\n");
    // A nested Exec gives its caller back the quiet flag: the outer text still fails on an unknown name.
    EXPECT_EQ(Run("Exec('Exec(' + Char(39) + 'A := 1' + Char(39) + '); B := NOSUCH3')"),
              "error: Variable not found: NOSUCH3\n");
    EXPECT_FALSE(runner.context().Quiet());
    // GetVar reads names and paths quietly; an unknown name is the longword 0.
    EXPECT_EQ(Run("R := GetVar('nosuch')"), "R = longword:0\n");
    EXPECT_EQ(Run("R := GetVar('obj1.x')"), "R = integer:10\n");
    EXPECT_EQ(Run("V := 5; R := GetVar('v')"), "R = integer:5\n");
    // SetVar stores only into existing variables.
    EXPECT_EQ(Run("Z := 0; SetVar('z', 'set'); R := Z"), "R = string:set\n");
    EXPECT_EQ(Run("R := 0; SetVar('NEWVAR', 1)"),
              "R = integer:0\nerror: Invalid parameters, function SETVAR\n");
    EXPECT_EQ(Run("R := 0; SetVar('OBJ1.X', 1)"),
              "R = integer:0\nerror: Invalid parameters, function SETVAR\n");
    // Names fold as the script's own do: ASCII letters only, so a Cyrillic name (code page 1251) finds
    // its variable in either letter case of the Latin part.
    EXPECT_EQ(Run("\xE6x := 1; SetVar('\xE6X', 5); R := \xE6x"), "R = integer:5\n");
    EXPECT_TRUE(runner.ErrorFileText().find("Not var") == std::string::npos) << runner.ErrorFileText();

    // An event script started from Exec text runs with the quiet flag off (an unknown name reads 0 with a
    // report), and the Exec text goes on quietly after it (an unknown name fails).
    runner.SetScript("OBJ2", "Show", "W := NOSUCH");
    EXPECT_EQ(Run("Exec('Show(OBJ2); Q := NOSUCH2')"), "Show OBJ2\nerror: Variable not found: NOSUCH2\n");
    const std::string log = runner.ErrorFileText();
    EXPECT_NE(log.find("Not var NOSUCH (in OBJ2 <TZPText> Show\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Not var NOSUCH2"), std::string::npos) << log;
    EXPECT_FALSE(runner.context().Quiet());
}

}  // namespace
}  // namespace zp::test
