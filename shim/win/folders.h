// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Where a program keeps its data on this system, after the XDG base-directory rules. The engine builds its
// per-user, shared and desktop folders from these; none of them is made here except by CreateFolder.
namespace shim {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty when neither can be had.
// No trailing "/".
std::string UserDataBase();
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; empty when neither can be had. No
// trailing "/".
std::string UserConfigBase();
// The machine-wide base for game data that every user may share ("/var/games"). It is usable only where
// the administrator made it writable; callers check that after creating their folders.
std::string CommonDataBase();
// The user's desktop: XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), with
// "$HOME" expanded, when that folder exists; else $HOME/Desktop when it exists; else $HOME itself. Never
// created: a desktop folder that a headless account lacks is not wanted. Empty without $HOME.
std::string DesktopFolder();

// Creates one folder level with the given permission bits (the process umask applies). True when the
// folder exists afterwards, whether made now or before.
bool CreateFolder(const std::string& path, unsigned mode);

// The full path of the running program; empty when the system does not tell.
std::string ProgramPath();
// The current folder, without trailing "/"; empty on failure.
std::string CurrentFolder();
// Makes the folder current; false on failure.
bool SetCurrentFolder(const std::string& path);

}  // namespace shim
