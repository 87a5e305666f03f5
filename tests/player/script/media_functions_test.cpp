// SPDX-License-Identifier: MIT
// Texts, sounds, web addresses, settings, files of the user folder and stars.
#include "player/script/star_table.h"
#include "shim/win/ini_file.h"
#include "tests/player/script/script_harness.h"
#include "tests/shim/win/xdg_open_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zp::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class MediaFunctions : public ::testing::Test {
protected:
    // Runs the source as an event script of SCREEN1 (its children are reachable by name).
    std::string Run(const std::string& source) { return runner.RunTraced("SCREEN1", source); }

    TScriptRunner runner;
};

TEST_F(MediaFunctions, TextsSoundsAndTheProgram) {
    runner.host.texts["Menu.Start"] = "Go";
    const struct {
        const char* source;
        const char* out;
    } cases[] = {
        {"R := GetText('Menu.Start')", "R = string:Go\n"},
        {"R := Print('hello')", "Print hello\nR = byte:0\n"},
        {"PlaySnd('Snd.Click')", "PlaySound Snd.Click\n"},
        // A position only with exactly two arguments.
        {"PlayMuz('Music.Theme', 44100)", "PlayMusic Music.Theme at 44100\n"},
        {"PlayMuz('Music.Theme', 1, 2)", "PlayMusic Music.Theme\n"},
        {"PlayMuz('Music.Theme')", "PlayMusic Music.Theme\n"},
        {"R := GetMuzPos('Music.Theme')", "MusicPosition Music.Theme\nR = integer:4410\n"},
        {"StopMuz('ignored')", "FadeOutAllMusic\n"},
        {"ExitGame; SaveState(1); LoadState('x', 2)", "ExitGame\nSaveState\nLoadState\n"},
        {"PlaySnd()", "error: Invalid parameters, function PLAYSND\n"},
        {"PlayMuz('M', 'x')", "error: Invalid parameters, function PLAYMUZ : Not an integer: 'x'\n"},
        {"GetText()", "error: Invalid parameters, function GETTEXT\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.out) << c.source;
}

TEST_F(MediaFunctions, GoToUrlOpensWebAddressesOnly) {
    const struct {
        const char* address;
        const char* opened;  // "" when nothing may start
    } cases[] = {
        {"http://example.com/a", "http://example.com/a"},
        {"  https://example.com  ", "https://example.com"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        // Vendor links may be written without their scheme.
        {"www.example.com/buy", "http://www.example.com/buy"},
        {"WWW.example.com", "http://WWW.example.com"},
        {"file:///etc/passwd", ""},
        {"/etc/passwd", ""},
        {"C:\\\\game\\\\wgame.exe", ""},
        {"wgame.exe", ""},
        {"javascript:alert(1)", ""},
        {"www.", ""},
        {"http://example.com/a b", ""},
    };
    for (const auto& c : cases) {
        const std::string expected =
            std::string(*c.opened ? "OpenWebPage " : "") + c.opened + (*c.opened ? "\n" : "");
        EXPECT_EQ(Run(std::string("R := GoToURL('") + c.address + "')"), expected + "R = byte:0\n")
            << c.address;
    }
}

TEST(GoToUrl, ThroughTheSystemOnlyWebPagesStart) {
    qn_test::XdgOpenRecorder recorder;
    TScriptContext context;  // the default host: the desktop's handler
    context.CreateCalcPool({RegisterStdFunctions});
    TPasCalc& calc = context.Pool()->Current();
    calc.Execute("GoToURL('file:///etc/passwd'); GoToURL('/bin/sh'); GoToURL('www.vendor.example/buy')");
    EXPECT_EQ(calc.ErrorCode(), 0);
    EXPECT_EQ(recorder.WaitForRecord(), "http://www.vendor.example/buy\n");
}

TEST_F(MediaFunctions, SettingsFile) {
    EXPECT_EQ(Run("R := GetIni('S', 'K', 'd')"),
              "error: Invalid parameters, function GETINI : The scene has no settings file\n");
    const fs::path file = fs::path(runner.folder()) / "settings.ini";
    runner.host.settings = std::make_unique<shim::IniFile>(file.string());
    EXPECT_EQ(Run("SetIni('Def', 'Snd', 70); R := GetIni('def', 'snd', '100')"), "R = string:70\n");
    EXPECT_EQ(Run("R := GetIni('Def', 'Muz', '50')"), "R = string:50\n");
    EXPECT_EQ(ReadFile(file), "[Def]\r\nSnd=70\r\n");
    EXPECT_EQ(
        Run("R := 0; SetIni('', 'K', 'v')"),
        "R = integer:0\nerror: Invalid parameters, function SETINI : Cannot write '" + file.string() + "'\n");
}

TEST_F(MediaFunctions, SettingsInUnicodeMode) {
    const fs::path file = fs::path(runner.folder()) / "settings.ini";
    runner.host.settings = std::make_unique<shim::IniFile>(file.string());
    runner.host.unicode = true;
    // The value goes as "#$#$" and its UTF-8 bytes in hexadecimal, and reads back.
    EXPECT_EQ(Run("SetIni('S', 'K', 'AB'); R := GetIni('S', 'K', '')"), "R = string:AB\n");
    EXPECT_EQ(ReadFile(file), "[S]\r\nK=#$#$4142\r\n");
    // A Cyrillic capital A (U+0410) in the program's escape form is D0 90 in UTF-8.
    EXPECT_EQ(Run("SetIni('S', 'C', Char(1) + Char(16) + Char(4) + 'x'); R := GetIni('S', 'C', '')"),
              "R = string:\\x01\\x10\\x04x\n");
    EXPECT_NE(ReadFile(file).find("C=#$#$D09078\r\n"), std::string::npos);
    // The default is not used: a missing key reads as empty.
    EXPECT_EQ(Run("R := GetIni('S', 'Missing', 'dflt')"), "R = string:\n");
    // Long values are cut at a character boundary and read back whole: 1000 two-byte characters are 2000
    // bytes, one more than a value holds, so 999 come back.
    EXPECT_EQ(Run("V := ''; I := 0; FOR I := 1 TO 1000 DO V := V + Char(1) + Char(16) + Char(4); SetIni('S', "
                  "'L', V); "
                  "R := Length(GetIni('S', 'L', ''))"),
              "R = integer:999\n");
    // Hexadecimal reading stops at the first pair that is not one; values written by other means are read as
    // UTF-8.
    std::ofstream(file, std::ios::binary) << "[S]\r\nH=#$#$41ZZ42\r\nP=\xD0\x90!\r\n";
    runner.host.settings->Reload();
    EXPECT_EQ(Run("R := GetIni('S', 'H', '')"), "R = string:A\n");
    EXPECT_EQ(Run("R := GetIni('S', 'P', '')"), "R = string:\\x01\\x10\\x04!\n");
}

TEST_F(MediaFunctions, DelFileStaysInsideTheUserFolder) {
    const fs::path root = runner.folder();
    const fs::path user = root / "user";
    fs::create_directories(user / "sub");
    std::ofstream(user / "Save.dat") << "x";
    std::ofstream(user / "sub" / "a.txt") << "x";
    std::ofstream(root / "x") << "outside";
    fs::create_directory_symlink(root, user / "link");
    runner.host.userFolder = user.string();

    EXPECT_EQ(Run("R := DelFile('save.DAT')"), "R = byte:0\n");  // names match without case
    EXPECT_FALSE(fs::exists(user / "Save.dat"));
    EXPECT_EQ(Run("R := DelFile('sub\\a.txt')"), "R = byte:0\n");
    EXPECT_FALSE(fs::exists(user / "sub" / "a.txt"));
    EXPECT_EQ(Run("R := DelFile('missing.dat')"), "R = byte:0\n");
    EXPECT_EQ(Run("R := DelFile('nofolder\\missing.dat')"), "R = byte:0\n");

    const char* refused[] = {"../x", "..\\x", "sub\\..\\..\\x", "/etc/passwd", "link/x", "", "."};
    for (const char* name : refused) {
        const std::string out = Run(std::string("R := 1; R := DelFile('") + name + "')");
        EXPECT_EQ(out.substr(0, 23), "R = integer:1\nerror: In") << name;
    }
    EXPECT_TRUE(fs::exists(root / "x"));
    EXPECT_EQ(Run("R := 1; R := DelFile('sub')"),
              "R = integer:1\nerror: Invalid parameters, function DELFILE : 'sub' is a folder\n");
    EXPECT_TRUE(fs::is_directory(user / "sub"));
    runner.host.userFolder.clear();
    EXPECT_EQ(Run("R := 1; R := DelFile('a')"),
              "R = integer:1\nerror: Invalid parameters, function DELFILE : There is no user folder\n");
}

TEST_F(MediaFunctions, AddStarFillsTheTable) {
    TStarTable& stars = runner.host.stars;
    EXPECT_EQ(Run("R := AddStar(0, 100, 200, 1, 0, -0.25, 2, 0)"), "R = byte:0\n");
    const TStarEntry& e = stars.At(0);
    EXPECT_TRUE(e.Active);
    EXPECT_EQ(e.X, 100);
    EXPECT_EQ(e.Y, 200);
    EXPECT_EQ(e.Layer, 1000);
    EXPECT_EQ(e.DrawMode, 260);
    EXPECT_EQ(e.Pattern, 0);
    for (int tick = 1; tick <= 3; ++tick) {
        stars.Update();
        EXPECT_TRUE(stars.At(0).Active) << tick;
    }
    EXPECT_EQ(stars.At(0).X, 106);
    stars.Update();  // the scale reaches 0 at the fourth tick
    EXPECT_FALSE(stars.At(0).Active);

    EXPECT_EQ(Run("AddStar(0, 1, 2, 1, 0, 0, 0, 0, 3, '$FF0000', 7, 1284)"), "");
    EXPECT_EQ(stars.At(0).Pattern, 3);
    EXPECT_EQ(stars.At(0).Colour, 0xFF0000);
    EXPECT_EQ(stars.At(0).Layer, 7);
    EXPECT_EQ(stars.At(0).DrawMode, 1284);
    // Without a colour text one is drawn from the generator.
    runner.host.Random().Seed(77);
    TRandom same(77);
    EXPECT_EQ(Run("AddStar(0, 1, 2, 1, 0, 0, 0, 0, 0, '')"), "");
    EXPECT_EQ(stars.At(1).Colour, same.Next(0xFFFFFF));

    EXPECT_EQ(Run("AddStar(0, 1, 2, 1, 0, 0, 0)"), "error: Invalid parameters, function ADDSTAR\n");
    EXPECT_EQ(Run("AddStar(0, 1, 2, 'x', 0, 0, 0, 0)"),
              "error: Invalid parameters, function ADDSTAR : Not a number: 'x'\n");
    // A full table takes no more.
    stars.Clear();
    EXPECT_EQ(Run("I := 0; FOR I := 1 TO 5003 DO AddStar(0, I, 2, 1, 0, 0, 0, 0)"), "");
    EXPECT_EQ(stars.ActiveCount(), TStarTable::kSize);
    EXPECT_EQ(stars.At(TStarTable::kSize - 1).X, TStarTable::kSize);
}

TEST_F(MediaFunctions, ImStarsSamplesThePicture) {
    // A 4 x 4 picture whose left half is opaque, at (100, 50) on the screen.
    TFakePicture picture;
    picture.Width = picture.Height = 4;
    picture.Pixels.assign(16, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) picture.At(0, x, y) = 0xFF123456;
    runner.host.pictures["OBJ1"] = picture;
    runner.host.positions["OBJ1"] = {100, 50};
    TStarTable& stars = runner.host.stars;
    const std::string obj1 = "OBJ1";

    // Threshold 0: every tried pixel adds a star.
    EXPECT_EQ(Run("ImStarsR(" + obj1 + ", 50, 0, 1, 10, -0.1, 0, 0, 0, 0)"), "");
    EXPECT_EQ(stars.ActiveCount(), 50);
    // Threshold 255: only the opaque half.
    stars.Clear();
    EXPECT_EQ(Run("ImStarsR(" + obj1 + ", 200, 255, 1, 10, -0.1, 5, 1, 2, 3, 2, '$00FF00', 900, 1)"), "");
    const int added = stars.ActiveCount();
    EXPECT_GT(added, 50);
    EXPECT_LT(added, 150);
    for (int i = 0; i < added; ++i) {
        const TStarEntry& e = stars.At(i);
        EXPECT_GE(e.X, 100);
        EXPECT_LE(e.X, 101);
        EXPECT_GE(e.Y, 50);
        EXPECT_LE(e.Y, 53);
        EXPECT_GE(e.Scale, 1);
        EXPECT_LT(e.Scale, 1.1);
        EXPECT_EQ(e.Angle, 5);
        EXPECT_EQ(e.Colour, 0x00FF00);
        EXPECT_EQ(e.Layer, 900);
        EXPECT_EQ(e.Pattern, 2);
    }
    // The table stops filling at its size, and a threshold no pixel reaches ends after a bounded number of
    // tries.
    stars.Clear();
    EXPECT_EQ(Run("ImStarsR(" + obj1 + ", 100000, 0, 1, 10, -0.1, 0, 0, 0, 0)"), "");
    EXPECT_EQ(stars.ActiveCount(), TStarTable::kSize);
    stars.Clear();
    EXPECT_EQ(Run("ImStarsR(" + obj1 + ", 2000000000, 256, 1, 10, -0.1, 0, 0, 0, 0)"), "");
    EXPECT_EQ(stars.ActiveCount(), 0);

    // An element that is no image adds nothing and succeeds; no element fails.
    const std::string obj2 = "OBJ2";
    EXPECT_EQ(Run("ImStarsR(" + obj2 + ", 10, 0, 1, 10, -0.1, 0, 0, 0, 0)"), "");
    EXPECT_EQ(stars.ActiveCount(), 0);
    EXPECT_EQ(Run("ImStarsR(5, 10, 0, 1, 10, -0.1, 0, 0, 0, 0)"),
              "error: Invalid parameters, function IMSTARSR\n");
    EXPECT_EQ(Run("ImStarsR(" + obj1 + ", 10, 0, 1, 10, -0.1, 0, 0, 0)"),
              "error: Invalid parameters, function IMSTARSR\n");
    // No pixel outside the picture was asked for.
    for (const std::string& line : runner.host.trace) EXPECT_EQ(line.find("outside"), std::string::npos);
}

}  // namespace
}  // namespace zp::test
