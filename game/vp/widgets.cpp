// SPDX-License-Identifier: MIT
#include "game/vp/widgets.h"

using namespace QN50;

void vpCImageKV::Draw() {
    if (m_component) m_component->Draw();
}

// The wrapper is new on each call, so compare textures by what they refer to and not by the
// returned pointer.
vpTexturePtr vpCImageKV::GetTexture() {
    return std::make_shared<vpCTextureKV>(m_component->GetTexture());
}

void vpCImageKV::SetTexture(vpTexturePtr texture, float scale) {
    // A null texture reaches the engine as a null texture, with the scale still passed along.
    m_component->SetTexture(texture ? texture->GetTextureRef() : nullptr, scale);
}

void vpCTextKV::Create(TString text, int width, int height, int flags, TString font, int size,
                       const vpCColourKV* colour) {
    // A previous text window is left where it is: whoever placed it owns it.
    auto* window = new TText(false);
    // From here GetWindow and the other operations act on the new window, which is how the caller
    // gets hold of it to place it.
    m_component = window;
    const TColor engineColour =
        colour ? TColor(colour->r, colour->g, colour->b, colour->a) : TColor(1.0f, 1.0f, 1.0f, 1.0f);
    window->CreateText(width, height, flags, font, size, engineColour, text);
}

void vpCTextKV::SetColor(const vpCColourKV* colour) {
    if (colour) m_component->SetColor(TColor(colour->r, colour->g, colour->b, colour->a));
}

// The returned pointer is never empty: a null window or one of another class gives a view whose
// GetWindow is null, so test that before using it.
std::shared_ptr<vpIText> vpMakeText(const vpWindowPtr& window) {
    return std::make_shared<vpCTextKV>(vpWindowCast<TText>(window));
}

std::shared_ptr<vpIImage> vpMakeImage(const vpWindowPtr& window) {
    return std::make_shared<vpCImageKV>(vpWindowCast<TImage>(window));
}
