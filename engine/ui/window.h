// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/class_id.h"
#include "engine/base/list.h"
#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/lua/task.h"

namespace QN50 {

class TMessage;
class TModalWindow;
class TWindow;
class TWindowAnim;
class TWindowStyle;
struct TPlatformEvent;

// Builds a new window of one Lua window type. Its address is also the class id of the built-in window
// classes that scripts create by name.
using TWindowCreator = TWindow* (*)();

// The visitor of every walk over a window's children. Visit returns true to go on, false to stop.
class TWindowSpider {
public:
    virtual ~TWindowSpider() = default;
    virtual bool Visit(TWindow* child) = 0;
};

// The base of every on-screen element: the root screen, modal layers, widgets and game windows.
//
// A window owns its children (topmost first: child 0 is drawn last and hit first), keeps its rectangle
// in its parent's coordinates (right and bottom exclusive), places itself from a description, draws
// itself and its children under a viewport and a clip rectangle, and takes input and messages through
// its virtual operations. Windows are deleted only by the window manager's deferred deletion or by their
// parent's destructor: remove a window from its parent and hand it to
// TWindowManager::SafeDestroyWindow. Main thread only.
class TWindow {
public:
    // Flag word. SetFlags changes only the bits of kChangeableFlags; the rest are fixed at construction.
    enum EFlags : uint32_t {
        kModal = 0x1,        // a TModalWindow or TScreen: ends bubbling and activity checks
        kFocusable = 0x2,    // a left-button-down inside it gives it the keyboard focus
        kOption = 0x4,       // the screen's and some widgets' construction option; not read here
        kBeginGroup = 0x8,   // radio-group marker of buttons
        kEnabled = 0x100,    //
        kVisible = 0x200,    //
        kCovering = 0x1000,  // opaque: a modal it covers wholly hides the modals below
        kInitPending = 0x2000,
        kPostInitPending = 0x4000,
        kSerialMask = 0xFF000000u,  // low byte of the creation serial
        kChangeableFlags = 0x00FFFF08u,
        kFixedFlags = 0xFF0000F7u,
    };

    // Description coordinates: positions from 40000 to 119999 are relative to the parent's centre
    // (kCenter is the centre), above 119999 relative to its far edge (kMax is the edge); a size above
    // 119999 is relative to the parent's extent (kMax is all of it).
    static constexpr int32_t kCenter = 80000;
    static constexpr int32_t kMax = 160000;
    // A description position on one axis in pixels, for a window of the given size in a parent of the
    // given extent.
    static int32_t ResolvePosition(int32_t position, int32_t size, int32_t extent);

    // The creator of a plain window; its address is the class token of TWindow ("Window").
    static TWindow* Create();

    TWindow();

