// SPDX-License-Identifier: MIT
#include "engine/ui/message.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/lua/lua_table.h"
#include "engine/lua/lua_thread.h"
#include "tests/engine/lua/script_test_support.h"

using namespace QN50;

namespace {

int g_deletedMessages = 0;

class TCountedMessage : public TMessage {
public:
    using TMessage::TMessage;
    ~TCountedMessage() override { ++g_deletedMessages; }
};

class Messages : public qntest::ScriptTree {
protected:
    void SetUp() override {
        ScriptTree::SetUp();
        g_deletedMessages = 0;
        m_script = std::make_unique<TScript>();
        L = m_script->GetLuaState();
    }
    void TearDown() override {
        m_script.reset();
        ScriptTree::TearDown();
    }

    void SetGlobalMessage(const char* name, TMessage* message) {
        PushMessageUserdata(L, message);
        lua_setglobal(L, name);
    }
    std::string Eval(const std::string& expression) { return ScriptTree::Eval(*m_script, expression); }

    std::unique_ptr<TScript> m_script;
    lua_State* L = nullptr;
};

}  // namespace

TEST_F(Messages, UserdataFieldsAndOwnership) {
    SetGlobalMessage("m", new TCountedMessage(kTextEditChanged, "edit1", 99));
    SetGlobalMessage("empty", nullptr);
    EXPECT_EQ(Eval("m.type"), "7");
    EXPECT_EQ(Eval("m.name"), "edit1");
    EXPECT_EQ(Eval("m.parameter"), "nil");  // only type and name are visible
    EXPECT_EQ(Eval("m[1]"), "nil");
    EXPECT_EQ(Eval("select('#', getmetatable(empty).__index(empty, 'type'))"), "0");

    // ToMessage knows its own userdata only.
    lua_getglobal(L, "m");
    EXPECT_EQ(ToMessage(L, -1)->GetName(), "edit1");
    lua_pushnil(L);
    lua_newtable(L);
    lua_newuserdata(L, sizeof(TMessage*));
    *static_cast<TMessage**>(lua_touserdata(L, -1)) = nullptr;
    for (int index = -3; index <= -1; ++index) EXPECT_EQ(ToMessage(L, index), nullptr) << index;
    lua_settop(L, 0);

    // The Lua value owns the message: collecting it deletes the message, once.
    ASSERT_EQ(m_script->DoLuaString("m = nil empty = nil"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_deletedMessages, 1);
}

// A message posted from Lua travels as a TLuaMessageWrapper holding the very value that was posted,
// with copies of its fields; the value stays alive exactly as long as the wrapper.
TEST_F(Messages, WrapperKeepsThePostedValue) {
    auto* message = new TCountedMessage(kButtonPress, "ok", 4);
    int target = 0;
    message->SetTarget(reinterpret_cast<TWindow*>(&target));
    SetGlobalMessage("posted", message);
    lua_getglobal(L, "posted");
    auto* wrapper = new TLuaMessageWrapper(L);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(wrapper->GetType(), kButtonPress);
    EXPECT_EQ(wrapper->GetName(), "ok");
    EXPECT_EQ(wrapper->GetParameter(), 4);
    EXPECT_EQ(wrapper->GetTarget(), reinterpret_cast<TWindow*>(&target));
    EXPECT_TRUE(wrapper->IsKindOf(TMessage::GetClassId()));
    EXPECT_TRUE(wrapper->IsKindOf(TLuaMessageWrapper::GetClassId()));
    EXPECT_FALSE(message->IsKindOf(TLuaMessageWrapper::GetClassId()));
    EXPECT_STREQ(wrapper->GetClassName(), "TLuaMessageWrapper");
    EXPECT_EQ(wrapper->GetLuaMessage().GetMessage(), message);

    ASSERT_EQ(m_script->DoLuaString("posted = nil"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_deletedMessages, 0);  // the wrapper keeps it
    ASSERT_TRUE(wrapper->GetLuaMessage().Push(L));
    lua_setglobal(L, "received");
    lua_getglobal(L, "received");
    EXPECT_EQ(ToMessage(L, -1), message);  // the same userdata again
    lua_pop(L, 1);
    delete wrapper;
    ASSERT_EQ(m_script->DoLuaString("received = nil"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_deletedMessages, 1);

    lua_pushstring(L, "not a message");
    TLuaMessageWrapper other(L);
    EXPECT_EQ(other.GetType(), kGeneric);
    EXPECT_TRUE(other.GetName().IsEmpty());
    EXPECT_EQ(other.GetTarget(), nullptr);
}

TEST_F(Messages, TableGetters) {
    ASSERT_EQ(m_script->DoLuaString(
                  "described = setmetatable({ n = 2.5, s = '12', bad = 'abc', yes = true,"
                  " 7, 'x', { 0.1, 0.2, 0.3 }, 'no colour' },"
                  " { __index = { font = 'inherited' } })\n"
                  "failing = setmetatable({}, { __index = function(t, k) error('no ' .. k, 0) end })"),
              0);
    lua_getglobal(L, "described");
    TLuaTable table(L);
    EXPECT_EQ(lua_gettop(L), 0);

    EXPECT_EQ(table.GetNumber("n", -1), 2.5);
    EXPECT_EQ(table.GetNumber("s", -1), 12);
    EXPECT_EQ(table.GetNumber("bad", -1), 0);
    EXPECT_EQ(table.GetNumber("missing", -1), -1);
    EXPECT_EQ(table.GetNumberAt(1, -1), 7);
    EXPECT_EQ(table.GetString("s"), "12");
    EXPECT_EQ(table.GetString("n"), "2.5");
    EXPECT_EQ(table.GetString("yes", "default"), "default");
    EXPECT_EQ(table.GetString("font"), "inherited");  // through the metatable
    EXPECT_EQ(table.GetStringAt(2), "x");
    EXPECT_EQ(table.GetStringAt(9, "none"), "none");

    const TColor fallback(1, 1, 1, 0.5f);
    const TColor color = table.GetColorAt(3, fallback);
    EXPECT_FLOAT_EQ(color.r, 0.1f);
    EXPECT_FLOAT_EQ(color.b, 0.3f);
    EXPECT_FLOAT_EQ(color.a, 0.5f);  // three entries keep the default alpha
    EXPECT_FLOAT_EQ(table.GetColorAt(4, fallback).r, 1.0f);
    EXPECT_EQ(table.GetTableAt(4), nullptr);

    EXPECT_TRUE(table.PushField("n"));
    EXPECT_EQ(lua_tonumber(L, -1), 2.5);
    lua_pop(L, 1);
    EXPECT_FALSE(table.PushField("missing"));
    EXPECT_EQ(lua_gettop(L), 0);

    // A copy refers to the same table and outlives the original.
    auto* original = new TLuaTable(table);
    TLuaTable copy(*original);
    delete original;
    EXPECT_EQ(copy.GetStringAt(2), "x");

    // A failing metamethod is logged and reads as missing, from engine code outside any Lua call.
    lua_getglobal(L, "failing");
    TLuaTable failing(L);
    EXPECT_EQ(failing.GetNumber("width", 3), 3);
    EXPECT_NE(LogText().find("Lua error: no width"), std::string::npos) << LogText();
    EXPECT_EQ(lua_gettop(L), 0);
}

// Wrappers keep their reference through the main state, so one made on a coroutine that has since been
// deleted and collected still works.
TEST_F(Messages, WrapperOutlivesItsCoroutine) {
    TLuaThread* thread = m_script->NewThread(50000);
    lua_State* T = thread->GetLuaState();
    lua_createtable(T, 0, 1);
    lua_pushstring(T, "kept");
    lua_setfield(T, -2, "word");
    auto* table = new TLuaTable(T);
    delete thread;
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(table->GetString("word"), "kept");
    delete table;
}

// Table arguments of bindings live in the root script's deferred list until the next safe point.
TEST_F(Messages, TableArgumentsWaitForTheNextSafePoint) {
    lua_newtable(L);
    lua_pushinteger(L, 5);
    lua_rawseti(L, -2, 1);
    TLuaTable* argument = TLuaTableFromArg(L, -1);
    ASSERT_NE(argument, nullptr);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(argument->GetNumberAt(1), 5);
    lua_pushlightuserdata(L, argument);
    lua_rawget(L, LUA_REGISTRYINDEX);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);

    m_script->FlushDeferredDeletes();  // deletes the wrapper: its registry entry is gone
    lua_pushlightuserdata(L, argument);
    lua_rawget(L, LUA_REGISTRYINDEX);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);

    // A state no script made has no deferred list.
    lua_State* bare = luaL_newstate();
    lua_newtable(bare);
    EXPECT_EQ(TLuaTableFromArg(bare, -1), nullptr);
    lua_close(bare);
}
