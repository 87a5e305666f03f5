// SPDX-License-Identifier: MIT
// The cross-sell window's functions in the window script.
#include "engine/services/xsell_window.h"

namespace QN50 {

namespace {

constexpr const char* kSetupName = "SetupXSell";
constexpr const char* kLaunchName = "LaunchGameLink";

}  // namespace

void TXSellWindow::BindLuaFunctions(lua_State* L) {
    BindLuaFunction(L, kSetupName, m_binding, &TXSellWindow::SetupXSell);
    BindLuaFunction(L, kLaunchName, m_binding, &TXSellWindow::LaunchGameLink);
}

void TXSellWindow::UnbindLuaFunctions(lua_State* L) {
    UnbindLuaFunction(L, kSetupName, m_binding);
    UnbindLuaFunction(L, kLaunchName, m_binding);
}

}  // namespace QN50
