// SPDX-License-Identifier: MIT
// Loads a texture by a name taken from the input, options included ("?alpha", "noalpha", "mipmap",
// "slow", "mask=NAME" ...), over a few small pictures on disk: the option parse, the mask and companion
// lookups, the decoders and the alpha merge, into texture data without a device.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/codecs/image_codecs.h"
#include "engine/render/texture_data.h"

using namespace QN50;

namespace {

class TMemoryTextureData : public TTextureData {
public:
    void ReleaseDeviceTexture() override {}
    void Restore() override {}
    bool Upload(int32_t, int32_t, const uint32_t*) override { return true; }
    bool SetSize(int32_t, int32_t, bool) override { return true; }
    void CopyRect(int32_t, int32_t, const TRect*, const std::shared_ptr<TTexture>&) override {}
    bool Clear() override { return true; }
    bool Lock(uint32_t**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    std::shared_ptr<shim::gfx::IGfxTexture> GetDeviceTexture() const override { return nullptr; }
};

void MakePictures() {
    const std::filesystem::path folder = "/tmp/qn_fuzz_textures_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::vector<uint32_t> pixels(8 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80402010u * static_cast<uint32_t>(i + 1);
    SavePngImage("a.png", 8, 4, 8 * 4, reinterpret_cast<const uint8_t*>(pixels.data()));
    SavePngImage("m.png", 8, 4, 8 * 4, reinterpret_cast<const uint8_t*>(pixels.data()));
    SavePngImage("j.mask.png", 8, 4, 8 * 4, reinterpret_cast<const uint8_t*>(pixels.data()));
    SaveJpegImage("j.jpg", 0.8f, 8, 4, 8 * 4, reinterpret_cast<const uint8_t*>(pixels.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool made = (MakePictures(), true);
    (void)made;
    // The name and an optional mask name, split at the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t zero = text.find('\0');
    const std::string name = text.substr(0, zero);
    const std::string mask = zero == std::string::npos ? std::string() : text.substr(zero + 1);
    TMemoryTextureData texture;
    texture.LoadFromFile(TString(name.c_str(), static_cast<int32_t>(name.size())),
                         TString(mask.c_str(), static_cast<int32_t>(mask.size())));
    return 0;
}
