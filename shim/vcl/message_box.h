// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace shim::canvas {
class TCanvasWindow;
}

namespace shim::vcl {

enum class EMessageKind { Error, Warning, Information };

// Shows a message box with an OK button over the window (or on its own) and waits until it is
// dismissed. Texts are UTF-8. Where nothing can be shown (no display, or a video driver without
// windows, as in tests) the message goes to the log instead. True when a box was shown.
bool ShowMessageBox(const std::string& text, const std::string& caption, EMessageKind kind,
                    canvas::TCanvasWindow* parent = nullptr);

}  // namespace shim::vcl
