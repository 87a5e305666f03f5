// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/texture.h"

namespace QN50::test {

// Sends the engine log to a file in a temporary folder for the life of the object; Lines() gives the
// messages logged so far, without their time stamps.
class TLogCapture {
public:
    TLogCapture();
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    std::vector<std::string> Lines() const;
    // How many lines contain the text.
    size_t Count(const std::string& text) const;

private:
    std::filesystem::path m_folder;
};

// A loaded texture over a device texture made by the test, or a stand-in for an atlas proxy on a page.
class TFakeTexture : public TTexture {
public:
    TFakeTexture(std::shared_ptr<shim::gfx::IGfxBaseTexture> device, int32_t width, int32_t height)
        : m_device(std::move(device)), m_width(width), m_height(height) {
        SetState(kLoaded);
    }
    // A proxy: draws from the page's device texture.
    explicit TFakeTexture(std::shared_ptr<TTexture> page)
        : m_page(std::move(page)), m_width(m_page->GetWidth()), m_height(m_page->GetHeight()) {
        SetState(kLoaded);
    }

    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    // The back end only binds textures; nothing here draws, locks or saves.
    void Draw(const TDrawSpec&) override {}
    void CopyRect(int32_t, int32_t, const TRect*, const TTexturePtr&) override {}
    bool Lock(uint32_t**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    TString GetName() const override { return TString(); }
    void Clear() override {}
    bool Save(const TString&, float) override { return false; }
    bool GetSourceRect(TTexCoordRect*, bool*) const override { return false; }
    bool IsSystemMemory() const override { return false; }
    bool IsRenderTarget() const override { return false; }
    bool HasAlpha() const override { return true; }
    std::shared_ptr<shim::gfx::IGfxBaseTexture> GetDeviceTexture() const override {
        return m_page ? m_page->GetDeviceTexture() : m_device;
    }
    std::shared_ptr<TTexture> GetPage() const override { return m_page; }

private:
    std::shared_ptr<shim::gfx::IGfxBaseTexture> m_device;
    std::shared_ptr<TTexture> m_page;
    int32_t m_width, m_height;
};

}  // namespace QN50::test
