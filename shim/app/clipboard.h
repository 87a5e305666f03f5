// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace shim::app {

// The system clipboard, as UTF-8 text. Needs the framework's video system (TFramework::Init); without it
// both calls fail. Main thread only.

// Replaces the clipboard's contents with the text; false when the clipboard cannot be written.
bool SetClipboardText(const std::string& text);
// The clipboard's text; false (and an empty text) when there is none or it cannot be read.
bool GetClipboardText(std::string* text);

}  // namespace shim::app
