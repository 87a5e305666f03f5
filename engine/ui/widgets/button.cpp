// SPDX-License-Identifier: MIT
#include "engine/ui/widgets/button.h"

#include <lua.hpp>

#include <algorithm>

#include "engine/base/format.h"
#include "engine/sound/sound.h"
#include "engine/ui/widgets/image.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/lua/lua_table.h"
#include "engine/ui/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"

namespace QN50 {

namespace {

// The four layers: normal and off, pressed and on, hover off, hover on.
constexpr uint32_t kButtonLayers = 4;
// Mask pixels whose red, green and blue are all at most this are holes.
constexpr uint32_t kMaskDark = 19;
// Image draw flags of "hflip" and "vflip".
constexpr uint32_t kImageHFlip = 0x11;
constexpr uint32_t kImageVFlip = 0x12;

}  // namespace

// ---- Actions ----

TButton::LuaAction::LuaAction(TLuaFunction* function) : m_function(function) {}

TButton::LuaAction::~LuaAction() = default;

// The function is not called here: it travels with a kCommandOnly message, and OnScriptMessage
// receives both. Pushing m_function and wrapping it again gives the message a command of its own,
// so the action keeps its function and can run on the next press. Without a window script, or when
// the push fails, the message goes out with a null command.
void TButton::LuaAction::Run(TButton* button) {
    TWindowManager* manager = TWindowManager::Get();
    if (!manager) return;
    auto message = std::make_unique<TMessage>(kCommandOnly, TString("LuaAction:") + button->GetName(), 0);
    std::unique_ptr<TLuaFunction> command;
    if (TWindowScript* script = manager->GetWindowScript()) {
        lua_State* L = script->GetLuaState();
        // Bound before the command is handed over, so that a command asking GetButtonName() finds
        // this button's name and not that of the button pressed before it.
        BindButtonName(L, button->GetName());
        if (m_function && m_function->Push(L)) command = std::make_unique<TLuaFunction>(L);
    }
    manager->OnScriptMessage(std::move(message), std::move(command));
}

// ---- TButton ----

TWindow* TButton::Create() {
    return new TButton();
}

TButton::TButton() : TLayeredWindow(kButtonLayers) {}

TButton::~TButton() {
    // A state other than normal stands for being tracked: OnLButtonDown and OnMouseMove call
    // TrackMouseLeave(true) when they take the button out of normal.
    if (m_state != kNormal) TrackMouseLeave(false);
}

bool TButton::Activate() {
    SetState(kNormal);
    return true;
}

void TButton::Init(const TWindowStyle& style) {
    TLayeredWindow::Init(style);
    const TString sound = style.GetString("sound", TString());
    const TString rolloverSound = style.GetString("rolloversound", TString());
    const TString mask = style.GetString("mask", TString());
    // The type must be set before "on" and "graphics" are handled: SetToggleState looks for a
    // radio group only when the type is kRadio, and the type decides how many images are read.
    SetType(static_cast<uint32_t>(style.GetInt("type", kPush)));
    const float scale = static_cast<float>(style.GetNumber("scale", 1.0));
    uint32_t flags = 0;
    if (style.GetBool("sendToParent", false)) flags |= kSendToParent;
    if (style.GetBool("beginGroup", false)) flags |= kBeginGroup;
    if (style.GetBool("close", false)) flags |= kClose;
    if (style.GetBool("default", false)) flags |= kDefault;
    if (style.GetBool("cancel", false)) flags |= kCancel;
    // The flags go on before "on": a radio button that starts its own group must not switch off the
    // group before it.
    SetFlags(GetFlags() | flags);
    if (style.GetBool("on", false)) SetToggleState(true);
    if (sound.NotEmpty()) SetSound(kPressSound, sound);
    if (rolloverSound.NotEmpty()) SetSound(kHoverSound, rolloverSound);
    if (mask.NotEmpty()) SetMask(TTexture::Get(mask));

    if (std::unique_ptr<TLuaTable> graphics(style.GetTable("graphics")); graphics) {
        uint32_t drawFlags = 0;
        if (style.GetBool("hflip", false)) drawFlags |= kImageHFlip;
        if (style.GetBool("vflip", false)) drawFlags |= kImageVFlip;
        const bool rotate = style.GetBool("rotate", false);
        // A push button has no "on" look, so it fills layers 0 to 2 only; toggle and radio buttons
        // also fill layer 3, hover while on.
        const int32_t count = m_type == kPush ? 3 : 4;
        TImage* last = nullptr;
        // Table entries count from 1, layers and image names from 0. For a push button with
        // entries 1 and 3 only, layers 0 and 1 both get "image0" and layer 2 gets "image2". A
        // missing first entry leaves layer 0 without an image, as there is no earlier one to
        // reuse.
        for (int32_t k = 1; k <= count; ++k) {
            const TString name = graphics->GetStringAt(k);
            if (name.NotEmpty()) {
                last = new TImage(true);
                last->SetTexture(TTexture::Get(name), scale);
                last->SetName(FormatString("image%d", k - 1));
                last->SetDrawFlags(drawFlags);
                last->SetRotated(rotate);
            }
            SelectLayer(k - 1);
            // A state without an image of its own shows the previous state's.
            if (last) AddChild(last, true);
        }
        FitToChildren();
    }
    if (std::unique_ptr<TLuaFunction> command(style.GetFunction("command")); command) {
        // LuaAction takes ownership, hence the release; the action itself then belongs to
        // m_action.
        SetAction(new LuaAction(command.release()));
    }
    // Windows attached from now on (a "label" text) appear in every layer.
    SelectLayer(kAllLayers);
}

void TButton::PostChildrenInit(const TWindowStyle& style) {
    TLayeredWindow::PostChildrenInit(style);
    // Init ends with all layers selected so that children can join each of them. Once they are
    // attached, this selects the single layer of the normal state.
    SetState(kNormal);
}

// For a push button the state number is the layer. For the other types, normal, pressed and hover
// give layers 0, 1, 2 while off and 1, 0, 3 while on: holding the mouse down shows the resting
// look of the opposite setting, which is what a toggle will have after the release.
uint32_t TButton::LayerOf(uint32_t state) const {
    if (m_type == kPush) return state;
    switch (state) {
        case kPressed:
            return m_on ? 0 : 1;
        case kHover:
            return m_on ? 3 : 2;
        default:
            return m_on ? 1 : 0;
    }
}

void TButton::PlaySound(int32_t index) const {
    // Slot 0 is never played. It matches kNormal, so SetImageState can pass a state number
    // straight in and returning to normal stays silent.
    if (index > 0 && index < static_cast<int32_t>(m_sounds.size()) && m_sounds[index] && IsActive()) {
        m_sounds[index]->Play(false, 0.0f);
    }
}

void TButton::SetImageState(uint32_t newState, uint32_t oldState) {
    // State numbers double as sound slots: kHover and kHoverSound are both 2. Pressed is left out
    // because Press plays kPressSound itself, and an unchanged state is silent so that a mere
    // layer refresh makes no noise.
    if (newState != oldState && newState != kPressed) PlaySound(static_cast<int32_t>(newState));
    SelectLayer(static_cast<int32_t>(LayerOf(newState)));
}

void TButton::SetState(uint32_t state) {
    const uint32_t old = m_state;
    m_state = state & 0x7;
    SetImageState(m_state, old);
}

void TButton::SetToggleState(bool on) {
    // Two walks over the parent's children. With A (begins a group), B, C (begins a group) and D,
    // switching D on makes the first walk note A, then C, and stop at D; the second passes A and B
    // and switches C off. If no group start precedes the button, no other button is touched. The
    // nested calls pass false, so they start no walks of their own.
    if (m_type == kRadio && on) {
        if (TWindow* parent = GetParent()) {
            TRadioButtonSpider spider(this);
            parent->VisitChildren(spider, true);
            if (spider.GetGroupStart()) {
                spider.StartClearing();
                parent->VisitChildren(spider, true);
            }
        }
    }
    m_on = on;
    // The mouse state stays the same, but its layer depends on m_on, so it is applied again to
    // select the right one.
    SetState(m_state);
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}

void TButton::Toggle() {
    m_on = !m_on;
    SetState(m_state);
}

void TButton::SetSound(int32_t index, const TString& name) {
    if (index <= 0 || index >= static_cast<int32_t>(m_sounds.size())) return;
    m_sounds[index] = TSound::Get(name + "?inmemory");
}

std::shared_ptr<TSound> TButton::GetSound(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(m_sounds.size())) return nullptr;
    return m_sounds[index];
}

