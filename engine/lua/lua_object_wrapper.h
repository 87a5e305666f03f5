// SPDX-License-Identifier: MIT
#pragma once

struct lua_State;

namespace QN50 {

// Keeps one Lua value alive for engine code: the value is stored in the Lua registry under the key
// light-userdata(this wrapper's address), so every wrapper holds an entry of its own; the destructor
// clears it. Wrappers are not copied (their identity is the key).
//
// The reference is kept through the main state of the Lua universe (registered by the script that
// created it, see SetMainLuaState) rather than the coroutine that made the wrapper, so a wrapper may
// outlive that coroutine. The state itself must outlive the wrapper.
class TLuaObjectWrapper {
public:
    // Takes the value on top of L's stack (popped) into the registry.
    explicit TLuaObjectWrapper(lua_State* L);
    // A second reference to the value another wrapper holds.
    explicit TLuaObjectWrapper(const TLuaObjectWrapper& other);
    virtual ~TLuaObjectWrapper();

    TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;

    // Pushes the value onto L (any thread of the same universe), or onto the wrapper's state when L is
    // null. False (nothing pushed) when the stack cannot grow.
    bool Push(lua_State* L = nullptr) const;
    // The main state the reference lives in.
    lua_State* GetState() const { return m_state; }

private:
    lua_State* m_state;
};

// A Lua function held by engine code (commands, button actions).
class TLuaFunction : public TLuaObjectWrapper {
public:
    explicit TLuaFunction(lua_State* L) : TLuaObjectWrapper(L) {}
};

// Records L as the main state of its universe, so that wrappers made on its coroutines keep their
// references through it. Called by a script that creates its own state.
void SetMainLuaState(lua_State* L);
// The recorded main state of L's universe, or L itself when none was recorded.
lua_State* GetMainLuaState(lua_State* L);

}  // namespace QN50
