// SPDX-License-Identifier: MIT
#include "engine/ui/window_style.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/files/file_system.h"
#include "engine/ui/asset_map.h"
#include "engine/lua/lua_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "tests/engine/lua/script_test_support.h"

using namespace QN50;

namespace {

// Runs each test against a fresh window manager and window script, so descriptions and
// gCurrentDefaultStyle live in one Lua state that no other test has touched.
class WindowStyles : public qntest::ScriptTree {
protected:
    void SetUp() override {
        ScriptTree::SetUp();
        m_manager = std::make_unique<TWindowManager>();
        m_manager->SetWindowScript(new TWindowScript());
        L = m_manager->GetWindowScript()->GetLuaState();
    }
    // The description goes first because its table was made on the Lua state reached through the
    // manager's script.
    void TearDown() override {
        m_description.reset();
        m_manager.reset();
        ScriptTree::TearDown();
    }

    // A style over the value of a Lua expression (run after `setup`).
    TWindowStyle Style(const std::string& expression, const std::string& setup = "") {
        // Setup and expression form one chunk, so a `local` in the setup is still in scope for the
        // returned expression. The result stays on top of the stack, where the TLuaTable
        // constructor picks it up.
        const std::string text = setup + "\nreturn " + expression;
        EXPECT_EQ(luaL_dostring(L, text.c_str()), 0) << lua_tostring(L, -1);
        // Replacing m_description destroys the table given to the previous style, so finish
        // reading one style before building the next.
        m_description = std::make_unique<TLuaTable>(L);
        return TWindowStyle(m_description.get());
    }