void TButton::SetMask(const TTexturePtr& texture) {
    // The old mask goes first, so a null texture, an empty one or a failed lock leaves the button
    // with no mask, and IsOff then tests the rectangle alone.
    m_mask.clear();
    m_maskWidth = 0;
    m_maskHeight = 0;
    if (!texture) return;
    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    if (width <= 0 || height <= 0 || !texture->Lock(&pixels, &pitch, TTexture::kLockRead)) return;
    // The pitch counts pixels, not bytes, as it is added to a uint32_t pointer. It may exceed the
    // width.
    if (pixels && pitch >= width) {
        m_mask.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
            // Rows are packed without the padding of the pitch, which lets IsOff find a pixel at
            // row * m_maskWidth + column.
            std::copy(row, row + width, m_mask.begin() + static_cast<ptrdiff_t>(y) * width);
        }
        m_maskWidth = width;
        m_maskHeight = height;
    }
    texture->Unlock();
}

void TButton::SetAction(Action* action) {
    m_action.reset(action);
}

void TButton::SetLabel(const TString& label) {
    if (auto* text = WindowCast<TText>(FindChild("label", -1))) text->SetLabel(label);
}

TString TButton::GetLabel() {
    auto* text = WindowCast<TText>(FindChild("label", -1));
    return text ? text->GetLabel() : TString();
}

