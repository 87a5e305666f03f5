// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace shim::canvas {
class TCanvasWindow;
}

namespace shim::vcl {

enum class EMessageKind { Error, Warning, Information };

// Shows a message box with an OK button over the window (or on its own) and waits until it is
// dismissed. Texts are UTF-8. The message always goes to the log first; where nothing can be shown (a video
// driver without windows, as in tests) that is all, and where the system fails to show the box (no display,
// no message system) a second line says so, with the reason. True when a box was shown.
bool ShowMessageBox(const std::string& text, const std::string& caption, EMessageKind kind,
                    canvas::TCanvasWindow* parent = nullptr);

}  // namespace shim::vcl
