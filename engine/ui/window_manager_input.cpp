// SPDX-License-Identifier: MIT
// Input routing: listeners, the top modal's mouse-over list, overlays, hit testing, focus and keys.
#include <algorithm>
#include <vector>

#include "engine/ui/input_event.h"
#include "engine/assets/asset_manager.h"
#include "engine/ui/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_list.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_script.h"

namespace QN50 {

namespace {

TPlatformEvent WithPoint(const TPlatformEvent& event, TPoint point) {
    TPlatformEvent copy = event;
    copy.x = point.x;
    copy.y = point.y;
    return copy;
}

}  // namespace

bool TWindowManager::TakeSwallowNextChar() {
    const bool swallow = m_swallowNextChar;
    m_swallowNextChar = false;
    return swallow;
}

void TWindowManager::AddMouseListener(TWindow* window) {
    if (window && std::find(m_listeners.begin(), m_listeners.end(), window) == m_listeners.end()) {
        m_listeners.push_back(window);
    }
}

void TWindowManager::RemoveMouseListener(TWindow* window) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), window), m_listeners.end());
}

void TWindowManager::BroadcastToListeners(const TPlatformEvent& event) {
    // Listeners may come and go during the walk; one that left is not offered the event.
    const std::vector<TWindow*> listeners = m_listeners;
    for (TWindow* listener : listeners) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) {
            listener->DispatchEvent(event);
        }
    }
}

// Walks a copy of the top modal's mouse-over list. For each window still listed, `visit` is called: it
// returns false to end the walk. The walk also ends when the top modal changes; windows that a
// callback removed from the live list are not visited.
template <typename TVisit>
static void WalkMouseOverList(TWindowManager* manager, TModalWindow* top, TVisit visit) {
    top->TakeMouseOverChanged();
    std::vector<TWindow*> copy = ListToVector(top->GetMouseOverList());
    for (size_t i = 0; i < copy.size(); ++i) {
        if (!visit(copy[i])) return;
        if (manager->GetTopModal() != top) return;
        if (top->TakeMouseOverChanged()) {
            copy.erase(std::remove_if(copy.begin() + static_cast<std::ptrdiff_t>(i) + 1, copy.end(),
                                      [top](TWindow* w) { return !top->IsMouseOver(w); }),
                       copy.end());
        }
    }
}

bool TWindowManager::HandleMessage(const TPlatformEvent& event) {
    if (TAssetManager* assets = GetAssetManager()) assets->PumpLoader();
    DispatchQueuedMessages();
    if (event.type == kEventClose && m_script) m_script->Resume(0);
    DeletePendingWindows();

    TModalWindow* top = GetTopModal();
    if (!top) return false;
    switch (event.type) {
        case kEventLeftDown:
        case kEventButton:
        case kEventLeftUp:
        case kEventMouseMove:
        case kEventMouseHover:
            MouseRoute(top, event);
            break;
        case kEventMouseLeave:
            BroadcastToListeners(event);
            WalkMouseOverList(this, top, [](TWindow* window) {
                window->OnMouseLeave();
                return true;
            });
            DispatchQueuedMessages();
            break;
        case kEventKeyDown:
        case kEventKeyUp:
            // A pending swallow belongs to the key press that set it: a later key drops it, so a hot key
            // that produces no character cannot eat the character of an unrelated key.
            m_swallowNextChar = false;
            [[fallthrough]];
        case kEventChar:
            (m_focus ? m_focus : top)->DispatchEvent(event);
            DispatchQueuedMessages();
            break;
        case kEventActivate:
            break;
        default:
            DispatchQueuedMessages();
            top->DispatchEvent(event);
            break;
    }
    return true;
}

void TWindowManager::MouseRoute(TModalWindow* top, const TPlatformEvent& event) {
    BroadcastToListeners(event);
    const TPoint point(event.x, event.y);
    const bool relative = m_platform && m_platform->GetMouseMode() != 0;
    const bool relativeMove = relative && event.type == kEventMouseMove;

    // The windows that track the mouse get it first, also outside their rectangles (a drag).
    bool routed = false;
    WalkMouseOverList(this, top, [&](TWindow* window) {
        bool receive = relative || window->GetGlobalRect().Contains(point);
        if (!receive) {
            window->OnMouseLeave();
            if (GetTopModal() != top) return false;
            receive = top->IsMouseOver(window);
        }
        if (!receive) return true;
        // A relative move carries motion, which means nothing to any other window: it goes to the
        // tracking window alone, without bubbling.
        const bool handled = relativeMove
                                 ? window->OnMouseMove(point)
                                 : window->DispatchEvent(WithPoint(event, window->GlobalToLocal(point)));
        if (handled || GetTopModal() != top) {
            routed = true;
            return false;
        }
        return true;
    });
    if (routed || relativeMove) return;

    for (TWindow* overlay : ListToVector(m_overlays)) {
        if (!overlay->HasFlags(TWindow::kEnabled | TWindow::kVisible)) continue;
        TWindow* found = overlay->FindWindowAt(overlay->GlobalToLocal(point), -1);
        if (found && found->DispatchEvent(WithPoint(event, found->GlobalToLocal(point)))) {
            DispatchQueuedMessages();
            return;
        }
    }

    TWindow* found = top->FindWindowAt(top->GlobalToLocal(point), -1);
    const bool handled = found && found->DispatchEvent(WithPoint(event, found->GlobalToLocal(point)));
    if (!handled && event.type == kEventLeftUp) PostMessage(new TMessage(kPressAnyKey, "mouse:up", 0));
    DispatchQueuedMessages();
}

}  // namespace QN50
