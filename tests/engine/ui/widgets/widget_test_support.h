// SPDX-License-Identifier: MIT
#pragma once

// Widgets under a window manager with a window script, textures made from generated pictures on the
// recording device, sounds that count their plays, and descriptions given as Lua tables.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_system.h"
#include "engine/render/codecs/image_codecs.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer_impl.h"
#include "engine/sound/sound.h"
#include "engine/ui/window_style.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/render/texture_test_support.h"
#include "tests/engine/ui/window_test_support.h"

namespace qntest {

// A sound that counts how often it is asked to play.
class CountingSound : public QN50::TSound {
public:
    explicit CountingSound(const char* name) : TSound(name) {}
    std::shared_ptr<QN50::TSoundInstance> Play(bool, float) override {
        ++plays;
        return nullptr;
    }
    int plays = 0;
};

class WidgetPlatform : public FakePlatform {
public:
    bool GetDisplaySize(int32_t* width, int32_t* height) const override {
        *width = 1024;
        *height = 768;
        return true;
    }
    QN50::TString GetClipboardText() override { return clipboard; }
    QN50::TStringTable* GetStringTable() override { return strings; }
    QN50::TString clipboard;
    QN50::TStringTable* strings = nullptr;
};

class WidgetTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_manager->SetPlatform(&m_widgetPlatform);
        m_pair = shim::gfx::CreateRecordingDevice(1024, 768);
        ASSERT_TRUE(m_pair.device);
        m_backEnd.SetDeviceSource(QN50::MakeDeviceSource(m_pair.system, m_pair.device));
        ASSERT_TRUE(QN50::TDxTextureData::SelectFormats(*m_pair.system, 0, shim::gfx::D3DDEVTYPE_HAL,
                                                        shim::gfx::D3DFMT_X8R8G8B8));
        QN50::SetRendererHooks(QN50::test::TestRendererLock, QN50::test::TestRendererOption);
        QN50::RegisterTextureAssets();
        // Pictures are written through "user:", which is the asset folder here.
        std::filesystem::create_directories(m_root / "assets");
        QN50::SetFileSystemRoots(QN50::TString((m_root / "assets").c_str()), QN50::TString(),
                                 QN50::TString());
        m_manager->SetWindowScript(new QN50::TWindowScript());
        RunLua("gMessageQueue = {} gCommandQueue = {}");
        m_dialog = PushModal("dialog", QN50::TRect(0, 0, 1024, 768));
    }
    void TearDown() override {
        m_descriptions.clear();
        m_manager.reset();
        QN50::SetRendererHooks(nullptr, nullptr);
        WindowTest::TearDown();
    }

    // A picture file in the asset folder, made with the engine's encoders (JPEG for ".jpg", else PNG;
    // pixels 0xAARRGGBB).
    void WritePicture(const std::string& name, int32_t width, int32_t height,
                      const std::vector<uint32_t>& pixels) {
        const QN50::TString path = QN50::TString("user:") + name.c_str();
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
        if (name.find(".jpg") != std::string::npos) {
            ASSERT_TRUE(QN50::SaveJpegImage(path, 1.0f, width, height, width * 4, bytes));
        } else {
            ASSERT_TRUE(QN50::SavePngImage(path, width, height, width * 4, bytes));
        }
        QN50::ScanFolder("assets", "");
    }
    void WriteFilled(const std::string& name, int32_t width, int32_t height, uint32_t pixel) {
        WritePicture(name, width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, pixel));
    }
    // A sound under the name the buttons ask for ("name?inmemory").
    CountingSound* Sound(const char* name) {
        auto sound = std::make_shared<CountingSound>(name);
        m_sounds.push_back(sound);
        m_assets->RegisterAsset(QN50::TString(name) + "?inmemory", sound);
        return sound.get();
    }

    // Attaches the window to the parent (the dialog when null) with activation and applies the Lua table
    // as its description, as the window script does for a described window.
    template <class T>
    T* Describe(T* window, const std::string& table, QN50::TWindow* parent = nullptr) {
        lua_State* L = m_manager->GetWindowScript()->GetLuaState();
        const std::string text = "return " + table;
        EXPECT_EQ(luaL_dostring(L, text.c_str()), 0) << lua_tostring(L, -1);
        m_descriptions.push_back(std::make_unique<QN50::TLuaTable>(L));
        const QN50::TWindowStyle style(m_descriptions.back().get());
        (parent ? parent : m_dialog)->AddChild(window, true);
        window->Init(style);
        window->PostChildrenInit(style);
        return window;
    }

    std::string Lua(const std::string& expression) { return Eval(*m_manager->GetWindowScript(), expression); }
    // The script messages as "type name" lines, after the window manager delivered what it holds.
    std::vector<std::string> ScriptMessages() {
        m_manager->DispatchQueuedMessages();
        std::vector<std::string> out;
        const int count = std::stoi(Lua("#gMessageQueue"));
        for (int i = 1; i <= count; ++i) {
            const std::string at = "gMessageQueue[" + std::to_string(i) + "]";
            out.push_back(Lua(at + ".type") + " " + Lua(at + ".name"));
        }
        return out;
    }
    std::vector<std::string> Take(const std::string& prefix = "") {
        std::vector<std::string> out;
        for (const std::string& line : g_trace) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        }
        g_trace.clear();
        return out;
    }

    WidgetPlatform m_widgetPlatform;
    shim::gfx::TRecordingPair m_pair;
    QN50::TRendererImpl m_backEnd;
    QN50::TModalWindow* m_dialog = nullptr;
    std::vector<std::unique_ptr<QN50::TLuaTable>> m_descriptions;
    std::vector<std::shared_ptr<CountingSound>> m_sounds;
};

}  // namespace qntest
