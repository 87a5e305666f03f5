// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/string.h"
#include "engine/ui/input_event.h"

namespace QN50 {

// The engine key code of a virtual key (shim/app/messages.h). The numeric pad gives its characters
// ("0" to "9", "*", "+", "-", ".", "/", and 10 for the separator), the punctuation keys of a US keyboard
// their unshifted characters, except that the "=" key gives "+".
int32_t TranslateVirtualKey(int virtualKey);

// The name of an engine key code with a name of its own ("Enter", "Paste", "PageUp" ...); empty for the
// others.
TString GetKeyCodeName(int32_t code);

}  // namespace QN50
