// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string_view>

namespace shim {

// Every stand-in under shim/ reports through this one hook. A program may install its own writer; without
// one (and in tests) lines go to stderr. The hook may be called from any thread, one
// line at a time, without a trailing line break; lines are handed over one after another, so the hook
// must not call Log itself.
using TLogHook = std::function<void(std::string_view line)>;

// Replaces the hook; an empty function restores the stderr writer. Returns the previous hook.
TLogHook SetLogHook(TLogHook hook);

// printf-style line through the hook.
[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...);
// A line for a program's log only, of no concern to the person running it (what the system cannot do that
// changes nothing they see): through the hook like Log, but dropped where no hook is installed, so that a
// program without a log of its own keeps it off stderr.
[[gnu::format(printf, 1, 2)]] void LogDetail(const char* format, ...);

}  // namespace shim
