// SPDX-License-Identifier: MIT
// The program entry of quillmere. Until the game itself is built, a minimal shell stands in for it: it
// opens the 1024 x 768 window, marks where the player clicks, logs the input it receives and ends on a
// close request.
#include "engine/app/command_line.h"
#include "engine/app/engine_main.h"
#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/settings_file.h"
#include "engine/render/renderer.h"

using namespace QN50;

namespace {

TPoint g_lastClick(-1, -1);

bool GameInit(const TString&) {
    TPlatform::Instance()->SetDisplayMode(1024, 768, false, false, 0);
    return true;
}

bool GameEvent(TPlatformEvent* event) {
    if (event->type != kEventMouseMove && event->type != kEventMouseHover) {
        Log(FormatString("Input: type %d, param %d, at %d, %d, modifiers %d", event->type, event->param,
                         event->x, event->y, event->extra));
    }
    if (event->type == kEventLeftDown) g_lastClick = TPoint(event->x, event->y);
    if (event->type == kEventClose) TPlatform::Instance()->PostQuit(0);
    return true;
}

void GameDraw() {
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer || !renderer->BeginDraw()) return;
    if (g_lastClick.x >= 0) {
        renderer->FillRect(TRect(g_lastClick.x - 8, g_lastClick.y - 8, g_lastClick.x + 8, g_lastClick.y + 8),
                           TColor(0.95f, 0.75f, 0.25f, 1.0f), nullptr);
    }
    renderer->EndDraw();
}

void GameUpdate(float) {}

void GameShutdown() {}

}  // namespace

int main(int argc, char** argv) {
    LoadSettings();
    SetConfig("gamename", "Quillmere");
    const TString commandLine = JoinArguments(argc, argv);
    return EngineMain(nullptr, nullptr, commandLine.CStr(), 0, GameInit, GameEvent, GameDraw, GameUpdate,
                      GameShutdown, false);
}
