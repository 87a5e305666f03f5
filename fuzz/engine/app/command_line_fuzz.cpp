// SPDX-License-Identifier: MIT
// Reads the input as the program's command line: every switch parser over it, and the arguments split at
// zero bytes joined back into one line and parsed again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/command_line.h"

using namespace QN50;

namespace {

void ParseAll(const TString& line) {
    ParseHostWindow(line);
    ParseCheatCode(line);
    ParseOptions(line);
    TString folder;
    ParseWorkingFolder(line, &folder);
    ParseHostProgram(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseAll(TString(text.c_str(), static_cast<int32_t>(text.size())));

    std::vector<std::string> arguments;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const TString joined = JoinArguments(static_cast<int>(argv.size()), argv.data());
    SetCommandLine(joined);
    ParseAll(GetCommandLine());
    HasSwitch("--multiple");
    HasPqSwitch();
    return 0;
}
