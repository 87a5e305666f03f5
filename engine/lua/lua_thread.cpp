// SPDX-License-Identifier: MIT
#include "engine/lua/lua_thread.h"

#include "engine/lua/lua_fiber.h"
#include "engine/lua/lua_object_wrapper.h"

namespace QN50 {

TLuaThread::TLuaThread(lua_State* parentState, int cstack)
    : TLuaThread(parentState, new TLuaFiber(parentState, cstack), cstack) {}

TLuaThread::TLuaThread(lua_State* parentState, TLuaFiber* fiber, int cstack)
    : TScript(fiber->GetState()), m_fiber(fiber) {
    // The fiber left the coroutine object on the parent's stack.
    m_object = new TLuaObjectWrapper(parentState);
    if (cstack < 0) DisableLuaJit(GetLuaState());
}

TLuaThread::~TLuaThread() {
    *GetAliveFlag() = false;
    delete m_object;
    delete m_fiber;
    ForgetState();
}

}  // namespace QN50
