// SPDX-License-Identifier: MIT
#pragma once

namespace shim::display {

// The status a program ends with when its display goes away.
constexpr int kDisplayLostExitStatus = 1;

// When the X server goes away (killed, its forwarding dropped), Xlib ends the program with exit() from
// inside whichever call on whichever thread notices it: static destructors then run while the program's
// objects are still in use on the stack and on other threads. This puts one handler in place for every
// Xlib connection of the process (SDL's, the GL driver's, the program's own): it says on standard error,
// after the program's name, that the display was lost, hands the same text to the program's log (see
// SetDisplayLossLog), and ends the process at once with kDisplayLostExitStatus, without destructors or exit
// handlers (Xlib allows the handler no return). Nothing is saved on the way out: what a program keeps must
// reach the disk as it changes. Call it wherever an X connection is opened; more calls change nothing.
void EndProgramOnDisplayLoss();

// The program's log, which is also told that the display was lost: called once, on the thread that noticed
// the loss, with one line (no line break); it must not use the display. Null (the default) for none.
using TDisplayLossLog = void (*)(const char* line);
void SetDisplayLossLog(TDisplayLossLog log);

}  // namespace shim::display
