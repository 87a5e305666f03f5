// SPDX-License-Identifier: MIT
#include "game/game_globals.h"

#include "engine/app/platform.h"
#include "engine/lua/script.h"
#include "engine/services/game_state.h"
#include "engine/services/hiscores.h"
#include "engine/sound/sound_manager.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/level_timer.h"
#include "game/level_window.h"
#include "game/lua_state.h"
#include "game/vp/audio_manager.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

// Keeps one game-wide object that ties the preferences, the high-score client and the player's
// progress to the current player and game mode. SetCurrentUser is the hub: start-up, new players
// and deletions go through it, so the high-score name, the volumes and the progress change
// together. Settings are read and written by player index or through one of two negative indexes,
// for the installation and for the current player. Many methods are also called from Lua and rely
// on the members the constructor builds.
const char* const CGameGlobals::kGameModeNames[kGameModeCount] = {"reefline_easy", "reefline_medium",
                                                                  "reefline_difficult"};
const char* const CGameGlobals::kMedalNames[kMedalCount] = {"tarnwick_medal1", "tarnwick_medal2"};

namespace {

// Stands in place of a player index for settings shared by all players, such as "fullscreen" and
// "letterbox".
constexpr int kInstallWide = -1;
// Lets the database pick the player it has selected, so callers need not fetch the index first.
constexpr int kCurrentUserIndex = -2;
// In thousandths: 750 / 1000 gives a group volume of 0.75 for a player with no stored level.
constexpr int kDefaultLevel = 750;

// Owned here: set by Create, deleted and cleared by Destroy.
CGameGlobals* g_globals = nullptr;

}  // namespace

// ---- Life and access ----

CGameGlobals* CGameGlobals::Create() {
    Destroy();
    // The pointer is assigned only when the constructor has returned, so Get yields null to code
    // that runs during construction.
    g_globals = new CGameGlobals();
    return g_globals;
}

CGameGlobals* CGameGlobals::Get() {
    return g_globals;
}

void CGameGlobals::Destroy() {
    delete g_globals;
    g_globals = nullptr;
}

// The progress object is made in the initialiser because SetCurrentUser, at the end of the body,
// clears and loads it. The preferences and the high-score client must likewise exist before the
// two setters are called.
CGameGlobals::CGameGlobals() : m_progress(std::make_unique<CPlayerProgress>()) {
    RegisterLuaFunctions();
    m_prefs = vpGetEngineFactory()->CreatePrefsDB();
    m_hiscores = std::make_unique<TKvHiscores>(true);
    SetCurrentGameMode(0);
    // Selects the stored player again for its side effects: high-score name, sound settings and
    // progress.
    SetCurrentUser(m_prefs->GetCurrentUser());
}

// The resets release preferences, then high scores, then progress; left to the compiler, the
// members would go in reverse order of declaration, which is the opposite.
CGameGlobals::~CGameGlobals() {
    m_prefs.reset();
    m_hiscores.reset();
    m_progress.reset();
}

// ---- Players and settings ----

int CGameGlobals::GetCurrentUser() {
    return m_prefs->GetCurrentUser();
}

TString CGameGlobals::GetUserName(int index) {
    return m_prefs->GetString("name", TString(), index);
}

TString CGameGlobals::GetCurrentUserName() {
    return m_prefs->GetString("name", TString(), kCurrentUserIndex);
}

void CGameGlobals::ApplyDisplayMode() {
    // With nothing stored, the defaults give full screen on and letterbox off.
    const bool fullscreen = m_prefs->GetInt("fullscreen", 1, kInstallWide) == 1;
    const bool letterbox = m_prefs->GetInt("letterbox", 0, kInstallWide) == 1;
    if (TPlatform* platform = TPlatform::Instance())
        platform->SetDisplayMode(1024, 768, fullscreen, letterbox, 0);
    ApplySoundSettings();
}

void CGameGlobals::ApplySoundSettings() {
    TSoundManager* sound = GetSoundManager();
    if (!sound) return;
    sound->SetGroupVolume(0, m_prefs->GetInt("soundlevel", kDefaultLevel, kCurrentUserIndex) / 1000.0f);
    sound->SetGroupVolume(1, m_prefs->GetInt("musiclevel", kDefaultLevel, kCurrentUserIndex) / 1000.0f);
    sound->SetVolume(m_prefs->GetInt("soundoff", 0, kCurrentUserIndex) == 0 ? 1.0f : 0.0f);
}

