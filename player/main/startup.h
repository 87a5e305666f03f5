// SPDX-License-Identifier: MIT
// Files the player looks for around its start and end.
#pragma once

#include <string>

namespace zp {

// The scene file, looked for in the current folder: the program's name (without a trailing ".exe") with
// ".zpv"; else the first "*.zpv" (in byte order of the names); else the path under [Main] Path of
// "ZPMaker.ini" in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config) or the current folder,
// whose folder then becomes the current folder. The name of the file relative to the (new) current folder;
// empty when none was found.
std::string FindSceneFile(const std::string& programName);

// Starts "fscommand\wgame.exe" of the program folder (or "fscommand\wgame"), without a shell, when it is an
// executable file of this system. False, logged, when there is none or it did not start.
bool StartFollowUpProgram();

}  // namespace zp
