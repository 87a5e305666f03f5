// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/string.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window.h"
#include "engine/ui/window_style.h"
#include "game/vp/values.h"
#include "game/vp/wrappers.h"

namespace QN50 {
class TMessage;
class TWindowSpider;
}  // namespace QN50

class vpIAnimTask;
class vpIMessage;
class vpIWindow;

using vpWindowPtr = std::shared_ptr<vpIWindow>;

// Read access to the description of a window being built, for the length of one hook call.
class vpIWindowStyle {
public:
    virtual double GetNumber(QN50::TString /*key*/) { return 0.0; }
    virtual int GetInt(QN50::TString /*key*/) { return 0; }
    virtual QN50::TString GetString(QN50::TString /*key*/) { return QN50::TString(); }
    virtual ~vpIWindowStyle() = default;
};

// What every vp window view offers: messages, size and position, children, the parent, and the engine
// window behind it.
class vpIWindowBase {
public:
    // The message is a heap object; the window system owns it from the call on.
    virtual void SendMessage(QN50::TMessage* message) = 0;
    virtual int GetHeight() = 0;
    virtual int GetWidth() = 0;
    virtual void SetPosition(int x, int y) = 0;
    // Left and top in the parent's coordinates.
    virtual vpPoint GetPosition() = 0;
    virtual void RemoveChild(vpWindowPtr child) = 0;
    virtual void AddChild(vpWindowPtr child) = 0;
    // A new view of the first window of that name below this one, at any depth; the view's GetWindow
    // is null when there is none (never an empty pointer).
    virtual vpWindowPtr FindChild(QN50::TString name) = 0;
    // A new view of the parent (GetWindow null for a root).
    virtual vpWindowPtr GetParent() = 0;
    // The engine window a view stands for; null for a game window, which is its own engine window.
    virtual QN50::TWindow* GetWindow() = 0;
    virtual ~vpIWindowBase() = default;
};

// A window as the game sees it: the base operations, flags, name and timer, and the hooks a game window
// overrides (a hook answers true when it handled the event).
class vpIWindow : public vpIWindowBase {
public:
    virtual void OnReserved(int32_t) {}
    virtual void VisitChildren(QN50::TWindowSpider* spider) = 0;
    virtual int GetFlags() = 0;
    virtual void SetFlags(int flags) = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual void SetName(QN50::TString name) = 0;
    virtual QN50::TString GetName() = 0;
    virtual std::shared_ptr<vpIAnimTask> GetTimerTask() = 0;
    virtual void StartTimer(int milliseconds, int mode) = 0;

    virtual bool OnMouseMove(const vpPoint&) { return false; }
    virtual bool OnMessage(std::shared_ptr<vpIMessage> message);
    virtual bool OnMouseButton(const vpPoint&, int) { return false; }
    virtual bool OnMouseUp(const vpPoint&) { return false; }
    virtual bool OnMouseDown(const vpPoint&) { return false; }
    virtual bool OnKeyDown(int) { return false; }
    virtual bool OnKeyUp(int) { return false; }
    virtual bool OnChar(QN50::TString) { return false; }
    virtual bool OnTimer() { return true; }
    virtual void OnInit(vpIWindowStyle*) {}
    virtual void OnPostChildrenInit(vpIWindowStyle*) {}
    virtual void OnDraw() {}
    ~vpIWindow() override = default;
};

// The base operations of a view, carried out on the engine window WindowTarget names (the game's image,
// text and modal views share them).
template <class TInterface>
class vpWindowBaseOps : public TInterface {
public:
    void SendMessage(QN50::TMessage* message) override;
    int GetHeight() override { return WindowTarget()->GetHeight(); }
    int GetWidth() override { return WindowTarget()->GetWidth(); }
    void SetPosition(int x, int y) override { WindowTarget()->SetPosition(x, y); }
    vpPoint GetPosition() override {
        const QN50::TRect& rect = WindowTarget()->GetRect();
        return vpPoint(rect.left, rect.top);
    }
    void RemoveChild(vpWindowPtr child) override;
    void AddChild(vpWindowPtr child) override;
    vpWindowPtr FindChild(QN50::TString name) override;
    vpWindowPtr GetParent() override;

protected:
    // The engine window the operations act on.
    virtual QN50::TWindow* WindowTarget() = 0;
};