void CGameGlobals::StoreFullscreen() {
    m_prefs->SetInt("fullscreen", IsFullScreen() ? 1 : 0, kInstallWide, true);
}

bool CGameGlobals::IsFullScreen() {
    TPlatform* platform = TPlatform::Instance();
    return platform && platform->IsFullscreen();
}

// Saves under the index of the player selected now, so it must run before a switch: SetCurrentUser
// clears the progress without saving it.
void CGameGlobals::SaveProgress() {
    m_progress->Save(*m_prefs, GetCurrentUser());
}

void CGameGlobals::LoadProgress() {
    m_progress->Load(*m_prefs, GetCurrentUser());
}

// ---- The game's Lua functions ----

void CGameGlobals::PauseTimer() {
    // The hidden-object level pauses through its level window, which has its own pause steps; any other
    // level pauses its "Timer".
    std::shared_ptr<vpIScreen> screen = vpGetWindowManager()->GetScreen();
    // The cast gives null when the window is absent or of another type, and the search goes on to
    // the "Timer".
    if (auto* level = dynamic_cast<CGameWindow*>(screen->FindChild("hiddenObjectGame")->GetWindow())) {
        level->PauseTimer();
        return;
    }
    if (CTimer* timer = vpWindowCast<CTimer>(screen->FindChild("Timer"))) timer->Pause();
}

// One value per player, overwritten on each call, so only the latest level name is kept.
void CGameGlobals::SetCompletedLevelName(TString level) {
    m_prefs->SetString("Level", level, GetCurrentUser(), true);
}

TString CGameGlobals::GetCompletedLevelName() {
    return m_prefs->GetString("Level", TString(), GetCurrentUser());
}

namespace {

// Switches one of the platform's display states to the opposite and stores the new state install-wide when
// the switch took; whether it took.
bool ToggleDisplayState(vpIPrefsDB& prefs, const char* key, bool (TPlatform::*get)() const,
                        void (TPlatform::*set)(bool)) {
    TPlatform* platform = TPlatform::Instance();
    if (!platform) return false;
    const bool wanted = !(platform->*get)();
    (platform->*set)(wanted);
    // Reads the state back instead of trusting the call: if full screen was off and is still off
    // after the switch, the stored preference stays as it was.
    if ((platform->*get)() != wanted) return false;
    prefs.SetInt(key, wanted ? 1 : 0, kInstallWide, true);
    return true;
}

}  // namespace

bool CGameGlobals::ToggleFullScreen() {
    return ToggleDisplayState(*m_prefs, "fullscreen", &TPlatform::IsFullscreen, &TPlatform::SetFullscreen);
}

bool CGameGlobals::ToggleLetterbox() {
    return ToggleDisplayState(*m_prefs, "letterbox", &TPlatform::IsLetterbox, &TPlatform::SetLetterbox);
}

void CGameGlobals::ToggleSoundMute() {
    // The fallback -1 equals kInstallWide, so without a stored current player the flag is read and
    // written install-wide.
    const int user = m_prefs->GetInt("curuser", -1, kInstallWide);
    // Flips the flag: 0 becomes 1, and 1 becomes (1 + 1) % 2 = 0.
    const int off = (m_prefs->GetInt("soundoff", 0, user) + 1) % 2;
    TGameState* state = GetGameState();
    if (state) state->SetStateInt("mute", off);
    m_prefs->SetInt("soundoff", off, user, true);
    // Asked after "mute" was set, so the answer can take the new flag into account; without a
    // state store the flag alone decides.
    const bool mute = state ? state->QueryMuteGame() : off != 0;
    vpCAudioManagerKV::Instance()->SetMasterVolume(mute ? 0.0f : 1.0f);
}

void CGameGlobals::SetCurrentGameMode(int mode) {
    // A mode outside 0 to 2 changes nothing, so m_gameMode is a valid index into kGameModeNames.
    if (mode < 0 || mode >= kGameModeCount) return;
    m_gameMode = mode;
    m_hiscores->SetInfo(2, kGameModeNames[mode]);
}

int CGameGlobals::GetNumUsers() {
    return m_prefs->GetNumUsers();
}

