// SPDX-License-Identifier: MIT
#include "game/menu_windows.h"

#include <lua.hpp>

#include <algorithm>

#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/renderer.h"
#include "engine/sound/sound_manager.h"
#include "engine/ui/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/widgets/button.h"
#include "engine/ui/widgets/slider.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/fade.h"
#include "game/game_globals.h"
#include "game/lua_state.h"
#include "game/vp/audio_manager.h"
#include "game/vp/prefs.h"

using namespace QN50;

namespace {

// Runs the native side of the menu windows: the main menu, the options dialog, the player choice
// and an area that shows another window while the mouse is over it. The windows find their parts
// by name after the children have been built, so the names here must match those in the window
// scripts; a part that is not found is skipped. Players and settings live in the game globals and
// preferences, not in the windows. In the options, moving a slider changes the sound at once, but
// only SaveVolumes stores the values.
constexpr int kCurrentUser = -2;
constexpr const char* kSfxSlider = "sfxlevelslider";
constexpr const char* kMusicSlider = "musiclevelslider";

}  // namespace

void ShowNamedChild(TWindow* under, const char* name, uint32_t flag, bool show) {
    TWindow* child = under ? under->FindChild(name, -1) : nullptr;
    if (!child) return;
    // Only the bits in the given mask change; the child's other flags are kept.
    child->SetFlags(show ? child->GetFlags() | flag : child->GetFlags() & ~flag);
}

void ShowPart(TWindow* under, const char* name, bool show) {
    // Both bits change together, so a hidden part is disabled as well.
    ShowNamedChild(under, name, TWindow::kEnabled | TWindow::kVisible, show);
}

// ---- Main menu ----

TWindow* TMainMenu::ClassId() {
    return new TMainMenu();
}

TMainMenu::TMainMenu() {
    if (vpCAudioManagerKV* audio = vpCAudioManagerKV::Instance()) {
        // Stops what is playing before the menu music starts; the other way round the music would
        // be stopped too.
        audio->StopAll();
        audio->Play(kMusic, true, true);
        if (CGameGlobals* globals = CGameGlobals::Get()) {
            vpIPrefsDB& prefs = globals->GetPrefs();
            const int user = prefs.GetInt("curuser", -1, -1);
            // The volume is raised only for a player who has not switched the sound off; otherwise
            // it stays as it is. Without a stored current user, the lookup uses user -1.
            if (prefs.GetInt("soundoff", 0, user) == 0) audio->SetMasterVolume(1.0f);
        }
    }
    BindLuaFunctions();
    if (TWindowManager* manager = TWindowManager::Get()) {
        if (TScreen* screen = manager->GetScreen()) screen->SetNoFill(true);
    }
}

TMainMenu::~TMainMenu() {
    UnbindLuaFunctions();
    m_animations.reset();
}

void TMainMenu::Init(const TWindowStyle& style) {
    TWindow::Init(style);
    LoadAnimations(style);
}

void TMainMenu::LoadAnimations(const TWindowStyle& style) {
    // An empty parent sprite, so Draw can render all the animations with one call.
    m_animations = TSprite::Create(0);
    // Numbering starts at 0 and stops at the first empty name, so a gap hides the later entries.
    // AnimTex2 is placed by AnimX2 and AnimY2.
    for (int n = 0;; ++n) {
        const TString name = style.GetString(FormatString("AnimTex%d", n).CStr(), TString());
        if (name.IsEmpty()) break;
        std::shared_ptr<TAnimatedTexture> texture = TAnimatedTexture::Get(name);
        std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(0);
        const float x = static_cast<float>(style.GetNumber(FormatString("AnimX%d", n).CStr(), 0.0));
        const float y = static_cast<float>(style.GetNumber(FormatString("AnimY%d", n).CStr(), 0.0));
        sprite->GetSpec() = TDrawSpec(TVec2(x, y));
        sprite->SetTexture(texture);
        // Runs the animation on the clock of this window's timer task; without a task the sprite
        // keeps the clock it was created with.
        if (TWindowAnim* task = GetTimerTask()) sprite->SetClock(task->GetClock());
        sprite->PlayAnimation(TString("main"));
        m_animations->AddChild(sprite);
    }
}

