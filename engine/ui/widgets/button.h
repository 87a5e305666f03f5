// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/texture.h"
#include "engine/ui/layered_window.h"
#include "engine/ui/modal_window.h"

struct lua_State;

namespace QN50 {

class TLuaFunction;
class TSound;

// The built-in button ("Button"): a four-layer window showing its state images. Push, toggle and radio
// buttons are one class with a type. It follows the mouse through its modal's mouse-over list, plays a
// press and a hover sound, tests clicks against an optional hit mask and, when pressed, posts a
// kButtonPress message and runs its click action (usually a Lua function). The role flags default,
// cancel and close serve the Enter and Escape keys and the closing of modal windows.
class TButton : public TLayeredWindow, public TPressable {
public:
    enum EType : uint32_t { kPush = 0, kToggle = 1, kRadio = 2 };
    // Mouse states.
    enum EState : uint32_t { kNormal = 0, kPressed = 1, kHover = 2 };
    // Role flags in the window flag word (the radio-group start is TWindow::kBeginGroup).
    enum EButtonFlags : uint32_t {
        kSendToParent = 0x10000,  // the press message goes to the parent of the top modal
        kClose = 0x20000,         // pressing closes the modal
        kDefault = TPressable::kDefaultRole,  // pressed by Enter
        kCancel = TPressable::kCancelRole,    // pressed by Escape
    };
    // Sound slots.
    enum ESound : int32_t { kPressSound = 1, kHoverSound = 2 };

    // The click action.
    class Action {
    public:
        virtual ~Action() = default;
        virtual void Run(TButton* button) = 0;
    };
    // A Lua function run in the window script's coroutine; the command may ask "GetButtonName()" which
    // button ran it.
    class LuaAction : public Action {
    public:
        // Takes the function.
        explicit LuaAction(TLuaFunction* function);
        ~LuaAction() override;
        void Run(TButton* button) override;

    private:
        std::unique_ptr<TLuaFunction> m_function;
    };
    // Sets "GetButtonName" in the script's main state to answer with this name (button_lua.cpp).
    static void BindButtonName(lua_State* L, const TString& name);

    QN_CLASS_IDENTITY_BY(TButton, TLayeredWindow, Create);
    // The creator of a new button; its address is the class token of "Button".
    static TWindow* Create();

    TButton();
    // Leaves the mouse-over list first.
    ~TButton() override;
    // Shows the normal state.
    bool Activate() override;
    // Keys "sound", "rolloversound", "mask", "type", "scale", "sendToParent", "beginGroup", "close",
    // "default", "cancel", "on", "graphics" (with "hflip", "vflip", "rotate") and "command".
    void Init(const TWindowStyle& style) override;
    void PostChildrenInit(const TWindowStyle& style) override;
    bool OnLButtonDown(TPoint point) override;
    bool OnLButtonUp(TPoint point) override;
    bool OnMouseMove(TPoint point) override;
    bool OnMouseLeave() override;

    // Plays the press sound and runs DoPress; switches a radio or toggle button when the press went
    // ahead. True when the button's modal is still the top modal afterwards; otherwise the button leaves
    // and the result is false.
    bool Press() override;
    // Shows the layer of the new mouse state; entering a state other than pressed plays that state's
    // sound (in practice: hovering plays the hover sound).
    virtual void SetImageState(uint32_t newState, uint32_t oldState);
    virtual void SetState(uint32_t state);

    // Posts the close and press messages and runs the action. True when the action took the button off
    // the screen.
    bool DoPress();

    void SetType(uint32_t type) { m_type = type & 0xF; }
    uint32_t GetType() const { return m_type; }
    uint32_t GetState() const { return m_state; }
    // A radio button switched on switches off the other buttons of its group.
    void SetToggleState(bool on);
    bool IsToggledOn() const { return m_on; }
    void Toggle();
    // name + "?inmemory"; a name that finds no sound empties the slot.
    void SetSound(int32_t index, const TString& name);
    std::shared_ptr<TSound> GetSound(int32_t index) const;
    // Copies the texture's pixels as the hit mask (null: no mask).
    void SetMask(const TTexturePtr& texture);
    bool HasMask() const { return m_maskWidth > 0 && m_maskHeight > 0; }
    // Takes the action (null: none); the previous one is deleted.
    void SetAction(Action* action);
    Action* GetAction() const { return m_action.get(); }

    // The label is the descendant window named "label": when it is a text window its label is set or
    // read, else setting does nothing and reading gives "".
    void SetLabel(const TString& label);
    TString GetLabel();

    // True when the point (button coordinates) misses the button: outside its rectangle, or on a mask
    // pixel whose red, green and blue are all 19 or less. A miss makes the button leave first.
    bool IsOff(TPoint point);

private:
    uint32_t LayerOf(uint32_t state) const;
    void PlaySound(int32_t index) const;
    bool IsOnScreen() const;

    uint32_t m_type = kPush;
    uint32_t m_state = kNormal;
    bool m_on = false;
    std::unique_ptr<Action> m_action;
    std::array<std::shared_ptr<TSound>, 3> m_sounds;
    std::vector<uint32_t> m_mask;
    int32_t m_maskWidth = 0;
    int32_t m_maskHeight = 0;
};

// Visits a parent's children to switch off the other buttons of a radio button's group: the first pass
// finds the group start (the last window with kBeginGroup up to the button itself), the second switches
// off every button from the group start to the next group start.
class TRadioButtonSpider : public TWindowSpider {
public:
    explicit TRadioButtonSpider(TButton* button) : m_button(button) {}
    bool Visit(TWindow* child) override;
    void StartClearing() { m_clearing = true; }
    TWindow* GetGroupStart() const { return m_groupStart; }

private:
    TButton* m_button;
    TWindow* m_groupStart = nullptr;
    bool m_clearing = false;
    bool m_inGroup = false;
};

}  // namespace QN50
