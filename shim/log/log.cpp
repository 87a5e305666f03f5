// SPDX-License-Identifier: MIT
#include "shim/log/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace shim {

namespace {

// Formats printf-style lines and hands them to one replaceable hook, or to stderr without one. Log
// and LogDetail format on the calling thread before the lock is taken, then meet in Write. The
// mutex and the hook are function-local statics, so a line logged during static initialisation
// finds them ready.
std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}

TLogHook& Hook() {
    static TLogHook hook;
    return hook;
}

}  // namespace

TLogHook SetLogHook(TLogHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    TLogHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

namespace {

std::string FormatLine(const char* format, va_list args) {
    char small[512];
    va_list copy;
    // The first vsnprintf uses up args; a second pass needs its own copy.
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof(small), format, args);
    std::string line;
    if (needed < 0) {
        line = format;
    } else if (static_cast<size_t>(needed) < sizeof(small)) {
        line.assign(small, static_cast<size_t>(needed));
    } else {
        // One byte more for the terminator: 600 characters need 601, cut back to 600 afterwards.
        // Up to 511 characters fit the stack buffer.
        line.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(line.data(), line.size(), format, copy);
        line.resize(static_cast<size_t>(needed));
    }
    va_end(copy);
    return line;
}

void Write(const std::string& line, bool toStderr) {
    // The hook runs under the lock so that a hook being replaced is never called half-destroyed; lines
    // from several threads are written whole, one after another.
    std::lock_guard<std::mutex> lock(HookMutex());
    if (Hook()) {
        Hook()(line);
    } else if (toStderr) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace

void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = FormatLine(format, args);
    va_end(args);
    Write(line, true);
}

void LogDetail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = FormatLine(format, args);
    va_end(args);
    Write(line, false);
}

}  // namespace shim
