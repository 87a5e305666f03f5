// SPDX-License-Identifier: MIT
#pragma once

// What the frame-animation tests share: a texture asset folder on the recording device, animation files
// written into it (XML as text, ".anm" through a small writer), and a clock time the test drives.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/render/animated_texture.h"
#include "engine/base/clock.h"
#include "engine/render/dx_texture_data.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"
#include "tests/engine/render/texture_test_support.h"

namespace QN50::test {

// The binary ".anm" layout: little-endian numbers, strings as a length and the bytes.
class TAnmWriter {
public:
    TAnmWriter& Tag(const char* tag) {
        m_bytes.append(tag, 4);
        return *this;
    }
    TAnmWriter& Int(int32_t value) {
        const auto bits = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>(bits >> (8 * i) & 0xFF));
        return *this;
    }
    TAnmWriter& Float(float value) {
        int32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Int(bits);
    }
    TAnmWriter& String(const std::string& text) {
        Int(static_cast<int32_t>(text.size()));
        m_bytes += text;
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// A frame-animation description of the sheet image with one frame per rectangle (registration point at
// the frame's top-left corner) and the timelines given as XML.
inline std::string FramesXml(const std::string& image, const std::vector<TRect>& frames,
                             const std::string& timelines = std::string()) {
    std::string xml = "<sequence name='test'><img name='" + image + "'/><framelist>";
    for (const TRect& f : frames) {
        xml += "<frame x='" + std::to_string(f.left) + "' y='" + std::to_string(f.top) + "' w='" +
               std::to_string(f.Width()) + "' h='" + std::to_string(f.Height()) + "' regx='0' regy='0'/>";
    }
    return xml + "</framelist>" + timelines + "</sequence>";
}

inline int32_t& DrivenTime() {
    static int32_t now = 1000;
    return now;
}

class AnimationAssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_assets.Open();
        m_pair = shim::gfx::CreateRecordingDevice(64, 64);
        m_backEnd.SetDeviceSource(MakeDeviceSource(m_pair.system, m_pair.device));
        ASSERT_TRUE(TDxTextureData::SelectFormats(*m_pair.system, 0, shim::gfx::D3DDEVTYPE_HAL,
                                                  shim::gfx::D3DFMT_X8R8G8B8));
        RegisterAnimatedTextureAssets();
        DrivenTime() = 1000;
        SetClockTimeSource([] { return static_cast<uint32_t>(DrivenTime()); });
    }
    void TearDown() override {
        SetClockTimeSource(nullptr);
        m_assets.Close();
    }

    void WriteFile(const std::string& name, const std::string& bytes) { m_assets.WriteFile(name, bytes); }
    // A sheet of w x h distinct opaque pixels.
    std::vector<uint32_t> WriteSheet(const std::string& name, int32_t width, int32_t height,
                                     uint32_t seed = 1) {
        std::vector<uint32_t> pixels = Picture(width, height, seed, true);
        m_assets.WritePicture(name, width, height, pixels);
        return pixels;
    }
    static void Advance(int32_t ms) { DrivenTime() += ms; }
    size_t LogCount(const std::string& text) const { return m_assets.LogCount(text); }

    TTextureAssetFolder m_assets;
    shim::gfx::TRecordingPair m_pair;
    TRendererImpl m_backEnd;
};

}  // namespace QN50::test
