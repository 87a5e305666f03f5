// SPDX-License-Identifier: MIT
#include "game/vp/window.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/ui/message.h"
#include "engine/ui/screen.h"
#include "engine/ui/window_manager.h"
#include "game/vp/sprite.h"

using namespace QN50;

bool vpIWindow::OnMessage(std::shared_ptr<vpIMessage> message) {
    message.reset();
    return false;
}

// ---- vpCWindowKV ----

TWindow* vpCWindowKV::ClassId() {
    return new vpCWindowKV();
}

vpCWindowKV::vpCWindowKV() : vpIComponentWrapper<TWindow>(nullptr) {}

vpCWindowKV::vpCWindowKV(TWindow* window) : vpIComponentWrapper<TWindow>(window) {}

// Only this object's own engine part goes; a viewed window is left as it is.
vpCWindowKV::~vpCWindowKV() = default;

void vpCWindowKV::VisitChildren(TWindowSpider* spider) {
    // A null spider makes the call do nothing.
    if (spider) Subject()->VisitChildren(*spider, false);
}

std::shared_ptr<vpIAnimTask> vpCWindowKV::GetTimerTask() {
    return std::make_shared<vpCAnimTaskKV>(Subject()->GetTimerTask());
}

// The engine part is set up first, so OnInit finds a window that already has its style applied.
// The style view lives on this stack frame: a hook must read what it needs and not keep the
// pointer.
void vpCWindowKV::Init(const TWindowStyle& style) {
    TWindow::Init(style);
    vpCWindowStyleKV view(&style);
    Hooks().OnInit(&view);
}

void vpCWindowKV::PostChildrenInit(const TWindowStyle& style) {
    TWindow::PostChildrenInit(style);
    vpCWindowStyleKV view(&style);
    Hooks().OnPostChildrenInit(&view);
}

// A view draws the window it stands for, a game window its own engine part. OnDraw comes last, so
// whatever the hook draws lands on top.
void vpCWindowKV::Draw() {
    if (m_component) {
        m_component->Draw();
    } else {
        TWindow::Draw();
    }
    Hooks().OnDraw();
}

// The hook's answer is the whole answer here: TWindow::OnMessage is not called when it returns
// false.
bool vpCWindowKV::OnMessage(TMessage* message) {
    // The view stands for the delivered message only during this call: a window that takes the message
    // has it deleted by the window system afterwards.
    return Hooks().OnMessage(std::make_shared<vpCMessageKV>(message));
}

// The hook is asked first, and true ends the event there. On false the engine's own handling runs
// and its result is returned; the other mouse handlers and OnChar follow the same order.
bool vpCWindowKV::OnLButtonDown(TPoint point) {
    return Hooks().OnMouseDown(vpPoint(point)) || TWindow::OnLButtonDown(point);
}

bool vpCWindowKV::OnButton(TPoint point, int32_t button) {
    return Hooks().OnMouseButton(vpPoint(point), button) || TWindow::OnButton(point, button);
}

bool vpCWindowKV::OnLButtonUp(TPoint point) {
    return Hooks().OnMouseUp(vpPoint(point)) || TWindow::OnLButtonUp(point);
}

bool vpCWindowKV::OnMouseMove(TPoint point) {
    return Hooks().OnMouseMove(vpPoint(point)) || TWindow::OnMouseMove(point);
}

bool vpCWindowKV::OnChar(const TString& character) {
    return Hooks().OnChar(TString(character)) || TWindow::OnChar(TString(character));
}

// Keys have no engine fallback, and the second argument is not passed to the hook. The key is
// signed and widened to int, so a byte of 0x80 arrives as -128, not 128.
bool vpCWindowKV::OnKeyDown(int8_t key, int32_t) {
    return Hooks().OnKeyDown(key);
}

bool vpCWindowKV::OnKeyUp(int8_t key) {
    return Hooks().OnKeyUp(key);
}

// ---- Screen and window manager ----

vpWindowPtr vpCScreenKV::FindChild(TString name) {
    // With no screen the result is still a view, one whose GetWindow is null.
    return std::make_shared<vpCWindowKV>(m_screen ? m_screen->FindChild(name, -1) : nullptr);
}

namespace {

TWindowManager* Manager() {
    return TWindowManager::Get();
}

// A null pointer and a game window both come out as null here, since a game window's GetWindow is
// null.
TWindow* EngineWindow(const vpWindowPtr& window) {
    return window ? window->GetWindow() : nullptr;
}

}  // namespace

void vpCWindowManagerKV::AddMouseListener(vpWindowPtr window) {
    if (TWindow* engine = EngineWindow(window)) Manager()->AddMouseListener(engine);
}

void vpCWindowManagerKV::RemoveMouseListener(vpWindowPtr window) {
    Manager()->RemoveMouseListener(EngineWindow(window));
}

std::shared_ptr<vpIModalWindow> vpCWindowManagerKV::GetTopModal() {
    // The pointer is never empty, so a caller tests GetWindow to learn whether there is a modal
    // window.
    return std::make_shared<vpCModalWindowKV>(Manager()->GetTopModal());
}

void vpCWindowManagerKV::PushModal(vpWindowPtr window) {
    TModalWindow* modal = WindowCast<TModalWindow>(EngineWindow(window));
    if (!modal) {
        Log("vpIWindowManager::PushModal: the window is not a modal window");
        return;
    }
    Manager()->PushModal(modal);
}

void vpCWindowManagerKV::Invalidate() {
    Manager()->Invalidate();
}

void vpCWindowManagerKV::SafeDestroyWindow(vpWindowPtr window) {
    // A null result from EngineWindow makes this a no-op, so a game window passing itself is not
    // destroyed; it has to be passed as a view.
    if (TWindow* engine = EngineWindow(window)) Manager()->SafeDestroyWindow(engine);
}

std::shared_ptr<vpIScreen> vpCWindowManagerKV::GetScreen() {
    return std::make_shared<vpCScreenKV>(Manager()->GetScreen());
}

bool vpCWindowManagerKV::RunWindowFile(vpWindowPtr parent, TString file) {
    return Manager()->RunWindowFile(EngineWindow(parent), file);
}

bool vpCWindowManagerKV::RunWindowString(vpWindowPtr parent, TString code) {
    return Manager()->RunWindowString(EngineWindow(parent), code);
}

vpIWindowManager* vpGetWindowManager() {
    // The object keeps no state and each call asks for the engine's manager anew, so callers may
    // hold on to the pointer but must not delete it.
    static vpCWindowManagerKV manager;
    return &manager;
}
