// SPDX-License-Identifier: MIT
// The scene document: texts and languages, settings, sound aliases, typed characters and cheat codes, the
// Unicode mode, the document's own names and the screen switch.
#include "player/elements/screen.h"
#include "player/elements/text.h"
#include "player/scene/file_util.h"
#include "shim/win/folders.h"
#include "shim/win/ini_file.h"
#include "tests/player/scene/scene_test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zp::test {
namespace {

// The document test runs in a folder of its own, which stands for the program folder: files beside the program
// are named relative to the current folder.
class DocumentTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        previous = shim::CurrentFolder();
        ASSERT_TRUE(shim::SetCurrentFolder(folder));
        player->UserFolder = ".";
    }
    void TearDown() override {
        shim::SetCurrentFolder(previous);
        SceneTest::TearDown();
    }
    static void Write(const std::string& name, std::string_view bytes) {
        std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                                ? std::filesystem::path(".")
                                                : std::filesystem::path(name).parent_path());
        ASSERT_TRUE(WriteFileAtomic(name, bytes));
    }
    // A UTF-16 file with its byte-order mark.
    static void WriteWide(const std::string& name, std::u16string_view text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        Write(name, bytes);
    }
    void AddVar(TZPElement* e, const std::string& name, TValue value) {
        TVar v;
        v.Name = name;
        v.Value = std::move(value);
        e->Vars().AddNew(v);
    }
    std::string previous;
};

TEST_F(DocumentTest, AMissingLanguageFileGivesWayAndTextIdsAreTrimmed) {
    Write("rus.lng", "[Default]\r\nTitle=Privet\r\n[Menu]\r\n Start = Go \r\n");
    Write("deu.lng", "[Default]\r\nTitle=Hallo\r\n");
    doc->SetLang("fr.lng");
    EXPECT_EQ(doc->Lang(), "rus.lng");
    struct Case {
        const char* id;
        const char* text;
    } const cases[] = {
        {"Title", "Privet"}, {" Menu . Start ", "Go"}, {"Menu.Start", "Go"}, {"Menu.", ""},
        {".Start", ""},      {"Menu.None", ""},        {"Default.Title", "Privet"},
    };
    for (const Case& c : cases) EXPECT_EQ(doc->GetText(c.id), c.text) << c.id;
    // A quoted text id assigned to a string property is the text.
    EXPECT_TRUE(Run(doc, "Tag := \"Menu.Start\""));
    EXPECT_EQ(doc->Tag(), "Go");
}

// Every file a scene names stays inside the program folder or the user folder once links are followed:
// "..", absolute names and symbolic links out of the folder are refused with a log line and read as files
// that are missing. Links that stay inside are followed.
TEST_F(DocumentTest, FilesTheSceneNamesStayInsideTheirFolders) {
    namespace fs = std::filesystem;
    const fs::path outside = fs::path(folder) / "outside";
    Write("outside/secret.lng", "[Secret]\r\nValue=leaked\r\n[Snd]\r\nBoom=70:leak.ogg\r\n");
    Write("outside/secret.ini", "[Def]\r\nSnd=7\r\n");
    Write("outside/secret.pas", "LEAKED := 1");
    Write("outside/save.dat", "untouched");
    Write("program/eng.lng", "[Secret]\r\nValue=inside\r\n[Snd]\r\nBoom=40:boom.ogg\r\n");
    ASSERT_TRUE(shim::SetCurrentFolder(folder + "/program"));
    fs::create_symlink("../outside/secret.lng", "link.lng");
    fs::create_directory_symlink("../outside", "linkdir");
    fs::create_symlink("../outside/secret.ini", "link.ini");
    fs::create_symlink("../outside/secret.pas", "link.pas");
    fs::create_symlink("../outside/save.dat", "link.dat");
    fs::create_symlink("eng.lng", "same.lng");

    const std::string refused[] = {"../outside/secret.lng", "..\\outside\\secret.lng",
                                   (outside / "secret.lng").string(), "link.lng", "LINKDIR\\secret.lng"};
    for (const std::string& name : refused) {
        log.clear();
        doc->SetLang(name);
        EXPECT_EQ(doc->Lang(), "eng.lng") << name;
        EXPECT_EQ(doc->GetText("Secret.Value"), "inside") << name;
        doc->SetSoundFile(name);
        std::string file = "none";
        int32_t volume = 0;
        doc->LookupSound("Snd.Boom", file, volume);
        EXPECT_EQ(file, "") << name;
        doc->SetDefLang(name);
        EXPECT_TRUE(Logged("File name \"" + name + "\" leads out of the folder")) << name;
    }
    doc->SetLang("same.lng");
    EXPECT_EQ(doc->Lang(), "same.lng");
    EXPECT_EQ(doc->GetText("Secret.Value"), "inside");

    // The settings and the save state in the user folder (here the program folder).
    doc->SetIniFile("link.ini");
    EXPECT_EQ(doc->Settings(), nullptr);
    EXPECT_TRUE(Logged("Settings file name \"link.ini\" refused"));
    doc->SetFileRS("%link.dat");
    EXPECT_TRUE(Logged("Save-state file name \"%link.dat\" refused"));
    EXPECT_TRUE(Run(doc, "X := 1; SaveState"));
    std::string saved;
    ASSERT_TRUE(ReadWholeFile((outside / "save.dat").string(), 100, saved));
    EXPECT_EQ(saved, "untouched");

    // A script file through a link.
    Run(doc, "INCLUDE 'link.pas'");
    EXPECT_TRUE(Var(doc, "LEAKED").IsEmpty());
    EXPECT_TRUE(Logged("Script file \"link.pas\" is refused"));
}

