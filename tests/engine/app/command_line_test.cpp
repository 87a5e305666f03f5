// SPDX-License-Identifier: MIT
// Command-line switches: substring search, "options=" pairs, "--cheat", "-wd=", "-host=", "-wnd=".
#include "engine/app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace QN50 {
namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

// Checks how switches and their values are read from a single command-line string, and how
// JoinArguments builds such a string from argv. The parsing tests pass their line directly, while
// the switch test sets it through SetCommandLine before asking. Options copies the parsed pairs
// into standard strings, so that they compare by content with the literals in the table.
TPairs Options(const char* commandLine) {
    TPairs pairs;
    for (const auto& [name, value] : ParseOptions(commandLine)) pairs.emplace_back(name.CStr(), value.CStr());
    return pairs;
}

// An entry without "=" yields no pair, but "a=" yields one with an empty value. A space right
// after "options=" leaves the list empty.
TEST(CommandLine, OptionPairs) {
    const struct {
        const char* line;
        TPairs pairs;
    } cases[] = {
        {"options=width=1&height=2", {{"width", "1"}, {"height", "2"}}},
        // One space separates pairs as "&" does; two end the list.
        {"options=a=1 b=2", {{"a", "1"}, {"b", "2"}}},
        {"options=a=1  b=2", {{"a", "1"}}},
        {"options=novalue", {}},
        {"-x options=a=&b=3", {{"a", ""}, {"b", "3"}}},
        // The rest of the line is read as pairs, switches included.
        {"options=a=1 -wd=here", {{"a", "1"}, {"-wd", "here"}}},
        {"options= a=1", {}},
        {"--multiple", {}},
    };
    // The line is printed on failure, to tell which row broke.
    for (const auto& c : cases) EXPECT_EQ(Options(c.line), c.pairs) << c.line;
}

// The last literal is split in two because the "C" of "CODE" is a hex digit and would be read as
// part of the escape before it.
TEST(CommandLine, CheatCodeSkipsOneSeparatorAndEndsAtASpace) {
    EXPECT_STREQ(ParseCheatCode("--cheat=ABC DEF").CStr(), "ABC");
    EXPECT_STREQ(ParseCheatCode("x --cheat:KEY").CStr(), "KEY");
    EXPECT_STREQ(ParseCheatCode("--cheat").CStr(), "");
    EXPECT_STREQ(ParseCheatCode("--cheat=").CStr(), "");
    // The separator is one character, whatever its size in bytes.
    EXPECT_STREQ(ParseCheatCode("--cheat\xC3\xA9"
                                "CODE")
                     .CStr(),
                 "CODE");
}

TEST(CommandLine, WorkingFolderQuotedOrToTheFirstSpace) {
    TString folder;
    ASSERT_TRUE(ParseWorkingFolder("-wd=\"/tmp/a b\" --multiple", &folder));
    EXPECT_STREQ(folder.CStr(), "/tmp/a b");
    ASSERT_TRUE(ParseWorkingFolder("-wd=/tmp/ab --multiple", &folder));
    EXPECT_STREQ(folder.CStr(), "/tmp/ab");
    // A quote that is never closed runs to the end of the line.
    ASSERT_TRUE(ParseWorkingFolder("-wd=\"/tmp/open", &folder));
    EXPECT_STREQ(folder.CStr(), "/tmp/open");
    EXPECT_FALSE(ParseWorkingFolder("--multiple", &folder));
}

TEST(CommandLine, HostProgramIsOneBoundedWord) {
    EXPECT_STREQ(ParseHostProgram("-host=/usr/bin/browser --x").CStr(), "/usr/bin/browser");
    EXPECT_STREQ(ParseHostProgram("--axtest").CStr(), "");
    const std::string longWord = "-host=" + std::string(400, 'a');
    // The word of 400 letters comes back cut to 259 bytes.
    EXPECT_EQ(ParseHostProgram(longWord.c_str()).ByteLength(), 259);
}

// 0 is the answer for a missing switch, for text that is no number and for a value that does not
// fit, as well as for a written 0. The "0x" prefix is optional.
TEST(CommandLine, HostWindowIsHexadecimal) {
    EXPECT_EQ(ParseHostWindow("-wnd=1a00004 --x"), 0x1a00004u);
    EXPECT_EQ(ParseHostWindow("-wnd=0x20"), 0x20u);
    EXPECT_EQ(ParseHostWindow("-wnd=0"), 0u);
    EXPECT_EQ(ParseHostWindow("-wnd=zz"), 0u);
    EXPECT_EQ(ParseHostWindow("-wnd=123456789"), 0u);  // more than 32 bits
    EXPECT_EQ(ParseHostWindow("--multiple"), 0u);
}

TEST(CommandLine, SwitchesAreCaseSensitiveSubstrings) {
    // "--multiple" is found in the middle of "x--multiplex", while "-PQ" does not count as "-pq".
    SetCommandLine("game.exe x--multiplex -PQ=1");
    EXPECT_TRUE(HasSwitch("--multiple"));
    EXPECT_FALSE(HasPqSwitch());
    SetCommandLine("-pq=1");
    EXPECT_TRUE(HasPqSwitch());
}

TEST(CommandLine, ValuesWithBlanksAreQuoted) {
    // The program's own name is left out of the joined line. In a switch the quotes go around the
    // value after "=", not around the whole argument.
    const char* argv[] = {"quillmere", "-wd=/tmp/a b", "--multiple", "two words", "options=a=1&b=2"};
    const TString line = JoinArguments(5, argv);
    EXPECT_STREQ(line.CStr(), "-wd=\"/tmp/a b\" --multiple \"two words\" options=a=1&b=2");
    TString folder;
    // The joined line must read back to the same folder, blank included.
    ASSERT_TRUE(ParseWorkingFolder(line, &folder));
    EXPECT_STREQ(folder.CStr(), "/tmp/a b");
}

}  // namespace
}  // namespace QN50