// Every game window is a vpCWindowKV: an engine window that the window system builds, places, draws and
// routes input to, whose engine operations turn into calls of the vpIWindow hooks. Built around an
// existing engine window instead, the same class is a view that gives the game the vpIWindow operations on
// that window; its own engine part is then a blank window outside every tree.
//
// A game window belongs to the window tree and is deleted by the window manager; a view lives as long as
// its shared pointer, keeps a plain pointer to the viewed window and must not outlive it.
class vpCWindowKV : public vpIComponentWrapper<QN50::TWindow>, public vpWindowBaseOps<vpIWindow> {
public:
    // The class id: the address of this creator of a new game window standing for itself.
    static QN50::TWindow* ClassId();
    QN_CLASS_IDENTITY_BY(vpCWindowKV, vpIComponentWrapper<QN50::TWindow>, ClassId);

    // A game window (component null).
    vpCWindowKV();
    // A view of the window (which may be null).
    explicit vpCWindowKV(QN50::TWindow* window);
    ~vpCWindowKV() override;

    // ---- vpIWindow (on the viewed window for a view, else on this window) ----
    using vpWindowBaseOps<vpIWindow>::SendMessage;
    using vpWindowBaseOps<vpIWindow>::GetHeight;
    using vpWindowBaseOps<vpIWindow>::GetWidth;
    using vpWindowBaseOps<vpIWindow>::SetPosition;
    using vpWindowBaseOps<vpIWindow>::RemoveChild;
    using vpWindowBaseOps<vpIWindow>::AddChild;
    using vpWindowBaseOps<vpIWindow>::FindChild;
    using vpWindowBaseOps<vpIWindow>::GetParent;
    QN50::TWindow* GetWindow() override { return m_component; }
    void VisitChildren(QN50::TWindowSpider* spider) override;
    int GetFlags() override { return static_cast<int>(Subject()->GetFlags()); }
    void SetFlags(int flags) override { Subject()->SetFlags(static_cast<uint32_t>(flags)); }
    void SetSize(int width, int height) override { Subject()->SetSize(width, height); }
    void SetName(QN50::TString name) override { Subject()->SetName(name); }
    QN50::TString GetName() override { return Subject()->GetName(); }
    // The timer task of the target window (a view reaches the viewed window's).
    std::shared_ptr<vpIAnimTask> GetTimerTask() override;
    void StartTimer(int milliseconds, int mode) override { Subject()->StartTimer(milliseconds, mode); }

    // ---- TWindow: the engine's operations turned into the hooks ----
    void Init(const QN50::TWindowStyle& style) override;
    void PostChildrenInit(const QN50::TWindowStyle& style) override;
    void Draw() override;
    bool OnMessage(QN50::TMessage* message) override;
    // Both the engine's timer and the hook: true keeps the timer running.
    bool OnTimer() override { return true; }
    bool OnLButtonDown(QN50::TPoint point) override;
    bool OnButton(QN50::TPoint point, int32_t button) override;
    bool OnLButtonUp(QN50::TPoint point) override;
    bool OnMouseMove(QN50::TPoint point) override;
    bool OnChar(const QN50::TString& character) override;
    bool OnKeyDown(int8_t key, int32_t modifiers) override;
    bool OnKeyUp(int8_t key) override;

protected:
    QN50::TWindow* WindowTarget() override { return Subject(); }

private:
    vpIWindow& Hooks() { return *this; }
};

// The window a vp window stands for (the viewed window, else the game window itself) as a T, or null.
template <class T>
T* vpWindowCast(vpIWindow* window) {
    auto* wrapper = dynamic_cast<vpCWindowKV*>(window);
    return wrapper ? QN50::WindowCast<T>(wrapper->Subject()) : nullptr;
}
template <class T>
T* vpWindowCast(const vpWindowPtr& window) {
    return vpWindowCast<T>(window.get());
}

template <class TInterface>
void vpWindowBaseOps<TInterface>::SendMessage(QN50::TMessage* message) {
    WindowTarget()->SendMessage(message);
}

template <class TInterface>
void vpWindowBaseOps<TInterface>::RemoveChild(vpWindowPtr child) {
    WindowTarget()->RemoveChild(child ? child->GetWindow() : nullptr);
}

