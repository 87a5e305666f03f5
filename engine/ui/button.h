// SPDX-License-Identifier: MIT
#pragma once

#include "engine/ui/layered_window.h"

namespace QN50 {

// The built-in button ("Button"): a four-layer window showing its state images.
//
// This is the part of the button the window system core relies on (class identity, the role flags and
// the press operation that hot keys and the Enter and Escape keys of a modal use); the button's
// description keys, images, sounds, mouse states, hit mask and click actions come with the widgets.
class TButton : public TLayeredWindow {
public:
    // Role flags in the window flag word.
    enum EButtonFlags : uint32_t {
        kSendToParent = 0x10000,  // the press message goes to the parent of the top modal
        kClose = 0x20000,         // pressing closes the modal
        kDefault = 0x40000,       // pressed by Enter
        kCancel = 0x80000,        // pressed by Escape
    };

    // The creator of a new button; its address is the class token of "Button".
    static TClassId GetClassId();
    static TWindow* Create();

    TButton();
    const char* GetClassName() const override;
    bool IsKindOf(TClassId classId) const override;
    bool IsClass(TClassId classId) const override;
    ~TButton() override;

    // Runs the button's press action. True when the press ended the button's part (its modal stays on
    // top and nothing else is to happen); false otherwise. The base button has no action and reports
    // false.
    virtual bool Press();
};

}  // namespace QN50