TEST_F(DocumentTest, SettingsAreReadUntilAValueIsNoNumber) {
    struct Case {
        const char* file;
        int32_t snd, muz;
        bool fullScreen, cursor;
    } const cases[] = {
        {"[Def]\nSnd=40\nMuz=60\nFS=0\nSysCursor=1\n", 40, 60, false, true},
        {"[Def]\nSnd=abc\nMuz=70\nFS=0\n", 100, 50, true, false},
        {"[Def]\nSnd=20\nMuz=x\nFS=0\n", 20, 50, true, false},
        {"", 100, 50, true, false},  // every default: full screen
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "settings" + std::to_string(n++) + ".ini";
        Write(name, c.file);
        player->VolSnd = 100;
        player->VolMuz = 50;
        player->FullScreen = true;
        player->SysCursor = false;
        doc->SetIniFile(name);
        EXPECT_EQ(player->VolSnd, c.snd) << c.file;
        EXPECT_EQ(player->VolMuz, c.muz) << c.file;
        EXPECT_EQ(player->FullScreen, c.fullScreen) << c.file;
        EXPECT_EQ(player->SysCursor, c.cursor) << c.file;
    }
    // Test mode keeps the window; a desktop too small for it forces full screen.
    player->TestMode = true;
    doc->SetIniFile("settings0.ini");
    doc->SetIniFile("settings3.ini");
    EXPECT_FALSE(player->FullScreen);
}

TEST_F(DocumentTest, TheDocumentsVolumesAndModesAreWrittenToTheSettings) {
    doc->SetIniFile("game.ini");
    TVar v;
    v.Value = TValue::Integer(30);
    // No music plays: the volume is kept and written all the same.
    EXPECT_TRUE(doc->SetVar("VOLMUZ", v));
    v.Value = TValue::Integer(0);
    EXPECT_TRUE(doc->SetVar("FULLSCREEN", v));
    EXPECT_FALSE(doc->SetVar("NOSUCHNAME", v));
    shim::IniFile ini("game.ini");
    EXPECT_EQ(ini.ReadString("Def", "Muz", ""), "30");
    EXPECT_EQ(ini.ReadString("Def", "FS", ""), "0");
    EXPECT_EQ(Var(doc, "VOLMUZ").AsText(), "30");
    EXPECT_EQ(Var(doc, "FULLSCREEN").AsText(), "0");
    player->ScreenTooSmall = true;
    EXPECT_EQ(Var(doc, "WINMODEENABLE").AsText(), "0");
}

TEST_F(DocumentTest, SoundAliasesGiveAFileAndAVolume) {
    Write("sounds.ini", "[Snd]\nClick=70:click.wav\nBell=bell.wav\nBad=loud:x.wav\n");
    doc->SetSoundFile("sounds.ini");
    struct Case {
        const char* id;
        const char* file;
        int32_t volume;
    } const cases[] = {
        {"Snd.Click", "click.wav", 70}, {"Snd.Bell", "bell.wav", 100},
        {"Snd.Bad", "x.wav", -1},  // a volume that is no number stays as the caller set it
        {"Snd.", "", 0},               {"Click", "", 100},  // section "Default" has no such key
    };
    for (const Case& c : cases) {
        std::string file = "unchanged";
        int32_t volume = -1;
        doc->LookupSound(c.id, file, volume);
        EXPECT_EQ(file, c.file) << c.id;
        EXPECT_EQ(volume, c.volume) << c.id;
    }
}

