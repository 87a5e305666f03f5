// SPDX-License-Identifier: MIT
#include "shim/display/display_loss.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace shim::display {

namespace {

std::atomic<TDisplayLossLog> g_log{nullptr};
std::atomic<bool> g_ending{false};

int OnDisplayLost(Display* display) {
    // Two threads may notice the loss at once: the first one ends the process, the others wait for it.
    if (g_ending.exchange(true)) {
        for (;;) pause();
    }
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    const std::string line = std::string("The display was lost (the connection to the X server \"") +
                             (name != nullptr ? name : "") + "\" broke); the program ends.";
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
    if (TDisplayLossLog log = g_log.load()) log(line.c_str());
    // What the program wrote to its standard output so far is kept; nothing else runs on the way out.
    std::fflush(stdout);
    _exit(kDisplayLostExitStatus);
}

}  // namespace

void EndProgramOnDisplayLoss() {
    // Xlib keeps one handler for the process; setting it again is harmless, and it stays set.
    XSetIOErrorHandler(OnDisplayLost);
}

void SetDisplayLossLog(TDisplayLossLog log) {
    g_log.store(log);
}

}  // namespace shim::display
