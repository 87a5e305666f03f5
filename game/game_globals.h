// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"
#include "game/player_progress.h"

namespace QN50 {
class TKvHiscores;
}
class vpIPrefsDB;

// The game-wide object: the player preferences database, the high-score client, the current player's
// progress and the current game mode; it registers the game's global Lua functions (players, the continue
// point, display and sound toggles, the timer pause, the return to the main menu, high scores and medals)
// and applies the display mode and the current player's sound settings.
//
// Made by the init callback and deleted by the shutdown callback; Get reaches it in between. The Lua
// functions stay registered after it is gone and then do nothing. Main thread only.
class CGameGlobals {
public:
    static constexpr int kGameModeCount = 3;
    static constexpr int kMedalCount = 2;
    static const char* const kGameModeNames[kGameModeCount];
    static const char* const kMedalNames[kMedalCount];

    // Deletes an existing object first.
    static CGameGlobals* Create();
    static CGameGlobals* Get();
    static void Destroy();

    CGameGlobals();
    ~CGameGlobals();
    CGameGlobals(const CGameGlobals&) = delete;
    CGameGlobals& operator=(const CGameGlobals&) = delete;

    CPlayerProgress& GetProgress() { return *m_progress; }
    QN50::TKvHiscores& GetHiscores() { return *m_hiscores; }
    vpIPrefsDB& GetPrefs() { return *m_prefs; }
    int GetGameMode() const { return m_gameMode; }

    int GetCurrentUser();
    // The "name" of the player at the index, "" when unset.
    QN50::TString GetUserName(int index);
    QN50::TString GetCurrentUserName();
    // 1024 x 768, full screen and letterbox as the install-wide preferences say (only a stored 1 is on),
    // then the sound settings.
    void ApplyDisplayMode();
    // The current player's effect and music levels (thousandths) as group factors; the master volume is
    // 0 while the player's sound is off.
    void ApplySoundSettings();
    // The platform's full-screen state as the install-wide "fullscreen".
    void StoreFullscreen();
    bool IsFullScreen();
    void SaveProgress();
    void LoadProgress();

    // ---- The game's Lua functions ----
    void PauseTimer();
    void SetCompletedLevelName(QN50::TString level);
    QN50::TString GetCompletedLevelName();
    bool ToggleFullScreen();
    bool ToggleLetterbox();
    void ToggleSoundMute();
    void SetCurrentGameMode(int mode);
    int GetNumUsers();
    void CreateNewUser(QN50::TString name);
    void SetCurrentUser(int index);
    void ChangeCurrentUserName(QN50::TString name);
    void DeleteUser(int index);
    bool IsNameInUse(QN50::TString name);
    void QuitToMainMenu();
    void LogHighScore(int score);
    int NumMedalsToSubmit();
    int NumEarnedMedals();
    QN50::TString GetMedalName(int index);
    int GetMedalType(int index);
    QN50::TString GetMedalGameMode(int index);
    QN50::TString GetMedalGameData(int index);
    QN50::TString GetKVGameModeName(int mode);
    QN50::TString GetKVMedalName(int medal);

private:
    void RegisterLuaFunctions();

    std::shared_ptr<vpIPrefsDB> m_prefs;
    std::unique_ptr<QN50::TKvHiscores> m_hiscores;
    int m_gameMode = 0;
    std::unique_ptr<CPlayerProgress> m_progress;
    QN50::TLuaBindingOwner m_binding{this};
};