    // ---- Virtual operations, in their fixed order ----
    // GetClassName, IsKindOf (the class's own token and those of its bases, most-derived first) and
    // IsClass (the same test); engine/base/class_id.h.
    QN_ROOT_CLASS_IDENTITY(TWindow, IsClass, Create);
    // Detaches the timer, deletes every child, and tells the window manager.
    virtual ~TWindow();
    // Attaching with activation or pushing as a modal; false refuses the attachment.
    virtual bool Activate();
    // Applies a description: name and the first layout pass.
    virtual void Init(const TWindowStyle& style);
    // After the description's children exist: "fit" and the second layout pass.
    virtual void PostChildrenInit(const TWindowStyle& style);
    // The window's own content, in its own coordinates (the viewport is the window).
    virtual void Draw();
    // Drawn over the children.
    virtual void PostDraw();
    // Puts the child at the front of the list (topmost) unless it is there already; with activate, a
    // refusing child is taken out again, queued for deletion and false is returned.
    virtual bool AddChild(TWindow* child, bool activate);
    virtual bool RemoveChild(TWindow* child);
    // The modal this window lives in has been popped.
    virtual void OnModalPopped();
    virtual void SetScroll(float position, int32_t unused);
    // True: the window took the message, which the caller then deletes.
    virtual bool OnMessage(TMessage* message);
    // True keeps the timer running.
    virtual bool OnTimer();
    // Enters (true) or leaves (false) the mouse-over list of the window's modal.
    virtual void TrackMouseLeave(bool track);
    // Mouse points are in the window's own coordinates; true means handled.
    virtual bool OnLButtonDown(TPoint point);
    virtual bool OnButton(TPoint point, int32_t button);
    virtual bool OnLButtonUp(TPoint point);
    virtual bool OnMouseMove(TPoint point);
    virtual bool OnMouseLeave();
    virtual bool Reserved1(int32_t value);
    // One typed character.
    virtual bool OnChar(const TString& character);
    // Engine key codes as signed bytes (special keys are negative); modifiers: 1 shift, 2 ctrl, 4 alt.
    virtual bool OnKeyDown(int8_t key, int32_t modifiers);
    virtual bool OnKeyUp(int8_t key);
    virtual bool OnMouseHover(TPoint point);
    // This window receives the keyboard focus from `previous` (may be null).
    virtual void OnSetFocus(TWindow* previous);
    virtual void Reserved2(void* value);

    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // ---- Tree and geometry ----
    TWindow* GetParent() const { return m_parent; }
    const TKvLinkList<TWindow*>& GetChildren() const { return m_children; }
    void SetName(const TString& name) { m_name = name; }
    TString GetName() const { return m_name; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlags(uint32_t flags) const { return (m_flags & flags) == flags; }
    // Takes only the changeable bits of the new word; refused changes are logged.
    void SetFlags(uint32_t flags);
    int32_t GetSerial() const { return m_serial; }
    // The serial as "%8x": how scripts name modal windows.
    TString GetIdString() const;

    const TRect& GetRect() const { return m_rect; }
    int32_t GetWidth() const { return m_rect.Width(); }
    int32_t GetHeight() const { return m_rect.Height(); }
    // Keeps the size.
    void SetPosition(int32_t x, int32_t y);
    // Keeps the position; re-registers the covering state with the parent modal.
    void SetSize(int32_t width, int32_t height);
    TRect GetGlobalRect() const;
    TRect GetLocalRect() const { return TRect(0, 0, GetWidth(), GetHeight()); }
    // The screen rectangle clipped by the ancestors' (a modal's by the screen's); never negative.
    TRect GetClippedGlobalRect() const;
    TPoint LocalToGlobal(TPoint point) const;
    TPoint GlobalToLocal(TPoint point) const;
    TPoint ChildToParent(TPoint point) const;
    TPoint ParentToLocal(TPoint point) const;

    // The window, its ancestors and the first modal above it are all enabled and visible.
    bool IsActive() const;
    // The nearest modal ancestor (the window itself excluded), or null.
    TModalWindow* GetParentModal() const;
    // The window itself or the first descendant of that name, depth first in child order. Depth 0 tests
    // only the window, each level uses one, -1 has no limit.
    TWindow* FindChild(const TString& name, int32_t depth = -1);

    // ---- Hit testing and dispatch ----
    // The topmost enabled and visible child under the point (parent coordinates of the children), walking
    // from `from` (an iterator of GetChildren()) towards the bottom; the window itself when none.
    TWindow* ChildAtFrom(TPoint point, const TKvList<TWindow*>::TIteratorData& from);
    TWindow* ChildAt(TPoint point);
    // The deepest window under the point (in this window's coordinates); null for depth 0.
    TWindow* FindWindowAt(TPoint point, int32_t depth);
    // Calls the operation of the event type with the point in this window's coordinates; an unhandled
    // event bubbles to the next lower sibling under the point, else to the parent, never past a modal.
    bool DispatchEvent(const TPlatformEvent& event);

    // ---- Walks ----
    // The walk steps past a child before visiting it, so the visitor may remove that child.
    void VisitChildren(TWindowSpider& spider, bool reverse);
    // Grows the window to hold its children; never shrinks it.
    void FitToChildren();
    // Removes every child and queues it for deletion.
    void DeleteChildren();

    // Delivers a message upwards to the first window that takes it; at the first modal it goes to the
    // modal's focus window and then to the window script.
    void SendMessage(std::unique_ptr<TMessage> message);
    // The same, taking ownership of the message.
    void SendMessage(TMessage* message);

    // ---- Timer ----
    // The window's timer task, made on first use in the task list of its modal (a window outside any
    // modal gets none). A new task waits until it is armed.
    TWindowAnim* GetTimerTask();
    // Arms the timer (TAnimTask::SetTimer modes); nothing without a modal.
    void StartTimer(int32_t milliseconds, int32_t mode);
    // Forgets the task and hands it back; the task no longer refers to the window.
    TWindowAnim* DetachTimerTask();

    // ---- Layout and drawing ----
    // Places and sizes the window from a description (first or second pass): see window.cpp.
    void ApplyLayout(const TWindowStyle& style, bool secondPass);
    // Draws the window and its non-modal children under a viewport and a clip rectangle; false for an
    // invisible window.
    bool DrawTree();

protected:
    // Sets the flag word without the checks of SetFlags (construction of derived classes).
    void AddConstructionFlags(uint32_t flags) { m_flags |= flags; }

private:
    friend class TWindowAnim;

    void ReportPendingInit();
    void UpdateCovering();
    bool IsChainEnabledAndVisible() const;

    TWindow* m_parent = nullptr;
    TKvLinkList<TWindow*> m_children;
    TRect m_rect;
    TString m_name;
    uint32_t m_flags;
    int32_t m_serial;
    TWindowAnim* m_timerTask = nullptr;
};

// The window's timer: each time it is due it calls the window's OnTimer and stays only while that
// returns true. Owned by a modal's task list.
class TWindowAnim : public TAnimTask {
public:
    explicit TWindowAnim(TWindow* window);
    ~TWindowAnim() override;
    bool Step() override;
    TWindow* GetWindow() const { return m_window; }

private:
    friend class TWindow;
    TWindow* m_window;
};

// The window as a T when it is one (class identity test), else null.
template <class T>
T* WindowCast(TWindow* window) {
    return window && window->IsKindOf(T::GetClassId()) ? static_cast<T*>(window) : nullptr;
}

// Calls OnModalPopped on every descendant, each after its own children.
class TModalPoppedSpider : public TWindowSpider {
public:
    bool Visit(TWindow* child) override;
};

// Sets each child's flags to (flags AND mask); with recursive, the children's children too.
class TWindowClearFlags : public TWindowSpider {
public:
    TWindowClearFlags(uint32_t keepMask, bool recursive) : m_mask(keepMask), m_recursive(recursive) {}
    bool Visit(TWindow* child) override;

private:
    uint32_t m_mask;
    bool m_recursive;
};

// Tells every descendant that is in the modal's mouse-over list that the mouse left it.
class TLeaveSpider : public TWindowSpider {
public:
    explicit TLeaveSpider(TModalWindow* modal) : m_modal(modal) {}
    bool Visit(TWindow* child) override;

private:
    TModalWindow* m_modal;
};

}  // namespace QN50