void CGameGlobals::CreateNewUser(TString name) {
    // The count serves as the next free index: with players 0 to 2 the new one is 3. Storing the
    // name must raise the count, or SetCurrentUser below would refuse the index.
    const int user = GetNumUsers();
    m_prefs->SetString("name", name, user, true);
    // The new player inherits the sound settings of the player selected until now, so they are
    // copied before the switch.
    const int current = GetCurrentUser();
    m_prefs->SetInt("soundlevel", m_prefs->GetInt("soundlevel", kDefaultLevel, current), user, true);
    m_prefs->SetInt("musiclevel", m_prefs->GetInt("musiclevel", kDefaultLevel, current), user, true);
    m_prefs->SetInt("soundoff", m_prefs->GetInt("soundoff", 0, current), user, true);
    SetCurrentUser(user);
}

void CGameGlobals::SetCurrentUser(int index) {
    // Only indexes that are too high are refused. A negative one passes: it leaves the high-score
    // name and the volumes alone but still replaces the progress.
    if (index >= GetNumUsers()) return;
    m_prefs->SetCurrentUser(index);
    if (index >= 0) {
        m_hiscores->SetInfo(1, GetCurrentUserName());
        ApplySoundSettings();
    }
    // Cleared before loading so that nothing of the former player remains where the new one has no
    // stored value.
    m_progress->Clear();
    LoadProgress();
}

void CGameGlobals::ChangeCurrentUserName(TString name) {
    m_prefs->SetString("name", name, kCurrentUserIndex, true);
}

void CGameGlobals::DeleteUser(int index) {
    // An index that names no user has no scores: the scores stored under the empty name stay.
    if (index >= 0 && index < GetNumUsers()) m_hiscores->RemovePlayerScores(GetUserName(index));
    // Comes after the scores are removed, because they are found by the name that this deletes.
    m_prefs->DeleteUser(index);
    // Selects the player before the deleted one, or the last one when index 0 goes: of three
    // players, deleting 2 selects 1, and deleting 0 leaves two and selects 1. Deleting the only
    // player gives -1.
    int next = index - 1;
    if (next < 0) next = GetNumUsers() - 1;
    SetCurrentUser(next);
}

// Compares with every stored name, the current player's included; with no players the answer is
// false.
bool CGameGlobals::IsNameInUse(TString name) {
    const int count = GetNumUsers();
    for (int user = 0; user < count; ++user) {
        if (GetUserName(user) == name) return true;
    }
    return false;
}

void CGameGlobals::QuitToMainMenu() {
    TWindowManager* manager = TWindowManager::Get();
    if (!manager) return;
    // Closes from the top down and fetches the top modal again after each pop. The modal without a
    // parent is the base and stays open.
    for (TModalWindow* top = manager->GetTopModal(); top && top->GetParent(); top = manager->GetTopModal()) {
        manager->DoPopModal(top->GetIdString());
        // A modal that would not go would keep this loop from ending.
        if (manager->GetTopModal() == top) break;
    }
}

void CGameGlobals::LogHighScore(int score) {
    m_hiscores->LogHighScore(score, false, TString());
    // Mirrors the score into the state that DefineSessionMetrics adds to the session block.
    if (TGameState* state = GetGameState()) state->SetStateInt("LastGameHiScore", score);
}

int CGameGlobals::NumMedalsToSubmit() {
    return m_hiscores->NumMedalsToSubmit();
}

int CGameGlobals::NumEarnedMedals() {
    return m_hiscores->NumEarnedMedals();
}

// GetMedal fills only the fields whose pointers are given, so this and the next three methods each
// request one; a failed lookup gives an empty string, or 0 for the type.
TString CGameGlobals::GetMedalName(int index) {
    TString name;
    return m_hiscores->GetMedal(index, &name, nullptr, nullptr, nullptr) ? name : TString();
}

int CGameGlobals::GetMedalType(int index) {
    int type = 0;
    return m_hiscores->GetMedal(index, nullptr, &type, nullptr, nullptr) ? type : 0;
}

TString CGameGlobals::GetMedalGameMode(int index) {
    TString mode;
    return m_hiscores->GetMedal(index, nullptr, nullptr, &mode, nullptr) ? mode : TString();
}

TString CGameGlobals::GetMedalGameData(int index) {
    TString data;
    return m_hiscores->GetMedal(index, nullptr, nullptr, nullptr, &data) ? data : TString();
}

// Counts from 0, unlike the "kvgamemodename" settings: 0 gives "reefline_easy", and 3 gives an
// empty string.
TString CGameGlobals::GetKVGameModeName(int mode) {
    return mode >= 0 && mode < kGameModeCount ? TString(kGameModeNames[mode]) : TString();
}

TString CGameGlobals::GetKVMedalName(int medal) {
    return medal >= 0 && medal < kMedalCount ? TString(kMedalNames[medal]) : TString();
}
