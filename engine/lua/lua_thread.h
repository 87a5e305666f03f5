// SPDX-License-Identifier: MIT
#pragma once

#include "engine/lua/script.h"

namespace QN50 {

class TLuaFiber;
class TLuaObjectWrapper;

// A script coroutine: a TScript on the coroutine's own state, sharing the globals of the parent state.
// With cstack >= 0 it runs on a fiber of its own (engine/lua/lua_fiber.h), so it may wait at any C depth;
// with a negative cstack it is a plain Lua coroutine. The parent state must stay open until the thread
// is deleted. A thread may be deleted while its coroutine runs (from inside it too); the coroutine then
// runs on until it waits or ends and is never resumed again.
class TLuaThread : public TScript {
public:
    TLuaThread(lua_State* parentState, int cstack);
    ~TLuaThread() override;

    bool IsThread() const override { return true; }
    TLuaFiber* GetFiber() const { return m_fiber; }

private:
    TLuaThread(lua_State* parentState, TLuaFiber* fiber, int cstack);

    TLuaFiber* m_fiber;
    TLuaObjectWrapper* m_object = nullptr;  // keeps the coroutine object alive
};

}  // namespace QN50