void TMainMenu::PostChildrenInit(const TWindowStyle& style) {
    SetWelcomeName();
    ShowNotices();
    TWindow::PostChildrenInit(style);
}

void TMainMenu::ShowNotices() {
    TWindowManager* manager = TWindowManager::Get();
    TWindow* window =
        manager && manager->GetScreen() ? manager->GetScreen()->FindChild("notice", -1) : nullptr;
    auto* text = WindowCast<TText>(window);
    if (!text) return;
    TString lines;
    for (const TString& notice : GetPlayerNotices()) {
        // The break goes only between notices: "a" and "b" give "a<br>b". It is added outside the
        // escaping, so it stays markup.
        if (lines.NotEmpty()) lines += "<br>";
        // File names are the player's text, not markup.
        lines += EscapeMarkup(notice);
    }
    // Set even when there are no notices, which empties the label.
    text->SetLabel(lines);
}

void TMainMenu::Draw() {
    // Asking for a redraw from within the draw keeps frames coming, so the animations go on moving
    // without input.
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
    TRender2dScope scope;
    if (scope.HasBegun() && m_animations) m_animations->Draw(TDrawSpec(), -1);
}

void TMainMenu::SetWelcomeName() {
    CGameGlobals* globals = CGameGlobals::Get();
    if (!globals) return;
    // With no players there is nobody to greet and nothing to continue, so only the new game
    // button is left showing. The greeting is searched for from the screen, the buttons under this
    // menu.
    if (globals->GetNumUsers() == 0) {
        TWindowManager* manager = TWindowManager::Get();
        ShowNamedChild(manager ? manager->GetScreen() : nullptr, "welcome", kVisible, false);
        ShowNamedChild(this, "changeplayer", kVisible, false);
        ShowNamedChild(this, "newGame", kVisible, true);
        ShowNamedChild(this, "continue", kVisible, false);
        return;
    }
    TWindowManager* manager = TWindowManager::Get();
    TWindow* welcome = manager && manager->GetScreen() ? manager->GetScreen()->FindChild("welcome", -1) : nullptr;
    if (auto* text = WindowCast<TText>(welcome)) {
        TStringTable* strings = TPlatform::Instance()->GetStringTable();
        // The name is the player's text, not markup.
        if (strings) text->SetLabel(strings->GetString("welcome", EscapeMarkup(globals->GetCurrentUserName())));
    }
    // The choice rests on the completed level's name: empty shows "newGame", any other value shows
    // "continue", and the two are never shown together by this path.
    const bool fresh = globals->GetCompletedLevelName().IsEmpty();
    ShowNamedChild(this, "newGame", kVisible, fresh);
    ShowNamedChild(this, "continue", kVisible, !fresh);
}

void TMainMenu::StartGame(TString levelScript) {
    TWindowManager* manager = TWindowManager::Get();
    if (!manager) return;
    auto* modal = new TModalWindow();
    modal->SetName("fadeModalWindow");
    // The script has to fill the modal first, because the fade is then looked up inside it by
    // name. Start comes last, once the modal is on the stack, and carries the level script to the
    // fade.
    manager->RunWindowFile(modal, "scripts/fade.lua");
    manager->PushModal(modal);
    if (auto* fade = WindowCast<CFade>(modal->FindChild("fadeLogic", -1))) fade->Start(levelScript);
}

// ---- Options ----

TWindow* TOptions::ClassId() {
    return new TOptions();
}

TOptions::TOptions() {
    BindLuaFunctions();
}

// The binding stays; a call after the window has gone does nothing.
TOptions::~TOptions() = default;

