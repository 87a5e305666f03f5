// SPDX-License-Identifier: MIT
// Builds a window description table from the input and runs it through the window script into a modal
// dialog, then sends it a few mouse and key events: the type constructors, styles, sizes and flags as a
// description sets them, the built-in widgets and nesting. The input is read as a stream of choices (window
// types, fields, numbers, texts), so every input makes a well-formed description; Lua gets a budget of
// instructions so that nothing hangs. Pictures are missing on purpose: there is no device.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/base/clock.h"
#include "engine/base/format.h"
#include "engine/lua/task_manager.h"
#include "engine/ui/input_event.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/ui/widgets/widget_script_services.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_script.h"

using namespace QN50;

namespace {

class TFuzzPlatform : public TWindowPlatform {
public:
    TTaskManager* GetTaskManager() override { return &tasks; }
    void PostQuit(int) override {}
    bool IsDeviceAvailable() const override { return false; }
    int32_t GetMouseMode() const override { return 0; }
    TString GetKeyName(int32_t code) const override { return FormatString("Key%d", code); }
    bool OpenUrl(const TString&) override { return false; }

    TTaskManager tasks;
};

// Reads choices from the input; past its end every choice is 0.
class TChoices {
public:
    TChoices(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }
    bool Done() const { return m_at >= m_size; }

    std::string Number() {
        static const char* const kSpecial[] = {"kMax", "kCenter", "kDefault", "-1", "0", "1e9", "-1e9", "0/0"};
        const uint8_t c = Next();
        if (c >= 248) return kSpecial[c - 248];
        return std::to_string(static_cast<int>(c) * 5 - 200);
    }
    // A Lua string literal of up to 15 bytes, every byte escaped.
    std::string Text() {
        std::string literal = "\"";
        for (int n = Next() & 15; n > 0; --n) literal += "\\" + std::to_string(Next());
        return literal + "\"";
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

std::string Window(TChoices& in, int depth);

std::string Fields(TChoices& in, int depth) {
    static const char* const kNumbers[] = {"x",    "y",          "w",      "h",      "type",   "length",
                                           "font", "fontsize",   "scale",  "align",  "layer",  "min",
                                           "max",  "value",      "alpha",  "border", "margin", "linespacing"};
    static const char* const kTexts[] = {"name", "label", "image", "sliderimage", "sound", "command", "style"};
    static const char* const kFlags[] = {"on", "autoscale", "overlay", "hidden", "disabled", "password"};
    std::string fields;
    for (int count = in.Next() & 7; count > 0 && !in.Done(); --count) {
        const uint8_t kind = in.Next();
        switch (kind % 5) {
            case 0:
                fields += std::string(kNumbers[(kind / 5) % 18]) + " = " + in.Number() + ", ";
                break;
            case 1:
                fields += std::string(kTexts[(kind / 5) % 7]) + " = " + in.Text() + ", ";
                break;
            case 2:
                fields += std::string(kFlags[(kind / 5) % 6]) + " = " + ((kind & 32) ? "true" : "false") + ", ";
                break;
            case 3:
                fields += "graphics = { " + in.Text() + ", " + in.Text() + " }, ";
                break;
            default:
                if (depth < 4) fields += Window(in, depth + 1) + ", ";
                break;
        }
    }
    return fields;
}

std::string Window(TChoices& in, int depth) {
    static const char* const kTypes[] = {"Window", "Button", "Text", "TextEdit", "Slider", "Bitmap"};
    const uint8_t type = in.Next();
    if (type % 8 == 6) return "BeginGroup()";
    if (type % 8 == 7) return "Nothing{ }";  // not a window type: refused
    return std::string(kTypes[type % 8]) + "{ " + Fields(in, depth) + "}";
}

void Budget(lua_State* L, lua_Debug*) {
    luaL_error(L, "instruction budget spent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWidgetScriptServices services;
    static std::unique_ptr<TAssetManager> assets = [] {
        SetClockTimeSource([] { return uint32_t{1000}; });
        SetWindowScriptServices(&services);
        return std::make_unique<TAssetManager>();
    }();
    (void)assets;

    TChoices in(data, size);
    std::string description = "MakeDialog{ ";
    while (!in.Done()) description += Window(in, 0) + ", ";
    description += "}";

    TFuzzPlatform platform;
    {
        auto manager = std::make_unique<TWindowManager>();
        manager->SetPlatform(&platform);
        auto* screen = new TScreen();
        screen->SetSize(1024, 768);
        manager->SetScreen(screen);
        manager->SetWindowScript(new TWindowScript());
        auto* dialog = new TModalWindow();
        dialog->SetName("dialog");
        dialog->SetSize(1024, 768);
        manager->PushModal(dialog);

        lua_State* L = manager->GetWindowScript()->GetLuaState();
        lua_sethook(L, Budget, LUA_MASKCOUNT, 1000000);
        if (luaL_loadstring(L, "gMessageQueue = {} gCommandQueue = {}") == 0) lua_pcall(L, 0, 0, 0);
        if (luaL_loadstring(L, description.c_str()) == 0) lua_pcall(L, 0, 0, 0);
        lua_settop(L, 0);
        for (const TPlatformEvent& event :
             {TPlatformEvent{kEventMouseMove, 0, 20, 20, 0}, TPlatformEvent{kEventLeftDown, 0, 20, 20, 0},
              TPlatformEvent{kEventLeftUp, 0, 20, 20, 0}, TPlatformEvent{kEventChar, 'a', 20, 20, 0},
              TPlatformEvent{kEventKeyDown, 13, 20, 20, 0}}) {
            manager->HandleMessage(event);
        }
    }
    return 0;
}
