// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>

#include "engine/base/cipher.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/files/settings_file.h"
#include "tests/engine/files/file_test_support.h"

using namespace QN50;

namespace {

// Checks how XML settings files, plain or compressed, end up in the key and value store read by
// GetConfig and HasConfig, and what the log says when a file is refused. Tests write files into
// the fixture's temporary tree and load them by "::" names. The store and the log are shared state
// that outlives a single load, so helpers and loops call ClearConfig first wherever an earlier
// value could pass for a fresh one. The later tests cover values that a file may not change, a
// setting worked out from three others, and the folders recorded at start-up.
class SettingsFile : public qntest::TempTree {};

// Builds a compressed settings file: the four letters, the packed size, the plain size, then the
// zlib stream. Both sizes are four bytes, lowest byte first, so a size of 300 (0x12C) is written
// as 2C 01 00 00.
std::string Compress(const std::string& text) {
    uLongf length = compressBound(text.size());
    std::string packed(length, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
              text.size(), 6);
    // compress2 has replaced the capacity in length with the bytes it really used; without this
    // cut, the unused zeros would trail the stream.
    packed.resize(length);
    std::string file = "ZXML";
    for (uint32_t value : {static_cast<uint32_t>(length), static_cast<uint32_t>(text.size())}) {
        for (int i = 0; i < 4; ++i) file += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return file + packed;
}

// Each element is a case of its own: a repeated key, an empty element, text followed by a child
// element, a two-byte UTF-8 character and a self-closing tag, all with CR LF line ends.
const std::string kSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<settings>\r\n"
    "  <gamename>First</gamename>\r\n"
    "  <publisher></publisher>\r\n"
    "  <internalname attr=\"ignored\">Build <b>deeper</b></internalname>\r\n"
    "  <note>caf\xC3\xA9</note>\r\n"
    "  <gamename>Second</gamename>\r\n"
    "  <nojit/>\r\n"
    "</settings>\r\n";

// Returns only the keys that are present, so a missing key and an empty value stay distinct. The
// key "b" is asked for because it is nested inside internalname and must not become a setting.
std::map<std::string, std::string> Load(const char* path) {
    ClearConfig();
    EXPECT_TRUE(LoadSettingsFile(path)) << path;
    std::map<std::string, std::string> store;
    for (const char* key : {"gamename", "publisher", "internalname", "note", "nojit", "cheatmode", "b"}) {
        if (HasConfig(key)) store[key] = GetConfig(key).CStr();
    }
    return store;
}

TEST_F(SettingsFile, PlainAndCompressedGiveTheSameStore) {
    Write({{"plain.xml", kSettings}, {"packed.xml", Compress(kSettings)}});
    std::map<std::string, std::string> plain = Load("::plain.xml");
    EXPECT_EQ(Load("::packed.xml"), plain);
    // internalname keeps just the text ahead of its child element. cheatmode appears in no
    // element, yet a successful load leaves it at "0".
    const std::map<std::string, std::string> expected = {
        {"gamename", "Second"},  // a later element replaces an earlier one
        {"publisher", ""},       // present, though empty
        {"internalname", "Build"}, {"note", "caf\xC3\xA9"}, {"nojit", ""}, {"cheatmode", "0"},
    };
    EXPECT_EQ(plain, expected);
    // The second argument does not stand in for a value that is present but empty.
    EXPECT_EQ(GetConfig("publisher", "Kestrova"), TString(""));
}

TEST_F(SettingsFile, MissingOrMalformedFilesChangeNothing) {
    Write({{"bad.xml", "<settings><a>1</b></settings>"}, {"rootless.xml", "<?xml version=\"1.0\"?>"}});
    EXPECT_FALSE(LoadSettingsFile("::none.xml"));
    EXPECT_FALSE(LoadSettingsFile("::bad.xml"));
    // Element a is complete up to its wrong end tag, so its absence shows that nothing from a
    // half-read file is stored.
    EXPECT_FALSE(HasConfig("a"));
    EXPECT_FALSE(HasConfig("cheatmode"));
    // The damaged file is named in the log with the parser's reason; the missing one is not mentioned.
    EXPECT_NE(LogText().find("Settings file ::bad.xml cannot be read: Error reading end tag. (line 1, column"),
              std::string::npos)
        << LogText();
    EXPECT_EQ(LogText().find("none.xml"), std::string::npos);
}

TEST_F(SettingsFile, ADeeplyNestedFileIsRefusedBeforeItIsParsed) {
    // 100,000 levels once overflowed the parser's stack; the plain and the compressed form are both refused.
    std::string deep = "<settings><gamename>Deep</gamename>";
    // The levels are never closed, which makes the text malformed as well; the log checks below
    // tell the depth refusal from an ordinary parser error.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    Write({{"deep.xml", deep}, {"deep.zxml", Compress(deep)}});
    for (const char* path : {"::deep.xml", "::deep.zxml"}) {
        ClearConfig();
        EXPECT_FALSE(LoadSettingsFile(path));
        // gamename stands ahead of the nesting, so it would be in the store if elements were taken
        // over while reading.
        EXPECT_FALSE(HasConfig("gamename"));
        EXPECT_NE(LogText().find(std::string("XML document ") + path + " nests elements deeper than 256 levels"),
                  std::string::npos)
            << LogText();
        // The settings' own line gives the reason too, not a parser position.
        EXPECT_NE(LogText().find(std::string("Settings file ") + path +
                                 " cannot be read: it nests elements deeper than 256 levels"),
                  std::string::npos)
            << LogText();
    }
}

TEST_F(SettingsFile, ATooLargeFileIsRefusedAndSaysSo) {
    // A container that says its text is larger than any document may be is refused before it is inflated.
    const uint32_t plain = (64u << 20) + 1;
    // 67,108,865 / 1000 gives 67,108 packed bytes. That ratio is within what deflate can reach,
    // about 1032 to 1, so the plain size alone is the reason to refuse.
    const uint32_t packed = plain / 1000;
    std::string file = "ZXML";
    for (uint32_t value : {packed, plain}) {
        for (int i = 0; i < 4; ++i) file += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    // The zeros match the packed size in the header but are no zlib stream; the expected message
    // can therefore come only from the sizes.
    Write("big.xml", file + std::string(packed, '\0'));
    EXPECT_FALSE(LoadSettingsFile("::big.xml"));
    EXPECT_NE(LogText().find("Settings file ::big.xml cannot be read: it is larger than 64 MB"),
              std::string::npos)
        << LogText();
}

TEST_F(SettingsFile, TheFileCannotMoveTheFoldersTheProgramRecords) {
    const std::map<std::string, std::string> recorded = {
        {"exepath", "/opt/game/quillmere"}, {"programdir", "/opt/game/"},   {"startupdir", "/home/ann"},
        {"installkey", "/opt/game/"},       {"userdata", "/home/ann/data"}, {"commondata", "/var/games/q"},
        {"workingdir", "/opt/game/assets/"}};
    for (const auto& [key, value] : recorded) SetConfig(key.c_str(), value.c_str());
    // programdir occurs twice, yet the expected message names it once, with the keys in the order
    // of their first appearance. gamename sits between refused elements to show that the rest of
    // the file still loads.
    Write("s.xml",
          "<settings><programdir>/tmp/elsewhere/</programdir><gamename>Kept</gamename>"
          "<installkey>/tmp/elsewhere/</installkey><exepath>/tmp/elsewhere/x</exepath>"
          "<startupdir>/tmp</startupdir><userdata>/tmp/u</userdata><commondata>/tmp/c</commondata>"
          "<workingdir>/tmp/w</workingdir><programdir>/tmp/again/</programdir></settings>");
    // Said while the log is not open yet (as at start-up), and logged once it is.
    InitLog(TString());
    ASSERT_TRUE(LoadSettingsFile("::s.xml"));
    for (const auto& [key, value] : recorded) {
        EXPECT_TRUE(IsProgramRecordedSetting(key.c_str())) << key;
        EXPECT_EQ(GetConfig(key.c_str()), TString(value.c_str())) << key;
    }
    EXPECT_EQ(GetConfig("gamename"), TString("Kept"));
    EXPECT_FALSE(IsProgramRecordedSetting("gamename"));
    // The program's own code (and the command line through it) still sets them.
    SetConfig("programdir", "/srv/game/");
    EXPECT_EQ(GetConfig("programdir"), TString("/srv/game/"));

    InitLog(TString((m_root / "log").c_str()));
    LogEarlySettingsMessages();
    // The second call must add nothing: the search that starts one character past the first match
    // has to find no other copy of the line.
    LogEarlySettingsMessages();
    const std::string line =
        "Settings file ::s.xml may not set programdir,installkey,exepath,startupdir,userdata,commondata,"
        "workingdir: the program records its own folders, and keeps what it recorded";
    const std::string log = LogText();
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
}

TEST_F(SettingsFile, CheatLock) {
    // cheatmode becomes "1" only while cheatcode, deciphered with encryptionkey, gives computerid.
    // The steps change one input at a time, and the result must follow at once, whichever of the
    // two was set last.
    InstallCheatLock();
    SetConfig("computerid", "ABCDEFGHIJKLMNOP");
    TString code = TCipher("gamekey").EncryptString("ABCDEFGHIJKLMNOP");

    SetConfig("cheatcode", code);  // no key yet
    EXPECT_EQ(GetConfig("cheatmode"), TString("0"));
    SetConfig("encryptionkey", "gamekey");  // the lock runs again with both
    EXPECT_EQ(GetConfig("cheatmode"), TString("1"));
    // The right id enciphered under another key: deciphering it with "gamekey" does not give the
    // id back, so the mode drops to "0".
    SetConfig("cheatcode", TCipher("otherkey").EncryptString("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(GetConfig("cheatmode"), TString("0"));
    SetConfig("cheatcode", code);
    EXPECT_EQ(GetConfig("cheatmode"), TString("1"));
    SetConfig("encryptionkey", "");
    EXPECT_EQ(GetConfig("cheatmode"), TString("0"));

    // A code that does not decipher must not match a computer id that is not known yet.
    ClearConfig();
    SetConfig("encryptionkey", "gamekey");
    SetConfig("cheatcode", "not base64 at all");
    EXPECT_EQ(GetConfig("cheatmode"), TString("0"));
}

TEST_F(SettingsFile, CheatLockRunsFromTheFile) {
    SetConfig("computerid", "ABCDEFGHIJKLMNOP");
    std::string code = TCipher("k").EncryptString("ABCDEFGHIJKLMNOP").CStr();
    Write("s.xml", "<s><encryptionkey>k</encryptionkey><cheatcode>" + code + "</cheatcode></s>");
    // The lock has to be in place before the load, since it reacts as the file's values are set;
    // computerid is already known by then.
    InstallCheatLock();
    ASSERT_TRUE(LoadSettingsFile("::s.xml"));
    EXPECT_EQ(GetConfig("cheatmode"), TString("1"));
}

TEST_F(SettingsFile, LoadSettingsRecordsFoldersAndMovesToTheProgram) {
    LoadSettings();
    std::string program = GetConfig("exepath").CStr();
    std::string folder = GetConfig("programdir").CStr();
    EXPECT_EQ(GetCurrentThreadIndex(), 0);
    ASSERT_FALSE(program.empty());
    // 26 is the length of the program name, so this asks that the path ends with it.
    EXPECT_EQ(program.rfind("test_engine_files_settings"), program.size() - 26);
    // The folder keeps its final slash: "/x/bin/prog" gives "/x/bin/". current_path has none,
    // which is why the next check adds one.
    EXPECT_EQ(folder, program.substr(0, program.rfind('/') + 1));
    EXPECT_EQ(std::filesystem::current_path().string() + "/", folder);
    // The temporary root, although the current folder is now the program's: the start-up folder is
    // taken before the move.
    EXPECT_EQ(GetConfig("startupdir"), TString(m_root.c_str()));
    // No "assets/settings.xml" beside the test program: the folders are all there is.
    EXPECT_FALSE(HasConfig("cheatmode"));
}

}  // namespace