void TOptions::PostChildrenInit(const TWindowStyle& style) {
    // The base step too: it ends the window's pending state, so hit tests on the dialog are not refused.
    TWindow::PostChildrenInit(style);
    CGameGlobals* globals = CGameGlobals::Get();
    if (!globals) return;
    vpIPrefsDB& prefs = globals->GetPrefs();
    if (auto* fullscreen = WindowCast<TButton>(FindChild("fullscreen", -1))) {
        fullscreen->SetToggleState(globals->IsFullScreen());
    }
    if (auto* mute = WindowCast<TButton>(FindChild("mutebox", -1))) {
        // Only a stored 1 counts as muted; a missing value reads as 0.
        mute->SetToggleState(prefs.GetInt("soundoff", 0, kCurrentUser) == 1);
    }
    // Not silent: each slider's message applies its stored volume at once.
    if (auto* sfx = WindowCast<TSlider>(FindChild(kSfxSlider, -1))) {
        // Volumes are stored in thousandths: the default 750 becomes 0.75 on the slider.
        // SaveVolumes does the reverse.
        sfx->SetValue(prefs.GetInt("soundlevel", 750, kCurrentUser) / 1000.0f, false);
    }
    if (auto* music = WindowCast<TSlider>(FindChild(kMusicSlider, -1))) {
        music->SetValue(prefs.GetInt("musiclevel", 750, kCurrentUser) / 1000.0f, false);
    }
}

// Sound group 0 takes the effects slider and group 1 the music slider. The value is read from the
// slider itself, as the message serves only to tell which one moved.
bool TOptions::OnMessage(TMessage* message) {
    if (!message || message->GetType() != kSliderValChanged) return false;
    TSoundManager* sound = GetSoundManager();
    const TString& name = message->GetName();
    if (name == kSfxSlider) {
        auto* slider = WindowCast<TSlider>(FindChild(kSfxSlider, -1));
        if (slider && sound) sound->SetGroupVolume(0, slider->GetValue());
        return false;  // the window script hears it too
    }
    if (name == kMusicSlider) {
        auto* slider = WindowCast<TSlider>(FindChild(kMusicSlider, -1));
        if (slider && sound) sound->SetGroupVolume(1, slider->GetValue());
        return true;
    }
    return false;
}

void TOptions::SaveVolumes() {
    CGameGlobals* globals = CGameGlobals::Get();
    if (!globals) return;
    const std::pair<const char*, const char*> pairs[] = {{kSfxSlider, "soundlevel"}, {kMusicSlider, "musiclevel"}};
    for (const auto& [sliderName, key] : pairs) {
        if (auto* slider = WindowCast<TSlider>(FindChild(sliderName, -1))) {
            // The cast drops the fraction: 0.5 is stored as 500 and 0.7519 as 751. A slider that
            // is not found leaves its stored value untouched.
            globals->GetPrefs().SetInt(key, static_cast<int>(slider->GetValue() * 1000.0f), kCurrentUser, true);
        }
    }
}

// ---- Player choice ----

TWindow* TChoosePlayer::ClassId() {
    return new TChoosePlayer();
}

TChoosePlayer::TChoosePlayer() {
    BindLuaFunctions();
}

// The bindings stay; calls after the window has gone do nothing.
TChoosePlayer::~TChoosePlayer() = default;

void TChoosePlayer::PostChildrenInit(const TWindowStyle& style) {
    TWindow::PostChildrenInit(style);
    SetPlayerChoices();
}

