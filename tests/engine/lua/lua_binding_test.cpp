// SPDX-License-Identifier: MIT
// The one binder of engine and game functions: arguments read from index 1 on and results pushed by type,
// calls that do nothing once the bound object is gone, unbinding that leaves a later binding of the name,
// and exceptions that never reach Lua.
#include "engine/lua/lua_binding.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/base/format.h"
#include "engine/lua/lua_table.h"
#include "engine/lua/script.h"

namespace QN50 {
namespace {

class TBound {
public:
    explicit TBound(int value) : m_value(value) {}
    int Value() { return m_value; }
    bool Positive() { return m_value > 0; }
    TString Echo(TString text) { return text; }
    int Same(int n) { return n; }
    float Half(float f) { return f / 2; }
    TString Join(const TString& text, int n, bool flag, float f) {
        return FormatString("%s|%d|%s|%g", text, n, flag ? "yes" : "no", static_cast<double>(f));
    }
    void Store(int n) { m_value = n; }
    int First(TLuaTable* table) { return table ? static_cast<int>(table->GetNumberAt(1)) : -1; }
    // Raw: the value and the argument count.
    int Raw(lua_State* L) {
        const int count = lua_gettop(L);
        lua_pushnumber(L, m_value);
        lua_pushnumber(L, count);
        return 2;
    }
    int Throw() { throw std::runtime_error("broken"); }

    TLuaBindingOwner binding{this};

private:
    int m_value;
};

int Add(int a, int b) {
    return a + b;
}

int Count(lua_State* L) {
    lua_pushnumber(L, lua_gettop(L));
    return 1;
}

class LuaBindingTest : public ::testing::Test {
protected:
    // Runs the code and gives its results as text, joined by ","; "error: ..." when it raised.
    std::string Run(const std::string& code) {
        lua_State* L = m_script.GetLuaState();
        lua_settop(L, 0);
        if (luaL_dostring(L, code.c_str()) != 0) {
            const std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return error;
        }
        std::string results;
        for (int i = 1; i <= lua_gettop(L); ++i) {
            if (i > 1) results += ",";
            if (lua_isboolean(L, i)) {
                results += lua_toboolean(L, i) ? "true" : "false";
            } else if (lua_isnil(L, i)) {
                results += "nil";
            } else {
                results += lua_tostring(L, i);
            }
        }
        lua_settop(L, 0);
        return results;
    }
    lua_State* L() { return m_script.GetLuaState(); }

    TScript m_script;
};

TEST_F(LuaBindingTest, ArgumentsAndResultsConvertByType) {
    TBound bound(1);
    BindLuaFunction(L(), "Value", bound.binding, &TBound::Value);
    BindLuaFunction(L(), "Positive", bound.binding, &TBound::Positive);
    BindLuaFunction(L(), "Echo", bound.binding, &TBound::Echo);
    BindLuaFunction(L(), "Same", bound.binding, &TBound::Same);
    BindLuaFunction(L(), "Half", bound.binding, &TBound::Half);
    BindLuaFunction(L(), "Join", bound.binding, &TBound::Join);
    BindLuaFunction(L(), "First", bound.binding, &TBound::First);
    BindLuaFunction(L(), "Raw", bound.binding, &TBound::Raw);
    BindLuaFunction(L(), "Add", &Add);
    BindLuaFunction(L(), "Count", &Count);
    struct TCase {
        const char* code;
        const char* expected;
    };
    for (const TCase& c : {
             TCase{"return Value()", "1"},
             TCase{"return Positive()", "true"},
             // Texts: a number in its text form, anything else empty.
             TCase{"return Echo('hi')", "hi"},
             TCase{"return Echo(12)", "12"},
             TCase{"return Echo({})", ""},
             TCase{"return Echo()", ""},
             // Ints: truncated toward zero and held to the int range; what is no number is 0.
             TCase{"return Same(2.9)", "2"},
             TCase{"return Same(-2.9)", "-2"},
             TCase{"return Same('21')", "21"},
             TCase{"return Same('x')", "0"},
             TCase{"return Same(0/0)", "0"},
             TCase{"return Same(1e12)", "2147483647"},
             TCase{"return Same(-1/0)", "-2147483648"},
             TCase{"return Half(5)", "2.5"},
             // Several arguments from index 1 on; booleans are Lua truth.
             TCase{"return Join('a', 7.5, nil, 0.25)", "a|7|no|0.25"},
             TCase{"return Join('b', -1, 0, 2)", "b|-1|yes|2"},
             TCase{"return Join()", "|0|no|0"},
             TCase{"return First({5, 6})", "5"},
             TCase{"return First(5)", "-1"},
             TCase{"return Raw(nil, 'x')", "1,2"},
             TCase{"return Add(2, 3)", "5"},
             TCase{"return Count(1, 2, 3)", "3"},
         }) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
}

TEST_F(LuaBindingTest, CallsReachOnlyLiveObjectsAndUnbindingLeavesLaterBindings) {
    auto first = std::make_unique<TBound>(1);
    auto second = std::make_unique<TBound>(2);
    BindLuaFunction(L(), "Value", first->binding, &TBound::Value);
    BindLuaFunction(L(), "Echo", first->binding, &TBound::Echo);
    BindLuaFunction(L(), "Positive", first->binding, &TBound::Positive);
    BindLuaFunction(L(), "Store", first->binding, &TBound::Store);
    BindLuaFunction(L(), "Raw", first->binding, &TBound::Raw);
    EXPECT_TRUE(IsLuaFunctionBound(L(), "Value", first->binding));
    EXPECT_FALSE(IsLuaFunctionBound(L(), "Value", second->binding));

    // A later binding of the name wins; the first object's unbinding leaves it.
    BindLuaFunction(L(), "Value", second->binding, &TBound::Value);
    EXPECT_FALSE(IsLuaFunctionBound(L(), "Value", first->binding));
    UnbindLuaFunction(L(), "Value", first->binding);
    EXPECT_EQ(Run("return Value()"), "2");
    UnbindLuaFunction(L(), "Echo", first->binding);
    EXPECT_EQ(Run("return Echo == nil"), "true");

    // Gone: the call does nothing and answers the empty value of its type, or nothing.
    Run("kept = Positive");
    first.reset();
    for (const char* code : {"return Positive()", "return kept()"}) EXPECT_EQ(Run(code), "false") << code;
    EXPECT_EQ(Run("return Store(5)"), "");
    EXPECT_EQ(Run("return Raw()"), "");
    second.reset();
    EXPECT_EQ(Run("return Value()"), "0");
}

TEST_F(LuaBindingTest, AnExceptionEndsTheCallWithoutResults) {
    TBound bound(1);
    BindLuaFunction(L(), "Throw", bound.binding, &TBound::Throw);
    EXPECT_EQ(Run("return 'before', Throw()"), "before");
}

}  // namespace
}  // namespace QN50