template <class TInterface>
void vpWindowBaseOps<TInterface>::AddChild(vpWindowPtr child) {
    WindowTarget()->AddChild(child ? child->GetWindow() : nullptr, true);
}

template <class TInterface>
vpWindowPtr vpWindowBaseOps<TInterface>::FindChild(QN50::TString name) {
    return std::make_shared<vpCWindowKV>(WindowTarget()->FindChild(name, -1));
}

template <class TInterface>
vpWindowPtr vpWindowBaseOps<TInterface>::GetParent() {
    return std::make_shared<vpCWindowKV>(WindowTarget()->GetParent());
}

// A modal layer seen by the game: the base operations only.
class vpIModalWindow : public vpIWindowBase {
public:
    ~vpIModalWindow() override = default;
};

// A view of an engine modal window (not owned).
class vpCModalWindowKV : public vpIBaseComponentWrapper<QN50::TModalWindow>,
                         public vpWindowBaseOps<vpIModalWindow> {
public:
    explicit vpCModalWindowKV(QN50::TModalWindow* modal)
        : vpIBaseComponentWrapper<QN50::TModalWindow>(modal) {}
    QN50::TWindow* GetWindow() override { return m_component; }

protected:
    QN50::TWindow* WindowTarget() override { return m_component; }
};

// The root screen.
class vpIScreen {
public:
    // A new view of the first window of that name at any depth below the screen (GetWindow null when
    // there is none).
    virtual vpWindowPtr FindChild(QN50::TString name) = 0;
    virtual ~vpIScreen() = default;
};

class vpCScreenKV : public vpIScreen {
public:
    explicit vpCScreenKV(QN50::TWindow* screen) : m_screen(screen) {}
    vpWindowPtr FindChild(QN50::TString name) override;

private:
    QN50::TWindow* m_screen;
};

// The window manager. Window arguments are handed to the engine as their GetWindow, so a game window
// itself passes null: give it views (from FindChild or GetParent).
class vpIWindowManager {
public:
    virtual void AddMouseListener(vpWindowPtr window) = 0;
    virtual void RemoveMouseListener(vpWindowPtr window) = 0;
    virtual std::shared_ptr<vpIModalWindow> GetTopModal() = 0;
    // Only a modal window can be pushed.
    virtual void PushModal(vpWindowPtr window) = 0;
    virtual void Invalidate() = 0;
    virtual void SafeDestroyWindow(vpWindowPtr window) = 0;
    virtual std::shared_ptr<vpIScreen> GetScreen() = 0;
    // Run a Lua file (text) with the window as the current parent; true when it ran.
    virtual bool RunWindowFile(vpWindowPtr parent, QN50::TString file) = 0;
    virtual bool RunWindowString(vpWindowPtr parent, QN50::TString code) = 0;
    virtual ~vpIWindowManager() = default;
};

class vpCWindowManagerKV : public vpIWindowManager {
public:
    void AddMouseListener(vpWindowPtr window) override;
    void RemoveMouseListener(vpWindowPtr window) override;
    std::shared_ptr<vpIModalWindow> GetTopModal() override;
    void PushModal(vpWindowPtr window) override;
    void Invalidate() override;
    void SafeDestroyWindow(vpWindowPtr window) override;
    std::shared_ptr<vpIScreen> GetScreen() override;
    bool RunWindowFile(vpWindowPtr parent, QN50::TString file) override;
    bool RunWindowString(vpWindowPtr parent, QN50::TString code) override;
};

// The one window manager view, made on first use and never deleted.
vpIWindowManager* vpGetWindowManager();

// A description being read, for one hook call.
class vpCWindowStyleKV : public vpIWindowStyle {
public:
    explicit vpCWindowStyleKV(const QN50::TWindowStyle* style) : m_style(style) {}
    double GetNumber(QN50::TString key) override { return m_style->GetNumber(key.CStr(), 0.0); }
    int GetInt(QN50::TString key) override { return m_style->GetInt(key.CStr(), 0); }
    QN50::TString GetString(QN50::TString key) override {
        return m_style->GetString(key.CStr(), QN50::TString());
    }

private:
    const QN50::TWindowStyle* m_style;
};
