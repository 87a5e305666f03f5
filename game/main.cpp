// SPDX-License-Identifier: MIT
// The program entry of quillmere. Until the game itself is built, a minimal shell stands in for it: it
// opens the 1024 x 768 window, logs the input it receives, hands it to the window manager, where a window
// over the whole screen marks where the player clicks, and ends on a close request.
#include "engine/app/command_line.h"
#include "engine/app/engine_main.h"
#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/settings_file.h"
#include "engine/render/renderer.h"
#include "engine/ui/screen.h"
#include "engine/ui/window_manager.h"

using namespace QN50;

namespace {

// Marks the last click with a small square.
class TClickMarker : public TWindow {
public:
    const char* GetClassName() const override { return "TClickMarker"; }
    bool OnLButtonDown(TPoint point) override {
        m_click = point;
        return true;
    }
    void Draw() override {
        TRenderer* renderer = TRenderer::GetInstance();
        if (!renderer || m_click.x < 0) return;
        renderer->FillRect(TRect(m_click.x - 8, m_click.y - 8, m_click.x + 8, m_click.y + 8),
                           TColor(0.95f, 0.75f, 0.25f, 1.0f), nullptr);
    }

private:
    TPoint m_click{-1, -1};
};

TWindowManager* WindowManager() {
    return TPlatform::Instance() ? TPlatform::Instance()->GetWindowManager() : nullptr;
}

bool GameInit(const TString&) {
    TPlatform::Instance()->SetDisplayMode(1024, 768, false, false, 0);
    TWindowManager* manager = WindowManager();
    if (TScreen* screen = manager ? manager->GetScreen() : nullptr) {
        auto* marker = new TClickMarker();
        marker->SetName("clickmarker");
        marker->SetSize(screen->GetWidth(), screen->GetHeight());
        screen->AddChild(marker, true);
    }
    return true;
}

bool GameEvent(TPlatformEvent* event) {
    if (event->type != kEventMouseMove && event->type != kEventMouseHover) {
        Log(FormatString("Input: type %d, param %d, at %d, %d, modifiers %d", event->type, event->param,
                         event->x, event->y, event->extra));
    }
    if (event->type == kEventClose) TPlatform::Instance()->PostQuit(0);
    if (TWindowManager* manager = WindowManager()) manager->HandleMessage(*event);
    return true;
}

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
