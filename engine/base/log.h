// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/string.h"

namespace QN50 {

// The engine's log file, "logfile.txt" in the folder given to InitLog. Each message becomes one line: the
// local time in the C library's ctime form, ": ", the message unchanged, a line feed. The file is opened
// and closed for every line, so it is complete on disk after each call. Once the write position passes
// 102400 bytes, writing starts again at 51200 behind a wrap banner; bytes after the new position stay
// until they are overwritten. Any thread may log; lines are written one at a time.

// Chooses the folder (created when missing, one level) and deletes the log of an earlier run; the next
// line starts the file anew. An empty folder turns logging off. Until the first call nothing is logged.
void InitLog(const TString& folder);
// The log file's path; empty while logging is off.
TString GetLogPath();
// Appends one line. Failures (a folder or file that cannot be written) lose the line silently.
void Log(const TString& message);

// Says something to the person running the program: in the log, and on standard error after the program's
// file name ("quillmere: ..."). Any thread.
void TellUser(const TString& message);
// TellUser, and the message joins the notices the game shows the player: for the player's own data that a
// run could not read or keep (a damaged file set aside, settings that could not be read).
void TellPlayer(const TString& message);
// The notices of TellPlayer so far, oldest first.
std::vector<TString> GetPlayerNotices();
// Forgets them (at engine teardown, with the settings).
void ClearPlayerNotices();

// "name: description" of a Direct3D-style result code; an unknown code gives a text that carries the code.
TString DxErrorText(uint32_t code);
// Logs a failed device call as "DX Error: %s (0x%x), File %s, Line %d" with DxErrorText of the code, the
// code, the source file name and the line.
void LogDxError(uint32_t code, const char* file, int line);

}  // namespace QN50
