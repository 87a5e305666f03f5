// SPDX-License-Identifier: MIT
#include "engine/ui/message.h"

#include <lua.hpp>

#include "engine/lua/lua_helpers.h"

namespace QN50 {

namespace {

// Carries messages between C++ and Lua as userdata that hold one owning pointer.
// PushMessageUserdata wraps a message, MessageSlot recognises such a value by its metatable, and
// the readers and the finalizer reach the pointer through that check. TLuaMessageWrapper goes the
// other way: it holds on to the Lua value and copies the fields of the message inside.
const char kMessageMetatable[] = "kvMessageMetatable";

TMessage** MessageSlot(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, kMessageMetatable);
    const bool isMessage = lua_rawequal(L, -1, -2);
    // Both metatables go before index is used again, so a negative index still counts from the
    // caller's stack top. A missing registry entry reads as nil and compares unequal.
    lua_pop(L, 2);
    return isMessage ? static_cast<TMessage**>(lua_touserdata(L, index)) : nullptr;
}

int MessageGc(lua_State* L) {
    if (TMessage** slot = MessageSlot(L, 1)) {
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

int MessageIndex(lua_State* L) {
    TMessage* message = ToMessage(L, 1);
    if (!message) return 0;
    const char* key = lua_tostring(L, 2);
    if (key && std::strcmp(key, "type") == 0) {
        lua_pushinteger(L, message->GetType());
    } else if (key && std::strcmp(key, "name") == 0) {
        PushString(L, message->GetName());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

}  // namespace

TMessage::TMessage(int type, const TString& name, int parameter)
    : m_type(type), m_name(name), m_parameter(parameter) {}

TMessage::~TMessage() = default;

TMessage* TLuaMessage::GetMessage() const {
    lua_State* L = GetState();
    if (!Push(L)) return nullptr;
    // The pointer stays owned by the userdata and is good only while that Lua value lives.
    TMessage* message = ToMessage(L, -1);
    lua_pop(L, 1);
    return message;
}

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* L) : TMessage(kGeneric, TString()), m_message(L) {
    if (const TMessage* message = m_message.GetMessage()) {
        // The base part is built before m_message exists, so the real fields can be filled in only
        // here.
        m_type = message->GetType();
        m_name = message->GetName();
        m_parameter = message->GetParameter();
        m_target = message->GetTarget();
    }
}

TLuaMessageWrapper::~TLuaMessageWrapper() = default;

void RegisterMessageMetatable(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kMessageMetatable);
    const bool present = lua_istable(L, -1);
    lua_pop(L, 1);
    // Replacing the table would make MessageSlot reject every userdata created with the earlier
    // one.
    if (present) return;
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, MessageGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, MessageIndex);
    lua_setfield(L, -2, "__index");
    lua_setfield(L, LUA_REGISTRYINDEX, kMessageMetatable);
}

void PushMessageUserdata(lua_State* L, TMessage* message) {
    // The metatable goes on first, so that no allocation can leave a userdata without its "__gc".
    RegisterMessageMetatable(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kMessageMetatable);
    auto** slot = static_cast<TMessage**>(lua_newuserdata(L, sizeof(TMessage*)));
    *slot = message;
    // The stack holds metatable, userdata; swapping them lets lua_setmetatable pop the table and
    // leave the userdata on top for the caller.
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
}

TMessage* ToMessage(lua_State* L, int index) {
    TMessage** slot = MessageSlot(L, index);
    return slot ? *slot : nullptr;
}

}  // namespace QN50
