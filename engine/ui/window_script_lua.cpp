// SPDX-License-Identifier: MIT
// The window Lua API: the functions the window script registers, in their order, bound to the script
// itself, the platform or the window manager, or plain.
#include "engine/ui/window_script.h"

#include <lua.hpp>

#include "engine/base/clock.h"
#include "engine/base/settings.h"
#include "engine/lua/lua_binding.h"
#include "engine/ui/message.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"

namespace QN50 {

// A message result becomes a message userdata that owns it; null is nil.
template <>
struct TLuaValue<TMessage*> {
    // One value is pushed whether or not there is a message, so a script can test the result
    // against nil. The specialization has to stand ahead of the BindLuaFunction calls below: C++
    // wants it declared before the first use that would instantiate the general TLuaValue for this
    // type.
    static void Push(lua_State* L, TMessage* message) {
        if (message) {
            PushMessageUserdata(L, message);
        } else {
            lua_pushnil(L);
        }
    }
};

namespace {

// ---- Plain targets ----

TString LuaGetConfig(TString key, TString defaultValue) {
    return GetConfig(key, defaultValue);
}

// Unlike GetConfig, this takes no fallback from the script: for a key without a setting the answer
// is whatever GetConfigBool gives by itself.
bool LuaIsEnabled(TString key) {
    return GetConfigBool(key);
}

// The raw pointer goes to the result conversion above, whose userdata then owns the message. C++
// code calling this directly would have to take over that ownership.
TMessage* LuaCreateNamedMessage(int type, TString name) {
    return new TMessage(type, name, 0);
}

unsigned LuaGetTimer() {
    return GetClockTime();
}

// False covers three cases a script cannot tell apart: no manager, a manager without a platform,
// and a platform that reports failure.
bool LuaStringToClipboard(TString text) {
    TWindowManager* manager = TWindowManager::Get();
    TWindowPlatform* platform = manager ? manager->GetPlatform() : nullptr;
    return platform && platform->StringToClipboard(text);
}

// Without a manager the call does nothing, and the script gets no result that would show it.
void LuaDoPopModal(TString name) {
    if (TWindowManager* manager = TWindowManager::Get()) manager->DoPopModal(name);
}

}  // namespace

// Methods are bound together with m_binding, which was built with this script and so supplies the
// object to call; plain functions need no owner. The string is the name scripts call, so renaming
// a C++ method is harmless to them while changing the string is not.
void TWindowScript::RegisterApi() {
    lua_State* L = GetLuaState();
    BindLuaFunction(L, "LoaderReset", m_binding, &TWindowScript::LoaderReset);
    // Where the Lua name starts with an underscore, as here, no global of the plain name is set by
    // this function: a script calling "Load" does not reach this binding directly.
    BindLuaFunction(L, "_Load", m_binding, &TWindowScript::Load);
    BindLuaFunction(L, "_Unload", m_binding, &TWindowScript::Unload);
    BindLuaFunction(L, "PostCreate", m_binding, &TWindowScript::PostCreate);
    BindLuaFunction(L, "GetLabel", m_binding, &TWindowScript::GetLabel);
    BindLuaFunction(L, "_RegisterHotkey", m_binding, &TWindowScript::RegisterHotkey);
    BindLuaFunction(L, "SetLabel", m_binding, &TWindowScript::SetLabel);
    BindLuaFunction(L, "TagHotKey", m_binding, &TWindowScript::TagHotKey);
    BindLuaFunction(L, "_SetBitmap", m_binding, &TWindowScript::SetBitmap);
    BindLuaFunction(L, "SetPosition", m_binding, &TWindowScript::SetPosition);
    // Bound raw because the method takes the lua_State itself: it reads its own arguments and must
    // return the exact number of results it pushed.
    BindLuaFunction(L, "SetCommand", m_binding, &TWindowScript::SetCommand);
    BindLuaFunction(L, "StripKeyFromLabel", m_binding, &TWindowScript::StripKeyFromLabel);
    BindLuaFunction(L, "SetWindowName", m_binding, &TWindowScript::SetWindowName);
    BindLuaFunction(L, "FillRect", m_binding, &TWindowScript::FillRect);
    BindLuaFunction(L, "GetTimer", LuaGetTimer);
    BindLuaFunction(L, "GetConfig", LuaGetConfig);
    BindLuaFunction(L, "IsEnabled", LuaIsEnabled);
    BindLuaFunction(L, "DoSelectLayer", m_binding, &TWindowScript::DoSelectLayer);
    BindLuaFunction(L, "SetWindowVisible", m_binding, &TWindowScript::SetWindowVisible);
    BindLuaFunction(L, "GetButtonToggleState", m_binding, &TWindowScript::GetButtonToggleState);
    BindLuaFunction(L, "SetButtonToggleState", m_binding, &TWindowScript::SetButtonToggleState);
    BindLuaFunction(L, "PopWindow", m_binding, &TWindowScript::PopWindow);
    BindLuaFunction(L, "RealSetFocus", m_binding, &TWindowScript::RealSetFocus);
    BindLuaFunction(L, "StringToClipboard", LuaStringToClipboard);
    BindLuaFunction(L, "UpdateWindow", m_binding, &TWindowScript::UpdateWindow);
    BindLuaFunction(L, "PushModal", m_binding, &TWindowScript::PushModal);
    BindLuaFunction(L, "ClearModalChildren", m_binding, &TWindowScript::ClearModalChildren);
    BindLuaFunction(L, "GetWindowDepth", m_binding, &TWindowScript::GetWindowDepth);
    BindLuaFunction(L, "DoPopModal", LuaDoPopModal);
    BindLuaFunction(L, "HandleGetMessage", m_binding, &TWindowScript::HandleGetMessage);
    BindLuaFunction(L, "GenericCreate", m_binding, &TWindowScript::GenericCreate);
    // This and "CreateCloseMessage" return a TMessage*, so both depend on the TLuaValue
    // specialization above to give the message an owner.
    BindLuaFunction(L, "CreateNamedMessage", LuaCreateNamedMessage);
    BindLuaFunction(L, "CreateCloseMessage", m_binding, &TWindowScript::CreateCloseMessage);
    BindLuaFunction(L, "PostMessage", m_binding, &TWindowScript::PostMessage);
    BindLuaFunction(L, "PostMessageToParent", m_binding, &TWindowScript::PostMessageToParent);
    BindLuaFunction(L, "_GetString", m_binding, &TWindowScript::GetString);
    BindLuaFunction(L, "_StartMovie", m_binding, &TWindowScript::StartMovie);
    BindLuaFunction(L, "_IsMoviePlaying", m_binding, &TWindowScript::IsMoviePlaying);
    BindLuaFunction(L, "StopMovie", m_binding, &TWindowScript::StopMovie);
    BindLuaFunction(L, "ImageLoaded", m_binding, &TWindowScript::ImageLoaded);
    BindLuaFunction(L, "DestroyWindow", m_binding, &TWindowScript::DestroyWindow);
    BindLuaFunction(L, "DoFitToChildren", m_binding, &TWindowScript::DoFitToChildren);
}

}  // namespace QN50