TEST_F(DocumentTest, SoundAliasesTheFileLacksAreSaidOnce) {
    // A damaged alias file: the tune's alias is gone, and the scene would play silently.
    static constexpr char kDamaged[] = "[Music]\nTh\0\xFF\xFE garbage";
    Write("aliases.ini", std::string_view(kDamaged, sizeof kDamaged - 1));
    doc->SetSoundFile("aliases.ini");
    for (int i = 0; i < 3; ++i) {
        std::string file = "unchanged";
        int32_t volume = 100;
        doc->LookupSound("Music.Theme", file, volume);
        EXPECT_EQ(file, "");
    }
    const std::string line =
        "Sound alias Music.Theme is not in the sound-alias file aliases.ini: nothing is played";
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&line](const std::string& l) { return l.find(line) != std::string::npos; }),
              1);
    // A file that cannot be read at all is said when it is opened.
    std::filesystem::create_directories(folder + "/folder.ini");
    doc->SetSoundFile("folder.ini");
    EXPECT_TRUE(Logged("Sound-alias file folder.ini cannot be read: its sounds and music are not played"));
}

TEST_F(DocumentTest, EveryCheatCodeEndingTheTypedCharactersRuns) {
    AddVar(doc, "LOG", TValue::String(""));
    TVar cheats;
    cheats.Value = TValue::String("ab;b;zz");
    ASSERT_TRUE(doc->SetVar("CHEATS", cheats));
    TVar script;
    script.Value = TValue::String("LOG := LOG + CHEAT + ','");
    ASSERT_TRUE(doc->SetVar("EXCHEAT", script));
    doc->HandleChar('a');
    EXPECT_EQ(Var(doc, "LOG").AsText(), "");
    doc->HandleChar('b');
    EXPECT_EQ(Var(doc, "LOG").AsText(), "ab,b,");
    // The buffer keeps the last ten characters.
    for (char c : std::string("xxxxxxxxxz")) doc->HandleChar(static_cast<unsigned char>(c));
    doc->HandleChar('z');
    EXPECT_EQ(Var(doc, "LOG").AsText(), "ab,b,zz,");
    EXPECT_EQ(Var(doc, "CHEAT").AsText(), "zz");
}

TEST_F(DocumentTest, TypedCharactersGoToTheFocusedText) {
    auto* text = Make<TZPText>(doc, "Name");
    player->FocusedText = text;
    TVar script;
    // The script turns "q" into "Q" and drops "z".
    script.Value = TValue::String("if KEYDOWNED = 113 then KEYDOWNED := 81; if KEYDOWNED = 122 then KEYDOWNED := 0");
    ASSERT_TRUE(doc->SetVar("EXKEYCHAR", script));
    for (uint32_t code : std::initializer_list<uint32_t>{'a', 'q', 'z', '#', '$', 9, 'b', 8, 300}) doc->HandleChar(code);
    EXPECT_EQ(text->Text(), "aQ");
    EXPECT_EQ(Var(doc, "CHEAT").AsText(), "");
}