// This is more than a query: a miss calls OnMouseLeave, which ends tracking and returns the button
// to normal. Callers rely on that and do not reset the state themselves.
bool TButton::IsOff(TPoint point) {
    bool off = !GetLocalRect().Contains(point);
    if (!off && HasMask()) {
        // Scaled in floating point: a button smaller than its mask maps several mask pixels to one.
        const int32_t width = GetWidth();
        const int32_t height = GetHeight();
        if (width <= 0 || height <= 0) {
            off = true;
        } else {
            // A 64 pixel wide mask on a 128 pixel wide button maps x = 100 to column 50.
            const auto column = static_cast<int64_t>(static_cast<double>(point.x) * m_maskWidth / width);
            const auto row = static_cast<int64_t>(static_cast<double>(point.y) * m_maskHeight / height);
            if (column < 0 || row < 0 || column >= m_maskWidth || row >= m_maskHeight) {
                off = true;
            } else {
                const uint32_t pixel = m_mask[static_cast<size_t>(row * m_maskWidth + column)];
                const uint32_t blue = pixel & 0xFF;
                const uint32_t green = (pixel >> 8) & 0xFF;
                const uint32_t red = (pixel >> 16) & 0xFF;
                // All three channels must be dark: 0x131313 is a hole, 0x141313 is a hit. The top
                // byte of the pixel is ignored.
                off = red <= kMaskDark && green <= kMaskDark && blue <= kMaskDark;
            }
        }
    }
    if (off) OnMouseLeave();
    return off;
}

bool TButton::OnLButtonDown(TPoint point) {
    // Tracking starts only from normal; a hovering button is already tracked. This has to be
    // tested before SetState changes the state.
    if (m_state == kNormal) TrackMouseLeave(true);
    SetState(kPressed);
    // The result is not needed: on a miss the call has already undone the pressed state.
    IsOff(point);
    return true;
}

