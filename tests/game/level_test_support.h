// SPDX-License-Identifier: MIT
#pragma once

// What the level window tests share: the game started in the test process on a driven clock, a test level
// type, windows found by name, string tables and level descriptions written as fixtures.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/platform.h"
#include "engine/render/particle_collection.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/fade.h"
#include "game/game_entry.h"
#include "game/game_globals.h"
#include "game/level_window.h"
#include "tests/engine/app/engine_harness.h"

namespace qntest {

inline QN50::TWindowManager* Manager() {
    return QN50::TPlatform::Instance()->GetWindowManager();
}

// The first window of that name anywhere under the screen, or null.
inline QN50::TWindow* Find(const char* name) {
    return Manager()->GetScreen()->FindChild(name, -1);
}

inline std::string Str(const QN50::TString& text) {
    return text.CStr();
}

// The characters a text window's layout draws, its lines run together (what a player reads).
inline std::string LaidOut(QN50::TWindow* window) {
    auto* text = QN50::WindowCast<QN50::TText>(window);
    std::string shown;
    if (!text || !text->GetTextLayout()) return shown;
    for (const auto& line : text->GetTextLayout()->GetLines()) {
        for (const QN50::TTextRun& run : line->runs) {
            for (const QN50::TTextGlyph& glyph : run.glyphs) shown += QN50::TString(glyph.code).CStr();
        }
    }
    return shown;
}

// The global's Lua type name.
inline std::string GlobalType(const char* name) {
    lua_State* L = Manager()->GetWindowScript()->GetLuaState();
    lua_getglobal(L, name);
    std::string type = lua_typename(L, lua_type(L, -1));
    lua_pop(L, 1);
    return type;
}

// The global as text ("nil" for nil).
inline std::string GlobalString(const char* name) {
    lua_State* L = Manager()->GetWindowScript()->GetLuaState();
    lua_getglobal(L, name);
    std::string text = lua_isnil(L, -1) ? "nil" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_pop(L, 1);
    return text;
}

inline bool RunLua(const std::string& code) {
    return Manager()->RunWindowString(Manager()->GetScreen(), code.c_str());
}

// A level type of no kind of its own, as every minigame is at heart; it writes down the names of the
// messages it is offered and counts its pauses.
class TTestLevel : public CGameWindow {
public:
    static QN50::TWindow* Create() { return new TTestLevel(); }
    bool OnMessage(std::shared_ptr<vpIMessage> message) override {
        messages.push_back(Str(message->GetName()));
        return true;
    }
    void OnPause() override { ++pauses; }
    // The layered effect at that place (animated textures first) when it is a particle effect, else null.
    vpCFxSpriteKV* Particle(size_t index) const {
        if (index >= m_layeredEffects.size()) return nullptr;
        auto* particle = dynamic_cast<SLayeredParticle*>(m_layeredEffects[index].get());
        return particle ? dynamic_cast<vpCFxSpriteKV*>(particle->sprite.get()) : nullptr;
    }
    std::vector<std::string> messages;
    int pauses = 0;
};

// Every live particle of the effect, member by member: it changes whenever the effect is stepped, and is
// empty before its first step.
inline std::vector<float> ParticleState(const vpCFxSpriteKV& effect) {
    std::vector<float> state;
    if (!effect.sprite) return state;
    const QN50::TParticleCollection& particles = effect.sprite->GetParticles().GetCollection();
    const int32_t floats = particles.GetFloatsPerParticle();
    for (const float* particle : particles.GetLiveList())
        state.insert(state.end(), particle, particle + floats);
    return state;
}

// The fade towards a level script (not from black), or null.
inline CFade* FadeToNext() {
    auto* fade = QN50::WindowCast<CFade>(Find("fadeLogic"));
    return fade && !fade->IsFadingIn() ? fade : nullptr;
}

// A string table in the spreadsheet form.
inline std::string Sheet(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string xml = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n";
    for (const auto& [label, text] : rows) {
        xml += "<Row><Cell><Data>" + label + "</Data></Cell><Cell><Data>" + text + "</Data></Cell></Row>\n";
    }
    return xml + "</Table></Worksheet></Workbook>\n";
}

// A level script: a container holding the test level window (so the level's grandparent is the modal the
// script runs in), then the level's title.
inline std::string LevelScript(const std::string& keys, const std::string& name = "level") {
    return "MakeDialog{\n"
           "  Window{ name='box', x=0, y=0, w=1024, h=768,\n"
           "    TestLevel{ name='" + name + "', x=0, y=0, w=1024, h=768, " + keys + " } },\n"
           "  Text{ name='title', x=0, y=0, w=300, h=40, label='' },\n"
           "}\n";
}

// Runs the level script inside a new pushed modal, as the fade starts a level; the level window.
inline TTestLevel* BuildLevel(const std::string& keys, const std::string& name = "level") {
    auto* modal = new QN50::TModalWindow();
    modal->SetName("GameModalWindow");
    EXPECT_TRUE(Manager()->RunWindowString(modal, LevelScript(keys, name).c_str()));
    Manager()->PushModal(modal);
    return static_cast<TTestLevel*>(modal->FindChild(name.c_str(), -1));
}

// Runs a level script file inside a new pushed modal, as the fade starts a level.
inline void RunLevelScript(const QN50::TString& script) {
    auto* modal = new QN50::TModalWindow();
    modal->SetName("GameModalWindow");
    EXPECT_TRUE(Manager()->RunWindowFile(modal, script));
    Manager()->PushModal(modal);
}

// The engine with the game in it: the game's init with the test level type and a player, on a driven clock
// that a frame moves on by kFrameMs; the game's event, update and draw callbacks. The test's body runs at
// the end of init (`onInit`) or at every frame after the update (`onFrame`, frame numbers from 1); it ends
// the run with PostQuit.
class LevelHarness : public EngineHarness {
protected:
    static constexpr uint32_t kFrameMs = 16;
    static constexpr int kGiveUpFrame = 3000;
    // The driven clock at the start of every test, in milliseconds.
    static constexpr uint32_t kStartTime = 100000;

    void SetUp() override;

    // Copies the demo's asset folder into the program folder, its start script replaced by an empty one
    // unless it is kept.
    void CopyDemoAssets(bool keepStartScript = false);
    // The start script runs the script's message loop, where its commands run, on no menu.
    void RunMessageLoop() const;

    static uint32_t& Now();
    static void SetNow(uint32_t now);

    // Runs the game; the program's exit code (1 when the give-up frame was reached).
    int RunGame(std::function<void()> onInit, std::function<void(int)> onFrame = nullptr);

    // Set before RunGame: the run goes as the program's own does, with no player made for the test and the
    // game's shutdown callback at its end.
    bool m_asTheProgram = false;
    // The frame at which a run that has not ended is given up.
    int m_giveUpFrame = kGiveUpFrame;
};

}  // namespace qntest
