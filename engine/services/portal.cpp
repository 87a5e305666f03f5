// SPDX-License-Identifier: MIT
#include "engine/services/portal.h"

#include <chrono>
#include <cstring>

#include "engine/base/format.h"
#include "engine/base/clock.h"
#include "engine/services/game_state.h"
#include "engine/sound/sound_manager.h"

namespace QN50 {

namespace {

// Translates between the game's state values and a portal host: values the game sets become text
// commands posted to the host, and the host's numbered events become pause and mute flags or
// pending requests. OnSetState is the entry for both directions, and the Query methods later
// collect the requests and clear them. All handlers share one process-wide g_portal. The host's
// pause and the game's pause are independent but drive one clock, which runs again only when
// neither is on. ApplyMute derives the sound from the flags and has to run after a change for it
// to be heard.
constexpr uint32_t kScoreBroadcastInterval = 5000;

// Host events ("windowmessage").
enum EHostEvent {
    kHostJumpToMenu = 1,
    kHostMuteOn = 2,
    kHostMuteOff = 3,
    kHostPause = 4,
    kHostResume = 5,
    kHostResumeToo = 6,
    kHostNewGame = 7,
    kHostRestart = 8,
    kHostResumeAlso = 9,
    kHostResumeAsWell = 10,
};

// The defaults describe a process in which nothing has happened yet; ResetPortal relies on that by
// assigning a new object.
struct TPortalState {
    bool mirvo = false;
    bool vantor = false;
    bool silent = false;
    // Set by the first "sessionready"; after it neither "loadbroadcast" nor another "sessionready"
    // sends a command.
    bool sessionAnnounced = false;
    bool jumpRequested = false;
    bool restartRequested = false;
    bool hostMute = false;
    bool gameMute = false;
    // True while ApplyMute has turned the volume down; savedVolume means something only during
    // that time.
    bool holdsSound = false;
    float savedVolume = 0.0f;
    bool hostPaused = false;
    uint32_t hostPauseStart = 0;
    // The sum of finished host pauses. A pause still going on is added by GetHostPausedTime from
    // hostPauseStart.
    uint32_t hostPausedTotal = 0;
    bool inPlay = false;
    bool gamePaused = false;
    bool scoreSubmitted = false;
    int breakCount = 0;
    uint32_t lastScoreBroadcast = 0;
    int level = 0;
    int sublevel = 0;
    // Seconds on the portal clock after which a break is due; a negative value means that none
    // ever is.
    int breakInterval = -1;
    // True at the start and after each jump to the menu, so that the new-game event which follows
    // does not ask for a restart as well.
    bool menuJumpMarker = true;
    TClockPtr clock;
};

TPortalState g_portal;
TPortalHostLink* g_link = nullptr;

class TNoHostLink : public TPortalHostLink {
public:
    void Post(uint32_t, uint32_t) override {}
};

// Without an installed link an object that drops every post stands in, so callers need no null
// test and still get a running tick count from the base class.
TPortalHostLink& Link() {
    static TNoHostLink none;
    return g_link ? *g_link : none;
}

bool IsActive() {
    return g_portal.mirvo || g_portal.vantor;
}

TClock& PortalClock() {
    if (!g_portal.clock) g_portal.clock = TClock::Create();
    return *g_portal.clock;
}

uint32_t PortalSeconds() {
    return PortalClock().GetTime() / 1000;
}

// The comparison is strict and on whole seconds: with an interval of 60, a clock at 60999 ms reads
// 60 and is not due, while 61000 ms is.
bool IsBreakDue() {
    return g_portal.breakInterval >= 0 && PortalSeconds() > static_cast<uint32_t>(g_portal.breakInterval);
}

// Acts only when the wanted state differs from the held one. A second call while muted would
// otherwise save the zero volume set by the first, and the sound would not come back.
void ApplyMute() {
    // Being out of play mutes only when the Vantor flag is off, so a Mirvo game stays muted until
    // something puts it in play.
    const bool shouldMute = g_portal.hostMute || g_portal.gamePaused || g_portal.hostPaused ||
                            g_portal.gameMute || (!g_portal.vantor && !g_portal.inPlay);
    TSoundManager* sound = GetSoundManager();
    if (shouldMute && !g_portal.holdsSound) {
        g_portal.holdsSound = true;
        g_portal.savedVolume = sound ? sound->GetVolume(-1) : 0.0f;
        if (sound) sound->SetVolume(0.0f);
    } else if (!shouldMute && g_portal.holdsSound) {
        g_portal.holdsSound = false;
        if (sound) sound->SetVolume(g_portal.savedVolume);
        g_portal.savedVolume = 0.0f;
    }
}

// A repeated pause event returns early, as moving hostPauseStart would lose the time already
// waited. If the game has paused the clock itself, only the host's pause is recorded and the clock
// and cursor are left alone.
void HostPause() {
    PortalClock();
    if (g_portal.hostPaused) return;
    g_portal.hostPaused = true;
    g_portal.hostPauseStart = Link().GetTickCount();
    if (g_portal.gamePaused) return;
    PortalClock().Pause();
    Link().ShowHostCursor(true);
}

void HostResume() {
    PortalClock();
    if (!g_portal.hostPaused) return;
    g_portal.hostPaused = false;
    // The unsigned difference stays right when the tick counter wraps: a start at 4294967290 and
    // an end at 10 give 16 ms.
    g_portal.hostPausedTotal += Link().GetTickCount() - g_portal.hostPauseStart;
    // The game's own pause still holds the clock; SetGamePause starts it when that pause ends.
    if (g_portal.gamePaused) return;
    PortalClock().Start();
    Link().ShowHostCursor(false);
}

// Posts the text with its terminating zero in 8-byte chunks; the last one is padded with zeros, so no
// byte from beyond the text reaches the host.
void PostChunks(const TString& text) {
    const char* bytes = text.CStr();
    // The terminating zero counts: "Restart" has 7 bytes and fills one message exactly, while a
    // text of 8 bytes needs a second.
    const size_t length = static_cast<size_t>(text.ByteLength()) + 1;
    for (size_t at = 0; at < length; at += 8) {
        uint8_t chunk[8] = {};
        std::memcpy(chunk, bytes + at, std::min<size_t>(8, length - at));
        // The top byte is made unsigned before the shift, because a value of 128 or more shifted
        // by 24 does not fit in an int.
        const uint32_t wParam = chunk[0] | chunk[1] << 8 | chunk[2] << 16 | static_cast<uint32_t>(chunk[3]) << 24;
        const uint32_t lParam = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<uint32_t>(chunk[7]) << 24;
        Link().Post(wParam, lParam);
    }
}

// hostPauseAfter: the Mirvo host resumes the game itself with a later event.
void Send(const TString& text, bool hostPauseAfter) {
    // Returning here also skips the host pause below, so a silent Mirvo game is not left waiting
    // for a resume event.
    if (g_portal.silent) {
        g_portal.inPlay = true;
        return;
    }
    PostChunks(text);
    if (hostPauseAfter && g_portal.mirvo) HostPause();
    ApplyMute();
}

int StateInt(const char* key) {
    TGameState* state = GetGameState();
    return state ? state->GetState(key).ToInt() : 0;
}

// While the host holds the clock only the flag changes, and HostResume later looks at it to decide
// whether the clock may run. The Vantor host is told only of changes that stop or start the clock.
void SetGamePause(bool paused) {
    PortalClock();
    if (paused == g_portal.gamePaused) return;
    g_portal.gamePaused = paused;
    if (!g_portal.hostPaused) {
        if (paused) {
            PortalClock().Pause();
        } else {
            PortalClock().Start();
        }
        if (g_portal.vantor) Send(paused ? "GamePause(\"<data>true</data>\")" : "GamePause(\"<data>false</data>\")", false);
    }
    ApplyMute();
}

void HandleHostEvent(int kind) {
    if (!IsActive()) return;
    switch (kind) {
        case kHostJumpToMenu:
            g_portal.jumpRequested = true;
            break;
        case kHostMuteOn:
            g_portal.hostMute = true;
            break;
        case kHostMuteOff:
            g_portal.hostMute = false;
            break;
        case kHostPause:
            if (g_portal.silent) Link().ReleaseMouseCapture();
            HostPause();
            break;
        case kHostResume:
        case kHostResumeToo:
        case kHostResumeAlso:
        case kHostResumeAsWell:
            HostResume();
            break;
        case kHostNewGame:
            g_portal.inPlay = true;
            // Cleared before HostResume, which would otherwise return without starting the clock
            // or giving back the game's cursor.
            g_portal.gamePaused = false;
            g_portal.lastScoreBroadcast = 0;
            HostResume();
            PortalClock().Reset();
            PortalClock().Start();
            g_portal.breakCount = 0;
            // From a fresh start the first new-game event only clears the marker; a second one,
            // with no jump to the menu between them, requests a restart.
            if (g_portal.menuJumpMarker) {
                g_portal.menuJumpMarker = false;
            } else {
                g_portal.restartRequested = true;
            }
            break;
        case kHostRestart:
            g_portal.restartRequested = true;
            break;
        default:
            break;
    }
    ApplyMute();
}

void SendScoreSubmit() {
    const long score = StateInt("score");
    const long time = PortalSeconds();
    if (g_portal.vantor) {
        // One of the conditions for sending "Restart" on "restartbutton"; it stays set until
        // ResetPortal.
        g_portal.scoreSubmitted = true;
        Send(FormatString("ScoreSubmit(\"<game><score>%ld</score><time>%ld</time><level>%d</level>"
                          "<sublevel>%d</sublevel></game>\")",
                          score, time, g_portal.level, g_portal.sublevel),
             false);
    } else {
        Send(FormatString("ScoreSubmit(\"<game><score>%ld</score><time>%ld</time></game>\")", score, time), false);
    }
}

}  // namespace

// Cut to 32 bits, the count wraps after about 49.7 days, so callers must work with unsigned
// differences.
uint32_t TPortalHostLink::GetTickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetPortalHostLink(TPortalHostLink* link) {
    g_link = link;
}

// Returns true for "windowmessage", "loadbroadcast", "sessionready" and "mute" in every edition,
// and false for the other keys, including those it acts on.
bool TMirvoVantorHandler::OnSetState(const char* key, const char* value) {
    const TString name(key);
    const TString text(value);
    if (name == TString("windowmessage")) {
        HandleHostEvent(text.ToInt());
        return true;
    }
    if (name == TString("loadbroadcast")) {
        if (g_portal.mirvo && !g_portal.sessionAnnounced)
            Send(FormatString("LoadBroadcast(\"<data><percentcomplete>%d</percentcomplete></data>\")", 100), true);
        return true;
    }
    if (name == TString("sessionready")) {
        if (IsActive() && !g_portal.sessionAnnounced) {
            g_portal.sessionAnnounced = true;
            Send("SessionReady(\"<data></data>\")", true);
        }
        return true;
    }
    if (name == TString("mute")) {
        if (IsActive()) {
            g_portal.gameMute = text.ToInt() != 0;
            ApplyMute();
        }
        return true;
    }
    // Handled ahead of the IsActive test, because "-ossken" has to be seen where neither edition
    // flag is set.
    if (name == TString("cmdline")) {
        if (g_portal.vantor) {
            // The switch has 13 characters, so in "-com_interval=60" found at 0 the digits begin
            // at 14.
            const int32_t at = text.Find("-com_interval");
            // The number starts one character after the switch; past the end of the text it reads 0.
            g_portal.breakInterval = at < 0 ? -1 : text.ToInt(at + 14);
        } else if (text.Find("-ossken") >= 0) {
            m_ossken = true;
        }
        return false;
    }
    if (!IsActive()) return false;
    // Setting one half of the pair fetches the other from the game state, so that a score
    // submission has both.
    if (name == TString("level")) {
        g_portal.level = text.ToInt();
        g_portal.sublevel = StateInt("sublevel");
    } else if (name == TString("sublevel")) {
        g_portal.sublevel = text.ToInt();
        g_portal.level = StateInt("level");
    } else if (name == TString("pause")) {
        SetGamePause(text.ToInt() != 0);
    } else if (name == TString("breaknow")) {
        ++g_portal.breakCount;
        Send(FormatString("GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")", g_portal.breakCount), true);
    } else if (name == TString("score")) {
        const uint32_t now = Link().GetTickCount();
        // A new game sets the last broadcast to 0, so its first score goes out at once if the tick
        // counter has reached 5000.
        if (g_portal.inPlay && now - g_portal.lastScoreBroadcast >= kScoreBroadcastInterval) {
            g_portal.lastScoreBroadcast = now;
            Send(FormatString("ScoreBroadcast(\"<game><score>%ld</score><time>%ld</time></game>\")",
                              static_cast<long>(text.ToInt()), static_cast<long>(PortalSeconds())),
                 false);
        }
    } else if (name == TString("gamemode")) {
        Send(FormatString("GameReady(\"<data><mode>%s</mode></data>\")", text), true);
    } else if (name == TString("gameover")) {
        SendScoreSubmit();
        // Cleared between the two commands, so that the mute applied by the second one sees the
        // game out of play.
        g_portal.inPlay = false;
        Send("GameEnd(\"<gamedata></gamedata>\")", true);
    } else if (name == TString("restartbutton")) {
        if (g_portal.vantor && IsBreakDue() && g_portal.scoreSubmitted) Send("Restart", false);
    }
    return false;
}

const char* TMirvoVantorHandler::OnGetState(const char* key, const char* value) {
    // The later tests win: "ossken" over "mirvo" over "vantor". With none of them the given value
    // is passed back.
    if (std::strcmp(key, "systemmode") == 0) {
        const char* answer = value;
        if (g_portal.vantor) answer = "vantor";
        if (g_portal.mirvo) answer = "mirvo";
        if (m_ossken) answer = "ossken";
        return answer;
    }
    if (std::strcmp(key, "restartbutton") == 0) return IsBreakDue() ? "1" : "0";
    return value;
}

bool TMirvoVantorHandler::QueryRestartMode() {
    if (!IsActive() || !g_portal.restartRequested) return false;
    g_portal.restartRequested = false;
    g_portal.inPlay = true;
    ApplyMute();
    return true;
}

bool TMirvoVantorHandler::QueryJumpToMenu() {
    if (!IsActive() || !g_portal.jumpRequested) return false;
    g_portal.jumpRequested = false;
    g_portal.menuJumpMarker = true;
    g_portal.inPlay = false;
    ApplyMute();
    return true;
}

bool TMirvoVantorHandler::QueryMuteGame() {
    return IsActive() && g_portal.holdsSound;
}

bool TMirvoVantorHandler::QueryPaused() {
    return IsActive() && g_portal.hostPaused;
}

void InstallMirvoHandler() {
    g_portal.mirvo = true;
    PortalClock();
    TGameState::AddHandler(new TMirvoVantorHandler());
}

void InstallVantorHandler() {
    g_portal.vantor = true;
    TGameState::AddHandler(new TMirvoVantorHandler());
}

// Sets no edition flag, so IsActive stays false for it; the handler learns its mode from "-ossken"
// in the "cmdline" value.
void InstallOsskenHandler() {
    TGameState::AddHandler(new TMirvoVantorHandler());
}

void SetPortalSilent(bool silent) {
    g_portal.silent = silent;
}

bool IsMirvoEdition() {
    return g_portal.mirvo;
}

bool IsVantorEdition() {
    return g_portal.vantor;
}

uint32_t GetHostPausedTime() {
    if (!IsActive()) return 0;
    uint32_t total = g_portal.hostPausedTotal;
    if (g_portal.hostPaused) total += Link().GetTickCount() - g_portal.hostPauseStart;
    return total;
}

// The installed link and the handlers in the chain stay, and each handler keeps its own m_ossken.
void ResetPortal() {
    g_portal = TPortalState();
}

}  // namespace QN50
