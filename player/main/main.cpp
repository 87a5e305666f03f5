// SPDX-License-Identifier: MIT
// Tessaly: plays the scene file beside the program ("tessaly.zpv"). A first argument "/TESTMODE" keeps the
// window out of full screen.
#include "player/main/form_main.h"
#include "shim/win/folders.h"

#include <filesystem>

int main(int argc, char** argv) {
    zp::TFormOptions options;
    for (int i = 1; i < argc; ++i) options.Arguments.emplace_back(argv[i]);
    std::filesystem::path program = shim::ProgramPath();
    if (program.empty() && argc > 0) program = argv[0];
    options.ProgramName = program.filename().string();
    options.ProgramFolder = program.parent_path().string();
    zp::TFormMain form(std::move(options));
    if (!form.Create()) return 1;
    form.Run();
    return 0;
}
