// SPDX-License-Identifier: MIT
#include "engine/ui/widgets/widget_script_services.h"

#include "engine/ui/widgets/button.h"
#include "engine/ui/widgets/image.h"
#include "engine/ui/widgets/slider.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/widgets/text_edit.h"

namespace QN50 {

// Answers the window script's requests about widgets by testing the window with WindowCast and
// forwarding to the matching widget class. A null window or one of another kind is left alone and
// gives false, so a caller can tell a refusal from an empty label or a toggle that is off. Both
// label operations test for text first; a TTextEdit passes that test too, and its overrides make
// the label the edited text. RegisterWindowTypes ties the script's type names to the Create
// functions, whose addresses also serve as the class ids.
bool TWidgetScriptServices::GetLabel(TWindow* window, TString& label) {
    if (auto* text = WindowCast<TText>(window)) {
        label = text->GetLabel();
        return true;
    }
    if (auto* button = WindowCast<TButton>(window)) {
        label = button->GetLabel();
        return true;
    }
    return false;
}

bool TWidgetScriptServices::SetLabel(TWindow* window, const TString& label) {
    if (auto* text = WindowCast<TText>(window)) {
        text->SetLabel(label);
        return true;
    }
    if (auto* button = WindowCast<TButton>(window)) {
        button->SetLabel(label);
        return true;
    }
    return false;
}

bool TWidgetScriptServices::SetCommand(TWindow* window, std::unique_ptr<TLuaFunction> function) {
    auto* button = WindowCast<TButton>(window);
    // On this return the unique_ptr still owns the function and deletes it.
    if (!button) return false;
    // A null function becomes a null action, not a LuaAction around null.
    button->SetAction(function ? new TButton::LuaAction(function.release()) : nullptr);
    return true;
}

bool TWidgetScriptServices::GetToggleState(TWindow* window, bool& on) {
    auto* button = WindowCast<TButton>(window);
    if (!button) return false;
    on = button->IsToggledOn();
    return true;
}

bool TWidgetScriptServices::SetToggleState(TWindow* window, bool on) {
    auto* button = WindowCast<TButton>(window);
    if (!button) return false;
    button->SetToggleState(on);
    return true;
}

bool TWidgetScriptServices::SetBitmap(TWindow* window, const TString& image, float scale) {
    auto* bitmap = WindowCast<TImage>(window);
    if (!bitmap) return false;
    bitmap->SetTexture(TTexture::Get(image), scale);
    return true;
}

bool TWidgetScriptServices::IsImageLoaded(TWindow* window) {
    // False covers both a window that is no image and an image window without a texture.
    auto* bitmap = WindowCast<TImage>(window);
    return bitmap && bitmap->GetTexture();
}

void TWidgetScriptServices::RegisterWindowTypes(TWindowScript& script) {
    script.RegisterWindowType("Slider", TSlider::Create);
    script.RegisterWindowType("Bitmap", TImage::Create);
    script.RegisterWindowType("Button", TButton::Create);
    script.RegisterWindowType("Text", TText::Create);
    script.RegisterWindowType("TextEdit", TTextEdit::Create);
}

}  // namespace QN50
