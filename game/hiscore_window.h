// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"
#include "engine/ui/window.h"

namespace QN50 {
class TKvHiscores;
}

// "HiscoreWindow": ten score rows from the local table of the current game mode or from a table fetched
// from the score server, the server requests polled every 20 ms, and the screen's parts shown or hidden by
// their enabled flag. While it lives, "GetState", "EligibleScoreAvailable", "ScoreAvailable", "UpdateText"
// and "SubmissionDone" reach it; when it goes, each of them that still reaches it gets back the value it
// had before. After every state change the screen script's "UpdateButtons" runs. Main thread only.
class THiscore : public QN50::TWindow {
public:
    enum EState : int32_t {
        kLocal = 0,
        kFetchingTables = 1,
        kFetchingScores = 2,
        kServerList = 4,
        kError = 5,
    };
    static constexpr int kRows = 10;
    static constexpr int kPollMs = 20;

    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(THiscore, QN50::TWindow, ClassId);

    THiscore();
    ~THiscore() override;

    void PostChildrenInit(const QN50::TWindowStyle& style) override;
    bool OnMessage(QN50::TMessage* message) override;
    bool OnTimer() override;

    int GetState() { return m_state; }
    bool EligibleScoreAvailable();
    bool ScoreAvailable();
    void UpdateText();
    void LaunchPrivacyPolicy();
    void SubmissionDone(bool qualified);

    int GetFirstRow() const { return m_firstRow; }
    int GetTableIndex() const { return m_tableIndex; }

private:
    static constexpr int kSavedGlobals = 5;

    void Show(const char* name, bool show);
    void ShowRows();
    void Update();
    void ChangeMode(int mode);
    // The window's functions in the game's Lua state, the globals they replace kept and given back at its
    // end (hiscore_window_lua.cpp).
    void BindLuaFunctions();
    void UnbindLuaFunctions();

    QN50::TLuaBindingOwner m_binding{this};
    // Registry references of the values the bound globals had before this window.
    int m_saved[kSavedGlobals] = {};
    int32_t m_state = kLocal;
    int32_t m_submission = 0;
    QN50::TKvHiscores* m_hiscores = nullptr;
    QN50::TString m_error;
    int32_t m_tableIndex = 0;
    int32_t m_firstRow = 0;
};
