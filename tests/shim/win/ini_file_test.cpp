// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shim/log/log.h"
#include "shim/win/atomic_file.h"
#include "shim/win/ini_file.h"

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qn_ini_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_path = (m_root / "settings.ini").string();
    }
    void TearDown() override { fs::remove_all(m_root); }

    void Write(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }
    std::string Read() const {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path m_root;
    std::string m_path;
};

TEST_F(IniFileTest, ReadsAsPrivateProfilesDo) {
    Write(
        "top=ignored\r\n"
        "[Def]\r\n"
        "Snd = 70 \r\n"
        "quoted=\"  spaced  \"\r\n"
        "single='x'\r\n"
        "half=\"open\r\n"
        "eq=a=b\r\n"
        "bare\r\n"
        "Snd=second\r\n"
        "[ other ]\n"
        "k=v\n"
        "[DEF]\r\n"
        "late=ignored\r\n");
    shim::IniFile ini(m_path);
    const struct {
        const char* section;
        const char* key;
        const char* fallback;
        const char* expected;
    } cases[] = {
        {"Def", "Snd", "", "70"},             // blanks around names and values are trimmed
        {"def", "SND", "", "70"},             // names match without case; the first key counts
        {"Def", "quoted", "", "  spaced  "},  // one pair of quotes is taken off
        {"Def", "single", "", "x"},
        {"Def", "half", "", "\"open"},
        {"Def", "eq", "", "a=b"},              // the first "=" splits
        {"Def", "bare", "d", ""},              // a line without "=" is a key without a value
        {"Def", "missing", "dflt  ", "dflt"},  // the fallback loses its trailing blanks
        {"Def", "late", "none", "none"},       // only the first section of a name counts
        {"other", "k", "", "v"},               // LF line ends read as well
        {"Nope", "k", "fb", "fb"},
        {"", "top", "fb", "fb"},  // lines before any section belong to none
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, c.fallback), c.expected) << c.section << "/" << c.key;
    EXPECT_TRUE(ini.HasKey("DEF", "bare"));
    EXPECT_FALSE(ini.HasKey("Def", "late"));
}

