// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/settings.h"
#include "engine/base/string.h"

namespace QN50 {

// The settings file and the cheat lock, on top of the plain settings table of engine/base/settings.h.
//
// The settings file is XML: each child element of the root element becomes a setting named after the
// element, with the element's text as its value (the empty text when it has none); attributes and deeper
// elements are ignored, and a later element replaces an earlier one of the same name. It may be stored
// compressed ("ZXML").
//
// The cheat lock keeps "cheatmode" at "1" only while "cheatcode" is the computer's own identity
// ("computerid") enciphered with the game's key ("encryptionkey") in Base64 text form; otherwise "0". It runs
// whenever "encryptionkey" or "cheatcode" is set (once LoadSettings or InstallCheatLock has run) and once
// after the settings file is read.

// The program's first call: makes the calling thread engine thread 0; records "exepath" (the program
// file), "programdir" (its folder, ending in "/") and "startupdir" (the current folder at start); makes the
// program folder current; installs the cheat lock and reads "::assets/settings.xml". A missing or malformed
// settings file is no error: the store then keeps the folder settings only.
void LoadSettings();
// Step two of LoadSettings alone.
void RecordProgramFolders();
// Reads one settings file (a virtual path) into the store, then runs the cheat lock. False when it cannot
// be read or parsed; nothing is set then. A file that is there but cannot be read is told the player, with
// the reason (TellPlayer: the log, standard error and the game's notices; the log may not be open yet, so
// ReportMissingDataKey logs it again). Elements naming settings the program records itself
// (IsProgramRecordedSetting) are skipped and said on standard error (LogEarlySettingsMessages logs that
// once the log is open).
bool LoadSettingsFile(const TString& path);
// Logs what LoadSettingsFile said while the log was not open yet (the engine calls it once the log is).
void LogEarlySettingsMessages();

// Tells the player once per run (TellPlayer) that the game's data key ("encryptionkey") is
// missing (with the reason the settings file gave, if any). The stores enciphered with it, the preferences
// and the local scores, call it and then write nothing in that run: what they wrote could not be read back
// once the key is there again.
void ReportMissingDataKey();

// Makes SetConfig run the cheat lock for "encryptionkey" and "cheatcode" (LoadSettings does this).
void InstallCheatLock();
// Takes it away again (at engine teardown).
void RemoveCheatLock();
// Sets "cheatmode" from the current "encryptionkey", "cheatcode" and "computerid".
void RunCheatLock();

}  // namespace QN50
