// SPDX-License-Identifier: MIT
#pragma once

// A temporary asset folder made current, with an asset manager, an engine time the test drives and
// helpers to evaluate Lua in a script.

#include <lua.hpp>

#include <memory>
#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/files/file_system.h"
#include "engine/base/clock.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/lua/script.h"
#include "tests/engine/files/file_test_support.h"

namespace qntest {

inline uint32_t g_now = 0;

class ScriptTree : public TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        g_now = 1000;
        QN50::SetClockTimeSource([] { return g_now; });
        m_assets = std::make_unique<QN50::TAssetManager>();
    }
    void TearDown() override {
        m_assets.reset();
        QN50::SetClockTimeSource(nullptr);
        TempTree::TearDown();
    }

    // tostring of a Lua expression evaluated in the script's main state ("<error: message>" when it
    // fails); the stack is left as it was. A plain protected call, so that it works whatever the script's
    // coroutine is doing.
    static std::string Eval(QN50::TScript& script, const std::string& expression) {
        lua_State* L = QN50::GetMainLuaState(script.GetLuaState());
        const int top = lua_gettop(L);
        const std::string text = "return tostring(" + expression + ")";
        std::string result;
        if (luaL_loadstring(L, text.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            result = std::string("<error: ") + QN50::ToTString(L, -1).CStr() + ">";
        } else {
            result = QN50::ToTString(L, -1).CStr();
        }
        lua_settop(L, top);
        return result;
    }

    std::unique_ptr<QN50::TAssetManager> m_assets;
};

}  // namespace qntest
