// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/string.h"

namespace QN50 {

// The command line is one text. Every switch is found by a plain, case-sensitive substring search
// anywhere in it: no tokens, no order ("-wnd=", "--multiple", "-mirvo", "-vantor", "-ossken", "--axtest",
// "--cheat", "options=", "-pq=", "-wd=", "-host=", "--stringtest").

// The process's command line, set once by EngineMain; every later switch test reads it.
void SetCommandLine(const TString& text);
const TString& GetCommandLine();
// The process's command line contains the text.
bool HasSwitch(const char* name);
// "-pq=": the hosted portal edition.
bool HasPqSwitch();

// The arguments of a program (without the program itself) as one command line, joined by single spaces.
// The value of an argument holding a blank is put in double quotes (the text after its first "=", or the
// whole argument), so "-wd=" can name a folder with a space as it would be typed: -wd="/tmp/a b".
TString JoinArguments(int argc, const char* const* argv);

// The host window of "-wnd=": the text after it read as a hexadecimal number (as C's "%x"); 0 when the
// switch is missing, no digit follows or the number does not fit 32 bits.
uint32_t ParseHostWindow(const TString& commandLine);

// The code of "--cheat": the text from the 8th character after the start of the switch (the switch and
// one separator are skipped) to the first space; empty when the command line ends before.
TString ParseCheatCode(const TString& commandLine);

// The name=value pairs of "options=", in order. After the switch, while the rest neither is empty nor
// begins with a space: the name runs to the first "=" (none ends the list); the value runs to the next
// "&", or without one to the next space, or to the end. So one space separates pairs as "&" does and two
// end the list.
std::vector<std::pair<TString, TString>> ParseOptions(const TString& commandLine);

// The folder of "-wd=": quoted (the quotes removed, up to the closing quote) or up to the first space.
// False when the switch is missing.
bool ParseWorkingFolder(const TString& commandLine, TString* folder);

// The program of "-host=" (one word, at most 259 bytes); empty when the switch is missing.
TString ParseHostProgram(const TString& commandLine);

}  // namespace QN50
