// SPDX-License-Identifier: MIT
#pragma once

namespace shim::gfx {

// The GL libraries are unloaded when the window system shuts down, before the leak check at exit; their own
// allocations then show up without a module name, and the suppressions that name those libraries cannot
// match them (nor will the thread checker see a suppressed library go). In sanitizer builds this keeps
// every GL library loaded so far mapped until exit; elsewhere it does nothing. Call once a GL window or
// context is made.
void KeepGlDriverMapped();

}  // namespace shim::gfx