    std::unique_ptr<TWindowManager> m_manager;
    std::unique_ptr<TLuaTable> m_description;
    lua_State* L = nullptr;
};

TEST_F(WindowStyles, TypedReadsFollowLuaConversions) {
    const TWindowStyle style = Style(
        "{w = 12.9, neg = -7.5, text = 'abc', num = 42, yes = true, zero = 0, one = 1, "
        "rect = {1, 2.5, 3}, tab = {}, fn = function() end, numtext = '17'}");
    // Taken after the description is built, so the check at the end measures the reads alone.
    const int top = lua_gettop(L);
    EXPECT_EQ(style.GetNumber("w", 0), 12.9);
    // Fractions are cut towards zero: 12.9 gives 12 and -7.5 gives -7, where rounding down would
    // give -8.
    EXPECT_EQ(style.GetInt("w", 0), 12);
    EXPECT_EQ(style.GetInt("neg", 0), -7);
    EXPECT_EQ(style.GetInt("numtext", 0), 17);
    EXPECT_EQ(style.GetNumber("text", 5), 0.0);  // found: converted, not defaulted
    EXPECT_EQ(style.GetString("text", "d"), TString("abc"));
    EXPECT_EQ(style.GetString("num", "d"), TString("42"));
    // The key exists, so the default is not used; a boolean has no string form in Lua and reads as
    // empty.
    EXPECT_EQ(style.GetString("yes", "d"), TString());
    EXPECT_EQ(style.GetString("missing", "d"), TString("d"));
    EXPECT_TRUE(style.GetBool("yes", false));
    // Lua itself counts 0 as true, but GetBool reads it as false.
    EXPECT_FALSE(style.GetBool("zero", true));
    EXPECT_TRUE(style.GetBool("one", false));
    EXPECT_TRUE(style.GetBool("missing", true));
    // The default replaces a missing rectangle as a whole, not its entries: the absent fourth
    // number reads 0, not 9.
    const TVec4 rect = style.GetRect("rect", TVec4(9, 9, 9, 9));
    EXPECT_EQ(rect.x, 1.0f);
    EXPECT_EQ(rect.y, 2.5f);
    EXPECT_EQ(rect.w, 0.0f);
    EXPECT_EQ(style.GetRect("missing", TVec4(9, 9, 9, 9)).z, 9.0f);

    // The caller owns the wrappers that GetTable and GetFunction return, hence the unique_ptrs. A
    // value of the wrong type gives null, just as a missing key does.
    std::unique_ptr<TLuaTable> table(style.GetTable("tab"));
    std::unique_ptr<TLuaFunction> function(style.GetFunction("fn"));
    EXPECT_NE(table, nullptr);
    EXPECT_NE(function, nullptr);
    EXPECT_EQ(style.GetTable("fn"), nullptr);
    EXPECT_EQ(style.GetFunction("missing"), nullptr);
    EXPECT_EQ(lua_gettop(L), top);  // every read leaves the stack as it was
}

TEST_F(WindowStyles, BooleansFromOtherTypesReadFalseAndAreLogged) {
    const TWindowStyle style = Style("{fit = 'true', other = {}}");
    // Both defaults are true, so false can only come from the value that was found.
    EXPECT_FALSE(style.GetBool("fit", true));
    EXPECT_FALSE(style.GetBool("other", true));
    const std::string log = LogText();
    EXPECT_NE(log.find("PopBool used on lua string true"), std::string::npos) << log;
    EXPECT_NE(log.find("PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"),
              std::string::npos);
}

TEST_F(WindowStyles, MissingKeysComeFromTheDefaultStyleChain) {
    // Lookup goes description, gCurrentDefaultStyle, then its parent: "font" stops at 'current',
    // while "w" and "h" are reached one step further in base.
    const std::string setup =
        "local base = {w = 100, font = 'base', h = 7}\n"
        "gCurrentDefaultStyle = {font = 'current', parent = base}\n";
    const TWindowStyle plain = Style("{}", setup);
    EXPECT_EQ(plain.GetInt("w", 0), 100);
    EXPECT_EQ(plain.GetString("font", ""), TString("current"));
    EXPECT_EQ(plain.GetInt("h", 0), 7);
    EXPECT_EQ(plain.GetInt("missing", -3), -3);

    // Found in the description, even when 0; the description's own "parent" plays no part, its
    // metatable does.
    const TWindowStyle own =
        Style("setmetatable({w = 0, parent = {h = 1}}, {__index = {font = 'inherited'}})", setup);
    // w = 0 beats both the argument 5 and base's 100. For "h" the description's parent would give
    // 1, so 7 shows that only the default style's parent is followed.
    EXPECT_EQ(own.GetInt("w", 5), 0);
    EXPECT_EQ(own.GetInt("h", 0), 7);
    EXPECT_EQ(own.GetString("font", ""), TString("inherited"));

    // A description that is not a table reads globals.
    const TWindowStyle global = Style("'not a table'", setup + "size = 33\n");
    // "size" is found as a global; "w" is not a global, so it still falls through to the default
    // chain.
    EXPECT_EQ(global.GetInt("size", 0), 33);
    EXPECT_EQ(global.GetInt("w", 0), 100);

    // A "parent" chain that loops ends.
    const TWindowStyle looped =
        Style("{}", "gCurrentDefaultStyle = {}; gCurrentDefaultStyle.parent = gCurrentDefaultStyle");
    EXPECT_EQ(looped.GetInt("w", 4), 4);

    // A style over nothing reads the default style of the window script.
    const TWindowStyle nothing;
    // The default style is looked up at each read, not when the style is made: the looped table
    // still in place has no "w", and the same object sees 100 once the setup has run.
    EXPECT_EQ(nothing.GetInt("w", 0), 0);
    ASSERT_EQ(luaL_dostring(L, setup.c_str()), 0);
    EXPECT_EQ(nothing.GetInt("w", 0), 100);
}

// A sound asset as the sound subsystem will register it.
class TFakeSound : public TAsset {
public:
    // A separate class identity lets GetSound tell this asset from a plain TAsset.
    QN_CLASS_IDENTITY(TFakeSound, TAsset);
};

// Counts factory calls and is not reset, so the exact counts below rely on a single test using the
// factory.
int g_soundsMade = 0;

TAssetPtr MakeFakeSound(const TString&) {
    ++g_soundsMade;
    return std::make_shared<TFakeSound>();
}

TEST_F(WindowStyles, AssetMapsKeepSoundsByName) {
    TAssetMap map;
    auto sound = std::make_shared<TFakeSound>();
    map.AddAsset("sfx\\click.ogg", sound, false);
    // Either kind of slash finds the entry, however the name was written when it was added.
    EXPECT_EQ(map.GetSound<TFakeSound>("sfx/click.ogg"), sound);
    EXPECT_EQ(map.GetSound<TFakeSound>("sfx\\click.ogg"), sound);

    map.AddAsset("images/button", std::make_shared<TAsset>(), false);
    EXPECT_EQ(map.GetSound<TFakeSound>("images/button"), nullptr);  // not a sound: silent
    // Only a name that is absent from the map is logged; an entry of another class gives null
    // without a message.
    EXPECT_EQ(LogText().find("Sound asset not found"), std::string::npos);
    EXPECT_EQ(map.GetSound<TFakeSound>("sfx/none.ogg"), nullptr);
    EXPECT_NE(LogText().find("Sound asset not found: sfx/none.ogg"), std::string::npos);

    // Loading through the asset manager, on demand with auto-load.
    Write("assets/sfx/ping.snd", "x");
    Write("assets/sfx/pong.snd", "x");
    ScanFolder("assets", "");
    RegisterAssetFactory("snd", MakeFakeSound);
    // The null pointer ends the list. The missing file never reaches the factory, so one sound is
    // made from two names.
    const char* names[] = {"sfx\\ping.snd", "sfx/missing.snd", nullptr};
    map.AddAssets(names);
    EXPECT_EQ(g_soundsMade, 1);
    EXPECT_NE(map.GetSound<TFakeSound>("sfx/ping.snd"), nullptr);
    EXPECT_NE(LogText().find("TAssetMap::AddAsset: Error loading sfx/missing.snd"), std::string::npos);
    // The file exists but was not added to the map, so the lookup fails until auto-load lets
    // GetSound load it, which brings the count to 2.
    EXPECT_EQ(map.GetSound<TFakeSound>("sfx/pong.snd"), nullptr);
    map.SetAutoLoad(true);
    EXPECT_NE(map.GetSound<TFakeSound>("sfx/pong.snd"), nullptr);
    EXPECT_EQ(g_soundsMade, 2);
    map.AddAsset("sfx/missing.snd", nullptr, true);  // quiet: no second log line
    const std::string log = LogText();
    // Equal first and last positions mean a single occurrence; the earlier check has already shown
    // that there is one.
    EXPECT_EQ(log.find("Error loading sfx/missing.snd"), log.rfind("Error loading sfx/missing.snd"));
}

}  // namespace
