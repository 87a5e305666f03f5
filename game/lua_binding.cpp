// SPDX-License-Identifier: MIT
#include "game/lua_binding.h"

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace {

// Keeps the two tables behind the Lua bindings: live objects by id, and the native function used
// for each pair of global name and id. An owner enters its object when constructed and removes its
// entries when destroyed, while Lua closures carry just the id and look the object up. Unbinding
// first checks that the global still matches the recorded function and id. Ids count up from 1, so
// 0 can stand for no id.
uint64_t g_nextId = 1;

// Built on first use, so an owner created during static initialization finds the table ready.
std::unordered_map<uint64_t, void*>& LiveObjects() {
    static std::unordered_map<uint64_t, void*> live;
    return live;
}

// (global name, binding id) -> the closure function of that binding.
std::map<std::pair<std::string, uint64_t>, lua_CFunction>& Bindings() {
    static std::map<std::pair<std::string, uint64_t>, lua_CFunction> bindings;
    return bindings;
}

}  // namespace

TLuaBindingOwner::TLuaBindingOwner(void* object) : m_id(g_nextId++) {
    LiveObjects()[m_id] = object;
}

TLuaBindingOwner::~TLuaBindingOwner() {
    LiveObjects().erase(m_id);
    auto& bindings = Bindings();
    for (auto it = bindings.begin(); it != bindings.end();) {
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        it = it->first.second == m_id ? bindings.erase(it) : std::next(it);
    }
}

void* TLuaBindingOwner::Find(uint64_t id) {
    const auto it = LiveObjects().find(id);
    return it == LiveObjects().end() ? nullptr : it->second;
}

namespace lua_binding_detail {

void RememberBinding(const char* name, uint64_t id, lua_CFunction call) {
    Bindings()[{name, id}] = call;
}

lua_CFunction FindBinding(const char* name, uint64_t id) {
    const auto it = Bindings().find({name, id});
    return it == Bindings().end() ? nullptr : it->second;
}

bool IsBoundTo(lua_State* L, const char* name, lua_CFunction call, uint64_t id) {
    lua_getglobal(L, name);
    bool bound = false;
    // A null function is refused first, because lua_tocfunction also gives null for values that
    // are not C functions. The upvalue is pushed only on success, which is why its pop is inside
    // the branch.
    if (call && lua_tocfunction(L, -1) == call && lua_getupvalue(L, -1, 1)) {
        const void* block = lua_touserdata(L, -1);
        uint64_t blockId = 0;
        // The block's type is unknown here, so only its leading bytes are read: the id must stay
        // the first member of TBlock.
        if (block && lua_objlen(L, -1) >= sizeof(blockId)) std::memcpy(&blockId, block, sizeof(blockId));
        bound = blockId == id;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return bound;
}

}  // namespace lua_binding_detail

bool IsLuaFunctionBound(lua_State* L, const char* name, const TLuaBindingOwner& owner) {
    using namespace lua_binding_detail;
    return IsBoundTo(L, name, FindBinding(name, owner.GetId()), owner.GetId());
}

void UnbindLuaFunction(lua_State* L, const char* name, const TLuaBindingOwner& owner) {
    if (!IsLuaFunctionBound(L, name, owner)) return;
    lua_pushnil(L);
    lua_setglobal(L, name);
}

void RunGameLuaString(const char* text) {
    QN50::TWindowManager* manager = QN50::TWindowManager::Get();
    if (manager && manager->GetWindowScript()) manager->GetWindowScript()->DoLuaString(text);
}

lua_State* GetGameLuaState() {
    QN50::TWindowManager* manager = QN50::TWindowManager::Get();
    QN50::TWindowScript* script = manager ? manager->GetWindowScript() : nullptr;
    return script ? script->GetLuaState() : nullptr;
}
