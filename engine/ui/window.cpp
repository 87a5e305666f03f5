// SPDX-License-Identifier: MIT
#include "engine/ui/window.h"

#include <algorithm>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/ui/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/ui/window_list.h"
#include "engine/ui/window_manager.h"

namespace QN50 {

namespace {

// The process-wide creation counter; each window takes the next value.
int32_t g_nextSerial = 0;

// Does nothing without a window manager, so windows can be changed and destroyed before one exists
// or after it is gone.
void InvalidateScreen() {
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}

// Removes each child from the parent and queues it for deletion.
class ChildrenDelete : public TWindowSpider {
public:
    explicit ChildrenDelete(TWindow* parent) : m_parent(parent) {}
    bool Visit(TWindow* child) override {
        // Removal comes before destruction, while the child can still reach its modal to withdraw
        // its covering state. VisitChildren has already moved its iterator past this child, so
        // unlinking it does not disturb the walk.
        m_parent->RemoveChild(child);
        if (TWindowManager* manager = TWindowManager::Get()) {
            manager->SafeDestroyWindow(child);
        } else {
            delete child;
        }
        return true;
    }

private:
    TWindow* m_parent;
};

// The extent that holds every child, starting from the window's own size.
class GetLargest : public TWindowSpider {
public:
    GetLargest(int32_t width, int32_t height) : width(width), height(height) {}
    bool Visit(TWindow* child) override {
        // Child rectangles are in the parent's coordinates, so the far edge is the extent needed:
        // a child at x 30 with width 50 needs a width of 80.
        width = std::max(width, child->GetRect().right);
        height = std::max(height, child->GetRect().bottom);
        return true;
    }
    int32_t width;
    int32_t height;
};

}  // namespace

TWindow* TWindow::Create() {
    return new TWindow();
}

TWindow::TWindow() : m_serial(g_nextSerial++) {
    // The low byte of the serial goes into the top eight bits: serial 258 (0x102) gives the flag
    // word 0x02000300. The byte repeats every 256 windows, so it does not identify a window by
    // itself.
    m_flags = kEnabled | kVisible | (static_cast<uint32_t>(m_serial & 0xFF) << 24);
}

TWindow::~TWindow() {
    if (m_timerTask) {
        // The modal's task list owns the task, which can outlive this window. With the back
        // pointer cleared, a later Step returns false instead of calling into a destroyed window.
        m_timerTask->m_window = nullptr;
        m_timerTask = nullptr;
    }
    InvalidateScreen();
    // If the modal above is itself in this destructor, its virtual IsKindOf already answers as a
    // plain TWindow, so the cast gives null and the destroyed modal part is not called.
    if (TModalWindow* modal = GetParentModal()) modal->SetCoveringChild(this, false);
    // Each child's destructor runs these same steps for its own subtree.
    while (!m_children.IsEmpty()) {
        TWindow* child = m_children.GetFirst();
        // Unlinked before deletion so the list does not hold a dead pointer. The child's m_parent
        // stays set, which lets its destructor look for the modal.
        m_children.PopFront();
        delete child;
    }
    if (TWindowManager* manager = TWindowManager::Get()) manager->OnWindowDestroyed(this);
}

bool TWindow::Activate() {
    return true;
}

void TWindow::Draw() {}

void TWindow::PostDraw() {}

bool TWindow::AddChild(TWindow* child, bool activate) {
    if (!child) return false;
    if (!ListContains(m_children, child)) {
        m_children.PushFront(child);
        child->m_parent = this;
    }
    // Registers the child's covering state with its (new) modal.
    child->SetSize(child->GetWidth(), child->GetHeight());
    // Activate runs after the parent is set, so the child can already find its modal there, for
    // example to start a timer.
    if (activate && !child->Activate()) {
        child->m_parent = nullptr;
        m_children.PopFront();
        if (TWindowManager* manager = TWindowManager::Get()) {
            manager->SafeDestroyWindow(child);
        } else {
            delete child;
        }
        return false;
    }
    return true;
}

bool TWindow::RemoveChild(TWindow* child) {
    if (!child || !ListRemove(m_children, child)) return false;
    InvalidateScreen();
    // GetParentModal follows m_parent, so the covering state has to be withdrawn before the parent
    // is cleared below.
    if (TModalWindow* modal = child->GetParentModal()) modal->SetCoveringChild(child, false);
    child->m_parent = nullptr;
    return true;
}

void TWindow::OnModalPopped() {}

void TWindow::SetScroll(float, int32_t) {}

bool TWindow::OnMessage(TMessage*) {
    return false;
}

bool TWindow::OnTimer() {
    return false;
}

void TWindow::TrackMouseLeave(bool track) {
    TModalWindow* modal = GetParentModal();
    // Reached by a detached window and by one whose nearest kModal ancestor is not a TModalWindow;
    // the top modal then keeps the mouse-over entry.
    if (!modal) {
        TWindowManager* manager = TWindowManager::Get();
        modal = manager ? manager->GetTopModal() : nullptr;
    }
    if (!modal) return;
    if (track) {
        modal->AddMouseOver(this);
    } else {
        modal->RemoveMouseOver(this);
    }
}

bool TWindow::OnLButtonDown(TPoint) {
    return false;
}

bool TWindow::OnButton(TPoint, int32_t) {
    return false;
}

bool TWindow::OnLButtonUp(TPoint) {
    return false;
}

bool TWindow::OnMouseMove(TPoint) {
    return false;
}

bool TWindow::OnMouseLeave() {
    return false;
}

bool TWindow::Reserved1(int32_t) {
    return false;
}

bool TWindow::OnChar(const TString&) {
    return false;
}

bool TWindow::OnKeyDown(int8_t, int32_t) {
    return false;
}

bool TWindow::OnKeyUp(int8_t) {
    return false;
}

bool TWindow::OnMouseHover(TPoint) {
    return false;
}

void TWindow::OnSetFocus(TWindow*) {}

void TWindow::Reserved2(void*) {}

// ---- Flags ----

void TWindow::SetFlags(uint32_t flags) {
    // Taken before the flags change, so that the end of the method can detect the step from active
    // to inactive.
    const bool wasActive = IsActive();
    // Only fixed bits that differ are reported. For a window with flags 0x05000300,
    // SetFlags(0x200) logs 0x05000000 and leaves 0x05000200: the serial byte stays and kEnabled is
    // cleared.
    const uint32_t refused = (m_flags ^ flags) & kFixedFlags;
    if (refused) {
        Log(FormatString(
            "Warning: SetFlags[%p:%s] will ignore your attempt to change these unchangeable flags: %08x",
            static_cast<const void*>(this), m_name, refused));
    }
    const uint32_t old = m_flags;
    m_flags = (m_flags & ~kChangeableFlags) | (flags & kChangeableFlags);
    if ((old ^ m_flags) & kVisible) InvalidateScreen();

    TModalWindow* modal = GetParentModal();
    if (!modal) return;
    UpdateCovering();
    if (wasActive && !IsActive()) {
        // A window that stops being active no longer hears the mouse; nor do its descendants.
        TLeaveSpider leave(modal);
        VisitChildren(leave, false);
        if (modal->IsMouseOver(this)) OnMouseLeave();
    }
}

TString TWindow::GetIdString() const {
    // The width pads with spaces, not zeros: serial 26 gives six spaces and then "1a". Code that
    // compares ids must keep the padding.
    return FormatString("%8x", static_cast<uint32_t>(m_serial));
}

// ---- Geometry ----

void TWindow::SetPosition(int32_t x, int32_t y) {
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    m_rect = TRect(x, y, x + width, y + height);
    InvalidateScreen();
}

void TWindow::SetSize(int32_t width, int32_t height) {
    m_rect.right = m_rect.left + width;
    m_rect.bottom = m_rect.top + height;
    InvalidateScreen();
    UpdateCovering();
}

// Tells the parent modal whether this window covers it wholly.
void TWindow::UpdateCovering() {
    TModalWindow* modal = GetParentModal();
    if (!modal) return;
    bool covers = false;
    if (m_flags & kCovering) {
        const TRect mine = GetClippedGlobalRect();
        const TRect whole = modal->GetGlobalRect();
        // Equal edges count as covering. For a modal spanning 0 to 800 on the screen, a child from
        // -10 to 900 is clipped to 0 to 800 and covers that axis, while one starting at 1 does
        // not.
        covers = mine.left <= whole.left && mine.top <= whole.top && mine.right >= whole.right &&
                 mine.bottom >= whole.bottom;
    }
    modal->SetCoveringChild(this, covers);
}

TRect TWindow::GetGlobalRect() const {
    TRect rect = m_rect;
    // Both edges move by the ancestor's left and top, so the size is kept: 10 to 30 inside a
    // parent at 100 inside one at 200 becomes 310 to 330.
    for (const TWindow* w = m_parent; w; w = w->m_parent) {
        rect.left += w->m_rect.left;
        rect.top += w->m_rect.top;
        rect.right += w->m_rect.left;
        rect.bottom += w->m_rect.top;
    }
    return rect;
}

TRect TWindow::GetClippedGlobalRect() const {
    TRect rect = GetGlobalRect();
    const TWindowManager* manager = TWindowManager::Get();
    const TWindow* screen = manager ? manager->GetScreen() : nullptr;
    // The screen must be excluded: if it carries kModal it would be clipped by itself and the
    // recursion would not end. Other windows recurse upwards until the screen or a window without
    // a parent.
    if (this != screen) {
        const TWindow* clipBy = (m_flags & kModal) ? screen : m_parent;
        if (clipBy) rect = TRect::Intersect(rect, clipBy->GetClippedGlobalRect());
    }
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    return rect;
}

TPoint TWindow::LocalToGlobal(TPoint point) const {
    const TRect global = GetGlobalRect();
    return TPoint(point.x + global.left, point.y + global.top);
}

TPoint TWindow::GlobalToLocal(TPoint point) const {
    const TRect global = GetGlobalRect();
    return TPoint(point.x - global.left, point.y - global.top);
}

TPoint TWindow::ChildToParent(TPoint point) const {
    return TPoint(point.x + m_rect.left, point.y + m_rect.top);
}

TPoint TWindow::ParentToLocal(TPoint point) const {
    return TPoint(point.x - m_rect.left, point.y - m_rect.top);
}

bool TWindow::IsActive() const {
    for (const TWindow* w = this; w; w = w->m_parent) {
        if (!w->HasFlags(kEnabled | kVisible)) return false;
        if (w->m_flags & kModal) return true;
    }
    // No modal was reached, so a detached subtree counts as inactive even when its windows are all
    // enabled and visible.
    return false;
}

TModalWindow* TWindow::GetParentModal() const {
    for (TWindow* w = m_parent; w; w = w->m_parent) {
        // The nearest kModal ancestor ends the search even if it is not a TModalWindow; the result
        // is then null, and callers have to test for it.
        if (w->m_flags & kModal) return WindowCast<TModalWindow>(w);
    }
    return nullptr;
}

TWindow* TWindow::FindChild(const TString& name, int32_t depth) {
    if (m_name == name) return this;
    if (depth == 0) return nullptr;
    for (auto it = m_children.GetIterator(), end = m_children.GetEndIterator(); !it->Equals(*end);
         it->Next()) {
        // A depth of 1 tests the window and its direct children. Starting at -1, the count moves
        // away from 0, so the depth test does not stop the search.
        if (TWindow* found = (*it->Get())->FindChild(name, depth - 1)) return found;
    }
    return nullptr;
}

// ---- Walks ----

void TWindow::VisitChildren(TWindowSpider& spider, bool reverse) {
    auto it = reverse ? m_children.GetReverseIterator() : m_children.GetIterator();
    auto end = reverse ? m_children.GetReverseEndIterator() : m_children.GetEndIterator();
    while (!it->Equals(*end)) {
        TWindow* child = *it->Next();
        // A stop ends this walk alone. Nothing is returned, so a visitor that starts a nested walk
        // does not learn that it was cut short.
        if (!spider.Visit(child)) break;
    }
}

void TWindow::FitToChildren() {
    GetLargest largest(GetWidth(), GetHeight());
    VisitChildren(largest, false);
    SetSize(largest.width, largest.height);
}

void TWindow::DeleteChildren() {
    ChildrenDelete spider(this);
    VisitChildren(spider, false);
}

bool TModalPoppedSpider::Visit(TWindow* child) {
    TModalPoppedSpider inner;
    child->VisitChildren(inner, false);
    child->OnModalPopped();
    return true;
}

bool TWindowClearFlags::Visit(TWindow* child) {
    // SetFlags still guards the fixed bits: a mask that drops any fixed bit the child has set
    // leaves that bit in place and logs a warning for the child.
    child->SetFlags(child->GetFlags() & m_mask);
    if (m_recursive) child->VisitChildren(*this, false);
    return true;
}

bool TLeaveSpider::Visit(TWindow* child) {
    if (m_modal->IsMouseOver(child)) child->OnMouseLeave();
    // Descends even when the child itself is not in the mouse-over list, because one of its
    // descendants may be.
    child->VisitChildren(*this, false);
    return true;
}

// ---- Messages ----

void TWindow::SendMessage(TMessage* message) {
    // Wrapping the pointer at once means the message is deleted on every path that does not hand
    // it on.
    SendMessage(std::unique_ptr<TMessage>(message));
}

void TWindow::SendMessage(std::unique_ptr<TMessage> message) {
    if (!message) return;
    for (TWindow* w = this; w; w = w->m_parent) {
        // Windows only borrow the message here. If one takes it, the unique_ptr deletes it on
        // return, so a handler must not keep the pointer.
        if (w->OnMessage(message.get())) return;
        if (!(w->m_flags & kModal)) continue;
        auto* modal = WindowCast<TModalWindow>(w);
        if (TWindow* focus = modal ? modal->GetFocusWindow() : nullptr) {
            // A Lua message offers the message its Lua value holds; that value keeps owning it, so
            // taking it deletes only the wrapper. A Lua value holding no message is not offered.
            TMessage* offered = message.get();
            if (auto* wrapper = dynamic_cast<TLuaMessageWrapper*>(offered)) {
                offered = wrapper->GetLuaMessage().GetMessage();
            }
            if (offered && focus->OnMessage(offered)) return;
        }
        if (TWindowManager* manager = TWindowManager::Get()) {
            // Ownership moves to the script call, so the message must not be used after this.
            manager->OnScriptMessage(std::move(message), nullptr);
        }
        // Bubbling ends at the first kModal window, handled or not. A message that runs out of
        // parents before meeting one is deleted without reaching the script.
        return;
    }
}

// ---- Timer ----

TWindowAnim* TWindow::GetTimerTask() {
    if (m_timerTask) return m_timerTask;
    // A modal uses its own task list, since GetParentModal leaves out the window itself.
    TModalWindow* modal = (m_flags & kModal) ? WindowCast<TModalWindow>(this) : GetParentModal();
    if (!modal) return nullptr;
    m_timerTask = new TWindowAnim(this);
    m_timerTask->SetClock(modal->GetClock());
    modal->AddTask(m_timerTask);
    return m_timerTask;
}

void TWindow::StartTimer(int32_t milliseconds, int32_t mode) {
    if (TWindowAnim* task = GetTimerTask()) task->SetTimer(milliseconds, mode);
}

TWindowAnim* TWindow::DetachTimerTask() {
    TWindowAnim* task = m_timerTask;
    // Both links are cut. If the task stays in the modal's list, its next Step returns false; a
    // later GetTimerTask makes a new task.
    if (task) task->m_window = nullptr;
    m_timerTask = nullptr;
    return task;
}

TWindowAnim::TWindowAnim(TWindow* window) : m_window(window) {
    // Fires only once armed.
    SetIdle();
}

TWindowAnim::~TWindowAnim() {
    // Lets the window forget a task that its list has deleted, so the next GetTimerTask does not
    // return a dangling pointer. A detached task has no window and skips this.
    if (m_window && m_window->m_timerTask == this) m_window->m_timerTask = nullptr;
}

bool TWindowAnim::Step() {
    return m_window && m_window->OnTimer();
}

}  // namespace QN50