bool TButton::OnMouseMove(TPoint point) {
    if (IsOff(point)) return false;
    // A pressed or hovering button keeps its state while the mouse moves over it, so the hover
    // sound plays once per entry.
    if (m_state != kNormal) return true;
    SetState(kHover);
    TrackMouseLeave(true);
    return true;
}

bool TButton::OnLButtonUp(TPoint point) {
    if (m_state == kNormal || IsOff(point)) return true;
    // When Press returns false it has already made the button leave, so hover must not be set
    // again. A release while merely hovering skips Press.
    if (m_state == kPressed && !Press()) return true;
    if (IsActive()) {
        SetState(kHover);
    } else {
        OnMouseLeave();
    }
    return true;
}

bool TButton::OnMouseLeave() {
    // Tested before SetState, which would hide whether the button was tracked. A second call in a
    // row therefore does not untrack again.
    if (m_state != kNormal) TrackMouseLeave(false);
    SetState(kNormal);
    return true;
}

bool TButton::IsOnScreen() const {
    TWindowManager* manager = TWindowManager::Get();
    const TWindow* root = this;
    while (root->GetParent()) root = root->GetParent();
    return manager && root == manager->GetScreen();
}

bool TButton::DoPress() {
    TWindowManager* manager = TWindowManager::Get();
    if (!manager) return false;
    if (HasFlags(kClose)) {
        if (TModalWindow* modal = GetParentModal()) {
            manager->PostMessage(new TMessage(kCloseWindow, modal->GetIdString(), 0));
            if (TWindowScript* script = manager->GetWindowScript())
                script->SetGlobalString("gReturnValue", GetName());
        }
    }
    // The message and its target are prepared before the action runs, because the action may
    // change the top modal or take the button off the screen.
    auto message = std::make_unique<TMessage>(kButtonPress, GetName(), 0);
    TWindow* target = GetParent();
    if (HasFlags(kSendToParent)) {
        TModalWindow* top = manager->GetTopModal();
        // Without a modal on top the target is null.
        target = top ? top->GetParent() : nullptr;
    }
    message->SetTarget(target);
    if (!m_action) {
        manager->PostMessage(std::move(message));
        return false;
    }
    m_action->Run(this);
    if (IsOnScreen()) {
        manager->PostMessage(std::move(message));
        return false;
    }
    // Off the screen: only a press meant for the parent still goes out.
    if (HasFlags(kSendToParent)) manager->PostMessage(std::move(message));
    return true;
}

bool TButton::Press() {
    PlaySound(kPressSound);
    // A false result from DoPress means the button is still on the screen or there is no manager,
    // and only then is it switched. Pressing a radio button that is on leaves it on, while a
    // toggle flips each time.
    if (!DoPress()) {
        if (m_type == kRadio) {
            SetToggleState(true);
        } else if (m_type == kToggle) {
            Toggle();
        }
        TWindowManager* manager = TWindowManager::Get();
        // If the action put another modal on top, the two differ and the button leaves instead of
        // returning to hover. A button outside any modal matches when no modal is open, as both
        // are null.
        if (manager && GetParentModal() == manager->GetTopModal()) return true;
    }
    OnMouseLeave();
    return false;
}

// ---- TRadioButtonSpider ----

bool TRadioButtonSpider::Visit(TWindow* child) {
    // The flag is checked before the walk stops, so a button that begins a group itself becomes
    // its own group start.
    if (!m_clearing) {
        if (child->HasFlags(TWindow::kBeginGroup)) m_groupStart = child;
        return child != m_button;
    }
    // The group start falls through to the switching below, since it is a member of the group too.
    // The next window with kBeginGroup ends the walk untouched.
    if (!m_inGroup) {
        if (child != m_groupStart) return true;
        m_inGroup = true;
    } else if (child->HasFlags(TWindow::kBeginGroup)) {
        return false;
    }
    if (child != m_button) {
        if (auto* button = WindowCast<TButton>(child)) button->SetToggleState(false);
    }
    return true;
}

}  // namespace QN50
