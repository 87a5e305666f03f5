// SPDX-License-Identifier: MIT
#include "engine/ui/window_script.h"

#include <lua.hpp>

#include "engine/base/format.h"
#include "engine/ui/lua_helpers.h"
#include "engine/ui/lua_object_wrapper.h"
#include "engine/ui/message.h"

namespace QN50 {

TWindowScript::TWindowScript() {
    RegisterMessageMetatable(GetLuaState());
}

TWindowScript::~TWindowScript() = default;

void TWindowScript::PushParent(TWindow* window) {
    if (window) m_parents.push_back(window);
}

void TWindowScript::SetParentStack(TWindow* window) {
    m_parents.clear();
    PushParent(window);
}

void TWindowScript::PopWindow() {
    if (m_parents.size() > 1) m_parents.pop_back();
}

void TWindowScript::RegisterWindowType(const TString& name, TWindowCreator creator) {
    // The type name becomes a Lua function that records the description and returns its builder.
    DoLuaString(
        FormatString("function %s( table )\tCreating( '%s', table );\ttable.typename='%s';\n\treturn "
                     "function() DoWindow( table ) end end;",
                     name, name, name));
    m_types[name] = creator;
}

TWindowCreator TWindowScript::FindWindowType(const TString& name) const {
    auto found = m_types.find(name);
    return found == m_types.end() ? nullptr : found->second;
}

bool TWindowScript::SetLabelTranslation(bool translate) {
    const bool previous = m_translateLabels;
    m_translateLabels = translate;
    return previous;
}

bool TWindowScript::PostToScript(TMessage* message, TLuaFunction* command) {
    lua_State* L = GetLuaState();
    if (message && lua_checkstack(L, 2)) {
        if (auto* wrapper = dynamic_cast<TLuaMessageWrapper*>(message)) {
            wrapper->GetLuaMessage().Push(L);
            delete wrapper;
        } else {
            PushMessageUserdata(L, message);
        }
        lua_setglobal(L, "gMessageToQueue");
        DoLuaString("table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;");
    } else {
        delete message;
    }
    if (command && command->Push(L)) {
        lua_setglobal(L, "gMessageCommand");
        DoLuaString("table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;");
    }
    delete command;
    return true;
}

}  // namespace QN50
