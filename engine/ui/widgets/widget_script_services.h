// SPDX-License-Identifier: MIT
#pragma once

#include "engine/ui/window_script.h"

namespace QN50 {

// What the window Lua API asks of the built-in widgets: labels of text windows and buttons, button
// commands and toggle states, and the images of image windows. Movies cannot be played here, so none is
// ever made.
class TWidgetScriptServices : public TWindowScriptServices {
public:
    bool GetLabel(TWindow* window, TString& label) override;
    bool SetLabel(TWindow* window, const TString& label) override;
    bool SetCommand(TWindow* window, std::unique_ptr<TLuaFunction> function) override;
    bool GetToggleState(TWindow* window, bool& on) override;
    bool SetToggleState(TWindow* window, bool on) override;
    bool SetBitmap(TWindow* window, const TString& image, float scale) override;
    bool IsImageLoaded(TWindow* window) override;
    void RegisterWindowTypes(TWindowScript& script) override;
};

}  // namespace QN50
