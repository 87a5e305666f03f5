// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/lua/lua_binding.h"
#include "game/vp/sprite.h"
#include "game/vp/window.h"

// The window "Hints", companion of the level's button "hintButton" (its sibling): a compass that is
// lively while a hint may be asked for and dull otherwise. A request (the Lua function "ShowHint", bound
// to the most recently initialised hints window) sends the message "ShowHint" to the top modal window,
// restarts the timer's hint clock and disables the button; the draw pass enables it again once the
// timer's hint period has passed. The level marks the window disabled while nothing is left to hint.
// Main thread only.
class CHints : public vpCWindowKV {
public:
    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(CHints, vpCWindowKV, ClassId);

    CHints();
    ~CHints() override;

    void OnInit(vpIWindowStyle* style) override;
    void OnDraw() override;

    void UseHint();

    bool IsDisabled() const { return m_disabled; }
    void SetDisabled(bool disabled) { m_disabled = disabled; }
    bool IsReady() const { return m_ready; }

private:
    // The global the window's hint function has in the game's Lua state, and the message it sends.
    static constexpr const char* kShowHint = "ShowHint";

    // "ShowHint" in the game's Lua state (hints_window_lua.cpp).
    void BindLuaFunctions(lua_State* L);
    // Sets or clears the button's enabled flag; a disabled button's pictures and label are dimmed.
    void SetButtonEnabled(bool enabled);

    bool m_disabled = false;
    bool m_ready = true;
    std::shared_ptr<vpIAnimatedSprite> m_activeCompass;
    std::shared_ptr<vpIAnimatedSprite> m_inactiveCompass;
    bool m_counted = false;
    QN50::TLuaBindingOwner m_binding{this};
};
