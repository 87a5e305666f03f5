// SPDX-License-Identifier: MIT
// The program entry of quillmere. Until the game itself is built, a small shell stands in for it: it
// opens the 1024 x 768 window and runs the start script "scripts/mainloop.lua" of the content, whose
// windows then take the input, are updated and drawn through the window manager.
#include "engine/app/command_line.h"
#include "engine/app/engine_main.h"
#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/settings_file.h"
#include "engine/ui/screen.h"
#include "engine/ui/window_manager.h"

using namespace QN50;

namespace {

constexpr const char* kStartScript = "scripts/mainloop.lua";

TWindowManager* WindowManager() {
    return TPlatform::Instance() ? TPlatform::Instance()->GetWindowManager() : nullptr;
}

bool GameInit(const TString&) {
    if (GetConfig("windowtitle", "").IsEmpty()) SetConfig("windowtitle", "Quillmere");
    TPlatform::Instance()->SetDisplayMode(1024, 768, false, false, 0);
    TWindowManager* manager = WindowManager();
    TScreen* screen = manager ? manager->GetScreen() : nullptr;
    if (!screen || !manager->RunWindowFile(screen, kStartScript)) {
        Log(FormatString("The start script %s did not run", kStartScript));
        return false;
    }
    return true;
}

bool GameEvent(TPlatformEvent* event) {
    if (event->type != kEventMouseMove && event->type != kEventMouseHover) {
        Log(FormatString("Input: type %d, param %d, at %d, %d, modifiers %d", event->type, event->param,
                         event->x, event->y, event->extra));
    }
    // The switch to or from full screen has already happened; no window needs to hear of it.
    if (event->type == kEventFullscreen) return true;
    if (event->type == kEventClose) TPlatform::Instance()->PostQuit(0);
    if (TWindowManager* manager = WindowManager()) manager->HandleMessage(*event);
    return true;
}

// The window manager draws its windows between the renderer's BeginDraw and EndDraw.
void GameDraw() {
    if (TWindowManager* manager = WindowManager()) manager->Draw();
}

void GameUpdate(float elapsedSeconds) {
    if (TWindowManager* manager = WindowManager()) manager->Update(elapsedSeconds);
}

void GameShutdown() {}

}  // namespace

int main(int argc, char** argv) {
    LoadSettings();
    SetConfig("gamename", "Quillmere");
    const TString commandLine = JoinArguments(argc, argv);
    return EngineMain(nullptr, nullptr, commandLine.CStr(), 0, GameInit, GameEvent, GameDraw, GameUpdate,
                      GameShutdown, false);
}