// Hands the player list to the Lua function UpdatePlayerChoices as three arguments: the current
// user, the number of users and a table of names. The stack height is noted first and restored on
// each way out after that, so a missing function or a failed call leaves nothing behind.
void TChoosePlayer::SetPlayerChoices() {
    CGameGlobals* globals = CGameGlobals::Get();
    TWindowManager* manager = TWindowManager::Get();
    lua_State* L = GetGameLuaState();
    if (!globals || !manager || !L) return;
    const int count = globals->GetNumUsers();
    const int current = globals->GetCurrentUser();
    const int top = lua_gettop(L);
    lua_getglobal(L, "UpdatePlayerChoices");
    if (!lua_isfunction(L, -1)) {
        Log("UpdatePlayerChoices is not a function");
        lua_settop(L, top);
        return;
    }
    lua_pushnumber(L, current);
    lua_pushnumber(L, count);
    // The table is cut to kMaxChoices names, but the count passed before it is the full one, so
    // the script can receive a count larger than the table.
    const int listed = std::min(count, kMaxChoices);
    lua_createtable(L, listed, 0);
    for (int i = 0; i < listed; ++i) {
        PushString(L, globals->GetUserName(i));
        // Lua arrays start at 1, so user 0 goes to index 1. The table lies just below the pushed
        // name, hence -2.
        lua_rawseti(L, -2, i + 1);
    }
    // The call removes the function and its arguments; on failure it leaves one error value, which
    // need not be text, so a null string is handled below.
    if (lua_pcall(L, 3, 0, 0) != 0) {
        const char* error = lua_tostring(L, -1);
        Log(FormatString("UpdatePlayerChoices %s", error ? error : "(error)"));
    }
    lua_settop(L, top);
}

// The button number is the user index, and the first toggled button wins. The answer is also 0
// when none is toggled, so a caller cannot tell that from the first player being chosen.
int TChoosePlayer::GetCurrentSelectedUser() {
    for (int i = 0; i < kMaxChoices; ++i) {
        auto* button = WindowCast<TButton>(FindChild(FormatString("button%d", i), -1));
        if (button && button->IsToggledOn()) return i;
    }
    return 0;
}

TString TChoosePlayer::GetSelectedPlayerName() {
    CGameGlobals* globals = CGameGlobals::Get();
    if (!globals) return TString();
    const int index = GetCurrentSelectedUser();
    // There can be more buttons than players. With no players the index falls back to 0, which is
    // not below the count of 0, so the name is empty.
    if (index < 0 || index >= globals->GetNumUsers()) return TString();
    return globals->GetUserName(index);
}

// ---- Rollover window ----

TWindow* TRolloverWindow::ClassId() {
    return new TRolloverWindow();
}

TRolloverWindow::TRolloverWindow() = default;

TRolloverWindow::~TRolloverWindow() {
    // A window destroyed with the mouse over it gets no later chance to react, so it ends the
    // mouse tracking and hides its target here.
    if (!m_inside) return;
    TrackMouseLeave(false);
    ShowTarget(false);
}

void TRolloverWindow::PostChildrenInit(const TWindowStyle& style) {
    TWindow::PostChildrenInit(style);
    m_target = style.GetString("activate", TString());
    m_text = style.GetString("text", TString());
}

// Works as a switch on m_inside: the first move turns the target on, further moves within the
// rectangle do nothing, and a move outside turns it off. Turning tracking on and off is tied to
// the same flag, so the calls stay paired.
bool TRolloverWindow::OnMouseMove(TPoint point) {
    if (!m_inside) {
        m_inside = true;
        TrackMouseLeave(true);
        ShowTarget(true);
    } else if (!GetLocalRect().Contains(point)) {
        TrackMouseLeave(false);
        m_inside = false;
        ShowTarget(false);
    }
    return false;
}

bool TRolloverWindow::OnMouseLeave() {
    // The flag may already have been cleared by a move outside the rectangle; then there is
    // nothing left to undo.
    if (m_inside) {
        TrackMouseLeave(false);
        ShowTarget(false);
        m_inside = false;
    }
    return false;
}

void TRolloverWindow::ShowTarget(bool on) {
    // The search stays within this window's own modal, so a window of the same name in another
    // modal is not affected. An empty target name finds nothing.
    TModalWindow* modal = m_target.IsEmpty() ? nullptr : GetParentModal();
    if (TWindow* target = modal ? modal->FindChild(m_target, -1) : nullptr) {
        ShowPart(target, m_target.CStr(), on);
        // The text is set only when showing and only if the style gave one; hiding leaves the
        // label as it is.
        auto* text = on && !m_text.IsEmpty() ? WindowCast<TText>(target) : nullptr;
        if (text) text->SetLabel(m_text);
    }
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}
