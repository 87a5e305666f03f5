// SPDX-License-Identifier: MIT
// Hit testing and the per-window dispatch of input events.
#include "engine/ui/input_event.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"

namespace QN50 {

namespace {

// Events that carry a point in the receiving window's coordinates.
bool IsPointEvent(int32_t type) {
    // DispatchEvent converts the coordinates of these types only, so a new event type that carries
    // a point has to be listed here, or its point reaches the parent unconverted.
    return type == kEventLeftDown || type == kEventButton || type == kEventLeftUp ||
           type == kEventMouseMove || type == kEventMouseHover;
}

void SetPoint(TPlatformEvent* event, TPoint point) {
    event->x = point.x;
    event->y = point.y;
}

}  // namespace

// Windows described by scripts are hit before their initialisation finished when a derived class forgot
// to call its base: reported once, then used as they are.
void TWindow::ReportPendingInit() {
    // The two flags are tested separately, so a window that missed both steps logs two errors in
    // one call.
    if (m_flags & kInitPending) {
        Log(
            FormatString("ERROR: %s[%s][%p] being used before TWindow::Init() was called in the base class. "
                         "Are you forgetting to call the base class?",
                         GetClassName(), m_name, static_cast<const void*>(this)));
        m_flags &= ~kInitPending;
    }
    if (m_flags & kPostInitPending) {
        Log(FormatString(
            "ERROR: %s[%s][%p] being used before TWindow::PostChildrenInit() was called in the base "
            "class. Are you forgetting to call the base class?",
            GetClassName(), m_name, static_cast<const void*>(this)));
        m_flags &= ~kPostInitPending;
    }
}

// Walks up to the nearest modal, itself included, and stops there, so a hidden or disabled window
// beneath a modal does not affect what lies inside it. The modal's own flags are still tested
// before the walk ends.
bool TWindow::IsChainEnabledAndVisible() const {
    for (const TWindow* w = this; w; w = w->m_parent) {
        if (!w->HasFlags(kEnabled | kVisible)) return false;
        if (w->m_flags & kModal) return true;
    }
    return true;
}

// The first match in list order wins. DrawTree draws the list backwards, so the first entry is the
// one painted on top. When no child is hit, or the chain is disabled or hidden, the result is this
// window itself rather than null, and callers compare against that.
TWindow* TWindow::ChildAtFrom(TPoint point, const TKvList<TWindow*>::TIteratorData& from) {
    if (!IsChainEnabledAndVisible()) return this;
    auto it = from.Clone();
    for (auto end = m_children.GetEndIterator(); !it->Equals(*end); it->Next()) {
        TWindow* child = *it->Get();
        if (child->HasFlags(kEnabled | kVisible) && child->m_rect.Contains(point)) return child;
    }
    return this;
}

TWindow* TWindow::ChildAt(TPoint point) {
    return ChildAtFrom(point, *m_children.GetIterator());
}

// Descends one level per turn. A depth of 1 accepts only this window and a depth of 2 also its
// children; when a deeper child is hit the count reaches 0 and the result is null. A depth of -1
// counts away from 0, so the descent has no limit and always yields a window.
TWindow* TWindow::FindWindowAt(TPoint point, int32_t depth) {
    TWindow* window = this;
    for (;; --depth) {
        window->ReportPendingInit();
        if (depth == 0) return nullptr;
        TWindow* child = window->ChildAt(point);
        if (child == window) return window;
        // The point is still in the coordinates of the old window, so it is converted before the
        // child takes its place.
        point = child->ParentToLocal(point);
        window = child;
    }
}

// Offers the event to this window first, then hands a converted copy to a lower sibling under the
// point or else to the parent, recursively, until one handles it or a modal or parentless window
// ends the route.
bool TWindow::DispatchEvent(const TPlatformEvent& event) {
    const TPoint point(event.x, event.y);
    bool handled = false;
    switch (event.type) {
        case kEventLeftDown:
            handled = OnLButtonDown(point);
            break;
        case kEventButton:
            handled = OnButton(point, event.param);
            break;
        case kEventLeftUp:
            handled = OnLButtonUp(point);
            break;
        case kEventMouseMove:
            handled = OnMouseMove(point);
            break;
        case kEventMouseHover:
            handled = OnMouseHover(point);
            break;
        case kEventKeyDown:
            // The low byte becomes signed, so codes from 128 up arrive negative: 200 is passed as
            // -56.
            handled = OnKeyDown(static_cast<int8_t>(event.param & 0xFF), event.extra);
            break;
        case kEventKeyUp:
            handled = OnKeyUp(static_cast<int8_t>(event.param & 0xFF));
            break;
        case kEventChar: {
            // The character of a key press that a hot key took.
            TWindowManager* manager = TWindowManager::Get();
            // The flag is taken first; when it was set, OnChar is not called and the character
            // counts as handled.
            handled = (manager && manager->TakeSwallowNextChar()) ||
                      OnChar(TString(static_cast<uint32_t>(event.param)));
            break;
        }
        default:
            break;
    }

    // Runs even when the handler already took the press. The nearest focusable, active window on
    // the way up gets the focus, and the press counts as handled even if that window had it
    // before.
    if (event.type == kEventLeftDown) {
        for (TWindow* w = this; w; w = w->m_parent) {
            if (!(w->m_flags & kFocusable) || !w->IsActive()) continue;
            TWindowManager* manager = TWindowManager::Get();
            if (manager && manager->GetFocus() != w) manager->SetFocus(w);
            handled = true;
            break;
        }
    }
    if (handled) return true;
    // Events never pass a modal window.
    if ((m_flags & kModal) || !m_parent) return false;

    TPlatformEvent copy = event;
    if (IsPointEvent(event.type)) SetPoint(&copy, ChildToParent(point));
    const TPoint inParent(copy.x, copy.y);

    // The next lower sibling under the point, and the deepest window in it.
    TWindow* parent = m_parent;
    auto below = parent->m_children.GetIterator();
    for (auto end = parent->m_children.GetEndIterator(); !below->Equals(*end);) {
        if (*below->Next() == this) break;
    }
    TWindow* sibling = parent->ChildAtFrom(inParent, *below);
    if (sibling != parent) {
        // The deepest window may be several levels down, so the point goes through global
        // coordinates instead of being converted level by level.
        const TPoint global = parent->LocalToGlobal(inParent);
        TWindow* deepest = sibling->FindWindowAt(sibling->GlobalToLocal(global), -1);
        if (IsPointEvent(event.type)) SetPoint(&copy, deepest->GlobalToLocal(global));
        return deepest->DispatchEvent(copy);
    }
    return parent->DispatchEvent(copy);
}

}  // namespace QN50
