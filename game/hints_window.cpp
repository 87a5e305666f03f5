// SPDX-License-Identifier: MIT
#include "game/hints_window.h"

#include <lua.hpp>

#include "engine/render/renderer.h"
#include "engine/ui/widgets/image.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/window_manager.h"
#include "game/level_timer.h"
#include "game/lua_state.h"
#include "game/vp/engine_factory.h"

using namespace QN50;

namespace {

// Hints windows initialised and not yet destroyed; "ShowHint" is nil while there is none.
int g_hintsWindowCount = 0;

CTimer* FindTimer() {
    return vpWindowCast<CTimer>(vpGetWindowManager()->GetScreen()->FindChild("Timer"));
}

// How much of itself a button shows while it cannot be pressed.
constexpr float kDisabledAlpha = 0.4f;

// Fades every picture and text of a window's tree (the states of a button and its label) to the alpha.
class TFadeSpider : public TWindowSpider {
public:
    explicit TFadeSpider(float alpha) : m_alpha(alpha) {}
    bool Visit(TWindow* child) override {
        if (auto* image = WindowCast<TImage>(child)) image->SetAlpha(m_alpha);
        if (auto* text = WindowCast<TText>(child)) text->SetAlpha(m_alpha);
        child->VisitChildren(*this, false);
        return true;
    }

private:
    float m_alpha;
};

}  // namespace

TWindow* CHints::ClassId() {
    return new CHints();
}

CHints::CHints() = default;

CHints::~CHints() {
    if (!m_counted) return;
    --g_hintsWindowCount;
    if (lua_State* L = GetGameLuaState()) {
        // An earlier hints window still alive does not get the function back; it is cleared instead, so
        // that it never reaches this one.
        UnbindLuaFunction(L, kShowHint, m_binding);
        if (g_hintsWindowCount == 0) {
            lua_pushnil(L);
            lua_setglobal(L, kShowHint);
        }
    }
}

void CHints::OnInit(vpIWindowStyle* style) {
    if (!m_counted) {
        m_counted = true;
        ++g_hintsWindowCount;
    }
    if (lua_State* L = GetGameLuaState()) {
        if (g_hintsWindowCount > 1) {
            lua_pushnil(L);
            lua_setglobal(L, kShowHint);
        }
        BindLuaFunctions(L);
    }
    vpIEngineFactory* factory = vpGetEngineFactory();
    for (auto [compass, name] : {std::pair{&m_activeCompass, "anims/compass/active.xml"},
                                 std::pair{&m_inactiveCompass, "anims/compass/inactive.xml"}}) {
        *compass = factory->CreateAnimatedSprite(0);
        (*compass)->SetAnimatedTexture(factory->CreateAnimatedTexture(name));
        (*compass)->Play();
        (*compass)->SetPosition(vpV3d(32.0f, 428.0f, 0.0f));
    }
    vpCWindowKV::OnInit(style);
}

void CHints::OnDraw() {
    if (!m_activeCompass) return;
    const bool lively = m_ready && !m_disabled;
    {
        TRender2dScope scope;
        if (scope.HasBegun()) (lively ? m_activeCompass : m_inactiveCompass)->Draw();
    }
    if (lively || m_disabled) return;
    if (CTimer* timer = FindTimer(); timer && timer->HintReady()) {
        m_ready = true;
        SetButtonEnabled(true);
    }
}

void CHints::UseHint() {
    TWindow* top = TWindowManager::Get()->GetTopModal();
    if (top) top->SendMessage(new vpCMessageKV(0, kShowHint, nullptr));
    if (CTimer* timer = FindTimer()) {
        timer->RestartHintClock();
        SetButtonEnabled(false);
        m_ready = false;
    }
}

void CHints::SetButtonEnabled(bool enabled) {
    vpWindowPtr button = GetParent()->FindChild("hintButton");
    if (!button->GetWindow()) return;
    const int flags = button->GetFlags();
    button->SetFlags(enabled ? flags | TWindow::kEnabled : flags & ~TWindow::kEnabled);
    // While it recharges the button looks as out of use as it is.
    TFadeSpider fade(enabled ? 1.0f : kDisabledAlpha);
    button->GetWindow()->VisitChildren(fade, false);
    vpGetWindowManager()->Invalidate();
}