TEST_F(DocumentTest, UnicodeModeTypesWideCharactersAndReadsWholeTexts) {
    Write("scene.zpv", Encode(R"(<scene><TZPDB Id="Uni" Lang="eng.lng"><TZPScreen Id="Main"><TZPText Id="Edit"/></TZPScreen></TZPDB></scene>)"));
    Write("unicode/unicode.fnt", "2\r\n410 30\r\n78 17\r\nDejaVu Sans\r\n");
    std::u16string longValue(1500, u'\x0416');
    longValue += u"end";
    WriteWide("eng.lng", u"[Default]\r\nTitle=\x0416x\r\nStory=" + longValue + u"\r\n");
    WriteWide("unicode/unicode.lng", u"[Default]\r\nTitle=From the table\r\n");
    doc->LoadScene("scene.zpv");
    ASSERT_TRUE(doc->UnicodeMode());
    ASSERT_GE(doc->Glyphs().size(), 0x411u);
    EXPECT_EQ(doc->Glyphs()[0x410].Index, 0);
    EXPECT_EQ(doc->Glyphs()[0x410].Width, 18);  // 30 / 1.7
    EXPECT_EQ(doc->Glyphs()[0x78].Index, 1);
    EXPECT_EQ(doc->Glyphs()[0x78].Width, 10);
    EXPECT_EQ(doc->UnicodeFontName(), "DejaVu Sans");
    EXPECT_EQ(doc->GetText("Title"), "From the table");
    // A text longer than any buffer is read whole.
    const std::string story = doc->GetText("Story");
    EXPECT_EQ(story.size(), 1500u * 3 + 3);
    EXPECT_EQ(story.substr(0, 3), "\x01\x16\x04");
    EXPECT_EQ(story.substr(story.size() - 3), "end");

    ASSERT_NE(doc->ChildById("MAIN"), nullptr);
    ASSERT_EQ(doc->ChildById("MAIN")->ChildCount(), 1);
    auto* text = static_cast<TZPText*>(doc->ChildById("MAIN")->Child(0));
    player->FocusedText = text;
    doc->HandleChar('x');  // 120: not typed in this mode
    EXPECT_EQ(text->Text(), "");
    doc->HandleChar('a');
    doc->HandleChar(0x416);
    EXPECT_EQ(text->Text(), "a\x01\x16\x04");
    doc->HandleChar(8);
    EXPECT_EQ(text->Text(), "a");
    EXPECT_EQ(PosCharSkipWide('\x16', "\x01\x16\x04\x16"), 4u);
}

TEST_F(DocumentTest, AScreenSwitchWaitsForItsPicturesThenCompletes) {
    Write("scene.zpv", Encode(R"(<scene><TZPDB Id="Switch" InitScreen="@Main" LoadingScreen="@Loading">
        <exSetScreen>SWITCHED := SWITCHED + 1</exSetScreen>
        <TZPScreen Id="Main"><exShow>ZPDB.SHOWN := ZPDB.SHOWN + 1</exShow></TZPScreen>
        <TZPScreen Id="Second" AllwaysLoad="1"><exShow>ZPDB.SHOWN := ZPDB.SHOWN + 10</exShow></TZPScreen>
        <TZPScreen Id="Loading"><exInit>ZPDB.LOADINIT := ZPDB.LOADINIT + 1</exInit></TZPScreen>
      </TZPDB></scene>)"));
    doc->LoadScene("scene.zpv");
    for (const char* name : {"SWITCHED", "SHOWN", "LOADINIT"}) AddVar(doc, name, TValue::Integer(0));
    TZPElement* main = doc->ChildById("Main");
    TZPElement* second = doc->ChildById("Second");
    player->CurrentScreen = main;

    ASSERT_TRUE(Run(doc, "SetScreen(ZPDB.SECOND)"));
    EXPECT_TRUE(player->LoadingPending);
    EXPECT_EQ(player->PendingScreen, second);
    EXPECT_EQ(player->CurrentScreen, main);
    EXPECT_TRUE(second->Resident());
    EXPECT_EQ(Var(doc, "LOADINIT").AsText(), "1");  // the loading screen starts again

    doc->ReloadMedia();
    EXPECT_EQ(player->CurrentScreen, second);
    EXPECT_EQ(Var(doc, "SWITCHED").AsText(), "1");
    EXPECT_EQ(Var(doc, "SHOWN").AsText(), "10");
    EXPECT_TRUE(player->LoadingPending);  // until the loading screen ends it
    ASSERT_TRUE(Run(doc, "EndLoadIm"));
    EXPECT_FALSE(player->LoadingPending);
    doc->ReloadMedia();  // nothing pending: nothing happens
    EXPECT_EQ(Var(doc, "SWITCHED").AsText(), "1");

    ASSERT_TRUE(Run(doc, "FastSetScreen(ZPDB.MAIN)"));
    EXPECT_EQ(player->CurrentScreen, main);
    EXPECT_FALSE(player->LoadingPending);
    EXPECT_EQ(Var(doc, "SWITCHED").AsText(), "2");
    EXPECT_EQ(Var(doc, "SHOWN").AsText(), "11");
}

}  // namespace
}  // namespace zp::test