TEST_F(IniFileTest, WritesReplaceAddAndKeepTheRest) {
    Write("; settings\r\n[Def]\r\nSnd=100\r\nMuz=50\r\n\r\n[Other]\r\nA=1\r\n");
    shim::IniFile ini(m_path);
    ASSERT_TRUE(ini.WriteString("def", "SND", "70"));   // the key keeps its spelling
    ASSERT_TRUE(ini.WriteString("Def", "FS", "0"));     // after the section's last entry
    ASSERT_TRUE(ini.WriteString("New", "Key", "x y"));  // a new section at the end
    EXPECT_EQ(
        Read(),
        "; settings\r\n[Def]\r\nSnd=70\r\nMuz=50\r\nFS=0\r\n\r\n[Other]\r\nA=1\r\n\r\n[New]\r\nKey=x y\r\n");
    // What was written reads back, from this object and from a fresh one.
    EXPECT_EQ(ini.ReadString("New", "key", ""), "x y");
    EXPECT_EQ(shim::IniFile(m_path).ReadString("Def", "FS", ""), "0");
    // Names and values that would break the file's lines are refused, and the file stays.
    EXPECT_FALSE(ini.WriteString("", "k", "v"));
    EXPECT_FALSE(ini.WriteString("S", "", "v"));
    EXPECT_FALSE(ini.WriteString("S", "a=b", "v"));
    EXPECT_FALSE(ini.WriteString("S]", "k", "v"));
    EXPECT_FALSE(ini.WriteString("S", "k", "line\nbreak"));
    EXPECT_EQ(shim::IniFile(m_path).ReadString("S", "k", "none"), "none");
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(m_root)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(IniFileTest, MissingFileIsEmptyAndIsCreatedByTheFirstWrite) {
    shim::IniFile ini(m_path);
    EXPECT_TRUE(ini.IsReadable());
    EXPECT_EQ(ini.ReadString("Def", "Snd", "100"), "100");
    ASSERT_TRUE(ini.WriteString("Def", "Snd", "5"));
    EXPECT_EQ(Read(), "[Def]\r\nSnd=5\r\n");
    // A byte-order mark is read past and kept.
    Write("\xEF\xBB\xBF[A]\r\nk=1\r\n");
    ini.Reload();
    EXPECT_EQ(ini.ReadString("a", "K", ""), "1");
    ASSERT_TRUE(ini.WriteString("A", "k", "2"));
    EXPECT_EQ(Read(), "\xEF\xBB\xBF[A]\r\nk=2\r\n");
}

TEST_F(IniFileTest, AWriteRemovesTemporaryFilesThatKilledWritersLeft) {
    const auto make = [&](const std::string& name, bool old) {
        std::ofstream(m_root / name) << "half";
        if (old) fs::last_write_time(m_root / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    make("settings.ini.tmp-a1B2c3", true);
    make("settings.ini.tmp-ZZZZZZ", true);
    make("settings.ini.tmp-q9W8e7", false);  // a live writer's, perhaps
    make("settings.ini.backup", true);
    make("settings.ini.tmp-bak", true);
    make("other.ini.tmp-a1B2c3", true);
    shim::IniFile ini(m_path);
    ASSERT_TRUE(ini.WriteString("Def", "Snd", "5"));
    EXPECT_FALSE(fs::exists(m_root / "settings.ini.tmp-a1B2c3"));
    EXPECT_FALSE(fs::exists(m_root / "settings.ini.tmp-ZZZZZZ"));
    for (const char* kept :
         {"settings.ini.tmp-q9W8e7", "settings.ini.backup", "settings.ini.tmp-bak", "other.ini.tmp-a1B2c3"}) {
        EXPECT_TRUE(fs::exists(m_root / kept)) << kept;
    }
    EXPECT_EQ(Read(), "[Def]\r\nSnd=5\r\n");
}

TEST_F(IniFileTest, UnwritableOrUnreadableFilesFailWithoutDamage) {
    // A folder where the file should be: not readable as a file, so nothing replaces it.
    fs::create_directory(m_path);
    shim::IniFile folder(m_path);
    EXPECT_FALSE(folder.IsReadable());
    EXPECT_FALSE(folder.WriteString("A", "k", "v"));
    EXPECT_TRUE(fs::is_directory(m_path));
    // A file in a folder that does not exist cannot be written.
    shim::IniFile nowhere((m_root / "no" / "such.ini").string());
    EXPECT_FALSE(nowhere.WriteString("A", "k", "v"));
    EXPECT_EQ(nowhere.ReadString("A", "k", "fb"), "fb");
    // The permission bits of an existing file survive a write through the temporary file.
    const std::string other = (m_root / "mode.ini").string();
    std::ofstream(other) << "[A]\nk=1\n";
    chmod(other.c_str(), 0640);
    shim::IniFile ini(other);
    ASSERT_TRUE(ini.WriteString("A", "k", "2"));
    struct stat info;
    ASSERT_EQ(stat(other.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(IniFileTest, AFullDiskKeepsTheFileAndTheValuesAndIsLoggedOnce) {
    Write("[Def]\r\nSnd=70\r\n");
    shim::IniFile ini(m_path);
    std::vector<std::string> lines;
    const shim::TLogHook previous =
        shim::SetLogHook([&](std::string_view line) { lines.emplace_back(line); });
    for (const shim::TSaveStep step :
         {shim::TSaveStep::kWrite, shim::TSaveStep::kSync, shim::TSaveStep::kClose}) {
        shim::SetSaveFault(step, ENOSPC);
        EXPECT_FALSE(ini.WriteString("Def", "Snd", "20"));
        EXPECT_FALSE(ini.WriteString("Def", "Muz", "10"));
    }
    shim::SetSaveFault(shim::TSaveStep::kNone, 0);
    shim::SetLogHook(previous);
    EXPECT_EQ(Read(), "[Def]\r\nSnd=70\r\n");
    EXPECT_EQ(ini.ReadString("Def", "Snd", ""), "70");
    EXPECT_FALSE(ini.HasKey("Def", "Muz"));
    for (const auto& entry : fs::directory_iterator(m_root)) EXPECT_EQ(entry.path(), fs::path(m_path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(m_path), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no space left on device (writing the temporary file)"), std::string::npos)
        << lines[0];
    ASSERT_TRUE(ini.WriteString("Def", "Snd", "20"));
    EXPECT_EQ(Read(), "[Def]\r\nSnd=20\r\n");
}

}  // namespace
