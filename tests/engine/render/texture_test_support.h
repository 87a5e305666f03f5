// SPDX-License-Identifier: MIT
#pragma once

// What the texture tests share: a temporary asset folder (made current) with pictures written by the
// engine's own encoders, the log in it, an asset manager with its loader, and a renderer lock published
// as the renderer publishes its own.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/base/log.h"
#include "engine/base/mutex.h"
#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/render/codecs/image_codecs.h"
#include "engine/render/texture.h"
#include "tests/engine/files/file_test_support.h"

namespace QN50::test {

// A picture of w x h distinct pixels (0xAARRGGBB), different for each seed; alpha varies with x.
inline std::vector<uint32_t> Picture(int32_t width, int32_t height, uint32_t seed, bool opaque = false) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t alpha = opaque ? 255 : 255 - ((x * 16 + seed) & 0x7F);
            pixels[static_cast<size_t>(y) * width + x] = alpha << 24 | ((x * 8 + seed * 40) & 0xFF) << 16 |
                                                         ((y * 8 + seed * 90) & 0xFF) << 8 |
                                                         ((x + y + seed * 7) * 5 & 0xFF);
        }
    }
    return pixels;
}

// A texture's pixels read through its lock, rows of its width; empty when it cannot be locked.
inline std::vector<uint32_t> ReadTexturePixels(const TTexturePtr& texture) {
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    std::vector<uint32_t> out;
    if (!texture->Lock(&pixels, &pitch, TTexture::kLockRead)) return out;
    for (int32_t y = 0; y < texture->GetHeight(); ++y) {
        out.insert(out.end(), pixels + y * pitch, pixels + y * pitch + texture->GetWidth());
    }
    texture->Unlock();
    return out;
}

inline TMutex* TestRendererLock() {
    static TMutex* lock = new TMutex();
    return lock;
}

inline TString TestRendererOption(const TString& name) {
    return name == "gfxnull" ? TString("0") : TString();
}

class TTextureAssetFolder {
public:
    void Open() {
        qntest::ForgetEngineFiles();
        std::string pattern = (std::filesystem::temp_directory_path() / "qn_textures_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_startFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_root);
        std::filesystem::create_directories(m_root / "assets");
        InitLog(TString((m_root / "log").c_str()));
        // Files are written through "user:", which is the asset folder here.
        SetFileSystemRoots(TString((m_root / "assets").c_str()), TString(), TString());
        SetRendererHooks(TestRendererLock, TestRendererOption);
        m_manager = std::make_unique<TAssetManager>();
        RegisterTextureAssets();
    }
    void Close() {
        m_manager.reset();
        ClearAssetFactories();
        SetRendererHooks(nullptr, nullptr);
        InitLog(TString());
        qntest::ForgetEngineFiles();
        if (m_root.empty()) return;
        std::filesystem::current_path(m_startFolder);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Writes assets/<name> with the engine's encoder (JPEG at full quality for ".jpg", else PNG) and
    // indexes the asset folder again.
    void WritePicture(const std::string& name, int32_t width, int32_t height,
                      const std::vector<uint32_t>& pixels) {
        const TString target = TString("user:") + name.c_str();
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
        if (name.find(".jpg") != std::string::npos) {
            ASSERT_TRUE(SaveJpegImage(target, 1.0f, width, height, width * 4, bytes));
        } else {
            ASSERT_TRUE(SavePngImage(target, width, height, width * 4, bytes));
        }
        ScanFolder("assets", TString());
    }

    // Writes assets/<name> with the bytes and indexes the asset folder again.
    void WriteFile(const std::string& name, const std::string& bytes) {
        TFile file;
        ASSERT_TRUE(file.Open(TString("user:") + name.c_str(), kFileWrite));
        ASSERT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
        file.Close();
        ScanFolder("assets", TString());
    }

    // How many times the log holds the text.
    size_t LogCount(const std::string& text) const {
        std::ifstream in(m_root / "log" / "logfile.txt");
        std::stringstream log;
        log << in.rdbuf();
        const std::string all = log.str();
        size_t count = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
            ++count;
        return count;
    }

    TAssetManager& Manager() { return *m_manager; }

private:
    std::filesystem::path m_root, m_startFolder;
    std::unique_ptr<TAssetManager> m_manager;
};

}  // namespace QN50::test
