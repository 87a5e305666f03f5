// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/sprite.h"
#include "engine/ui/window.h"

// The menu windows the menu scripts lay out: each adds to its description what a description cannot do by
// itself (player data, sound, the way into a level). They find their parts by name at every use and skip a
// part that is missing. Main thread only.

// Shows (sets) or hides (clears) the flag of the first descendant of that name; nothing when none.
void ShowNamedChild(QN50::TWindow* under, const char* name, uint32_t flag, bool show);
// Shows or hides a part of a dialog, the first descendant of that name: a hidden part is neither drawn nor
// reached by input (its enabled and visible flags are both cleared), a shown one has both flags set. The
// score screens and the rollover window switch their parts so.
void ShowPart(QN50::TWindow* under, const char* name, bool show);

// "MainMenu": starts the menu music, decorates the menu with its frame animations ("AnimTex%d", "AnimX%d",
// "AnimY%d"), shows "newGame" or "continue" for the current player with the "welcome" line, and gives
// Lua "SetWelcomeName" and "StartGame" (a fade into a level script).
class TMainMenu : public QN50::TWindow {
public:
    static constexpr const char* kMusic = "audio/music/mainmenumusic.ogg";

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(TMainMenu, QN50::TWindow, ClassId);

    TMainMenu();
    ~TMainMenu() override;

    void Init(const QN50::TWindowStyle& style) override;
    void PostChildrenInit(const QN50::TWindowStyle& style) override;
    void Draw() override;

    void SetWelcomeName();
    // The run's notices for the player (GetPlayerNotices), one after another in the "notice" text.
    void ShowNotices();
    // Fades out of the menu into the level script.
    void StartGame(QN50::TString levelScript);

    const QN50::TSpritePtr& GetAnimationSprite() const { return m_animations; }

private:
    // "SetWelcomeName" and "StartGame" in the game's Lua state, and away again (menu_windows_lua.cpp).
    void BindLuaFunctions();
    void UnbindLuaFunctions();
    void LoadAnimations(const QN50::TWindowStyle& style);

    QN50::TLuaBindingOwner m_binding{this};
    QN50::TSpritePtr m_animations;
};

// "OptionsWindow": fills its controls from the player's stored settings, makes the volume sliders act on
// the sound groups while they move, and gives Lua "SaveVolumes".
class TOptions : public QN50::TWindow {
public:
    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(TOptions, QN50::TWindow, ClassId);

    TOptions();
    ~TOptions() override;

    void PostChildrenInit(const QN50::TWindowStyle& style) override;
    bool OnMessage(QN50::TMessage* message) override;

    // The sliders' positions become the player's stored "soundlevel" and "musiclevel" (thousandths).
    void SaveVolumes();

private:
    // "SaveVolumes" in the game's Lua state (menu_windows_lua.cpp).
    void BindLuaFunctions();
    QN50::TLuaBindingOwner m_binding{this};
};

// "ChoosePlayerWindow": hands the dialog script the list of players (its "UpdatePlayerChoices") and
// answers which of the buttons "button0".."button9" is on.
class TChoosePlayer : public QN50::TWindow {
public:
    static constexpr int kMaxChoices = 10;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(TChoosePlayer, QN50::TWindow, ClassId);

    TChoosePlayer();
    ~TChoosePlayer() override;

    void PostChildrenInit(const QN50::TWindowStyle& style) override;

    // Calls the script's UpdatePlayerChoices(current user, user count, names of users 0..9); the names go
    // over as Lua string values.
    void SetPlayerChoices();
    // The index of the first button that is toggled on; 0 when none is.
    int GetCurrentSelectedUser();
    QN50::TString GetSelectedPlayerName();

private:
    // The player choice's functions in the game's Lua state (menu_windows_lua.cpp).
    void BindLuaFunctions();
    QN50::TLuaBindingOwner m_binding{this};
};

// "RolloverWindow": an invisible hot area; while the pointer is over it the window "activate" of the same
// dialog is enabled and, when it is a text, labelled "text"; it is disabled again when the pointer leaves.
class TRolloverWindow : public QN50::TWindow {
public:
    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(TRolloverWindow, QN50::TWindow, ClassId);

    TRolloverWindow();
    ~TRolloverWindow() override;

    void PostChildrenInit(const QN50::TWindowStyle& style) override;
    // Never handled, so the windows below see the move too.
    bool OnMouseMove(QN50::TPoint point) override;
    bool OnMouseLeave() override;

    bool IsInside() const { return m_inside; }

private:
    void ShowTarget(bool on);

    QN50::TString m_target;
    QN50::TString m_text;
    bool m_inside = false;
};
