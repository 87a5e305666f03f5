// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/services/game_state_handler.h"

namespace QN50 {

// What the portal bridge needs of the host and the platform. The engine installs the link to the host
// window named by "-wnd=" (SetPortalHostLink); without one nothing reaches a host. Main thread only.
class TPortalHostLink {
public:
    virtual ~TPortalHostLink() = default;
    // One WM_USER message to the host window; a host that is gone is passed over in silence.
    virtual void Post(uint32_t wParam, uint32_t lParam) = 0;
    // Milliseconds of a free-running tick counter (the score broadcast's throttle and the host pause).
    virtual uint32_t GetTickCount();
    // While the host pauses the game its own cursor is hidden and the system arrow shown; on resume the
    // game's cursor comes back.
    virtual void ShowHostCursor(bool /*hostCursor*/) {}
    // Lets go of the mouse when the game window has captured it.
    virtual void ReleaseMouseCapture() {}
};

// Installs the link (not owned; null: none).
void SetPortalHostLink(TPortalHostLink* link);

// The game-portal bridge: a game-state handler that turns values the game sets into text commands for
// the portal host and the host's events ("windowmessage") into pause, mute, restart and jump-to-menu
// requests. "-mirvo" and "-pq=" install the Mirvo edition, "-vantor" the Vantor edition, "-ossken" one that
// only answers "systemmode" and swallows "mute". Commands travel as their text with its terminating zero
// in consecutive 8-byte chunks, each one WM_USER message with bytes 0-3 and 4-7 as the two words
// (little-endian); the last chunk is padded with zeros. With "-pq=" nothing is sent (SetPortalSilent).
//
// The bridge's state is process-wide: every bridge in the chain shares it.
class TMirvoVantorHandler : public TGameStateHandler {
public:
    bool OnSetState(const char* key, const char* value) override;
    const char* OnGetState(const char* key, const char* value) override;
    // Each takes a pending host request and answers it (false when the bridge is not active).
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    // Whether the bridge holds the sound muted.
    bool QueryMuteGame() override;
    // Whether the host pauses the game.
    bool QueryPaused() override;

private:
    bool m_ossken = false;
};

// Each sets its edition and appends a bridge to the game-state chain.
void InstallMirvoHandler();
void InstallVantorHandler();
void InstallOsskenHandler();
// "-pq=": commands are not sent, but each one puts the game in play.
void SetPortalSilent(bool silent);

// The edition flags.
bool IsMirvoEdition();
bool IsVantorEdition();

// Milliseconds the portal host has kept the game paused, the pause going on included; 0 outside the Mirvo
// and Vantor editions. The engine's time leaves them out.
uint32_t GetHostPausedTime();

// Forgets every bridge state (editions, requests, clocks): a fresh process as far as the bridge knows.
void ResetPortal();

}  // namespace QN50
