// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shim/gfx/device.h"

namespace shim::gfx {

// One call made on a recording device, its system or one of its resources.
struct TGfxCall {
    std::string name;           // "SetRenderState", "Texture::LockRect", ...
    std::vector<int64_t> args;  // numeric arguments in call order; resources by their id, null as 0
    HRESULT result = D3D_OK;
    int64_t object = 0;             // id of the resource the call made or handed out, else 0
    std::vector<uint8_t> vertices;  // user-pointer draws: copies of the vertices and indices, as the
    std::vector<uint8_t> indices;   // caller's arrays are gone once the call returns
    std::string Text() const;       // "SetRenderState(19, 2)", "CreateTexture(8, 8, 1, 0, 21, 1) -> #3"
};

// The calls in order. Thread-safe. Failures can be injected by call name.
class TGfxCallLog {
public:
    void Record(TGfxCall call);
    std::vector<TGfxCall> Calls() const;
    std::vector<std::string> Texts() const;
    std::vector<TGfxCall> Named(std::string_view name) const;
    size_t Count(std::string_view name) const;
    void Clear();

    // The next `times` calls of that name do nothing and return `result` (D3DERR_DEVICELOST,
    // D3DERR_OUTOFVIDEOMEMORY ...).
    void FailNext(const std::string& name, HRESULT result, int times = 1);
    // Used by the device: the injected failure for this call, consumed, or D3D_OK.
    HRESULT TakeFailure(std::string_view name);

private:
    mutable std::mutex m_mutex;
    std::vector<TGfxCall> m_calls;
    std::map<std::string, std::pair<HRESULT, int>, std::less<>> m_failures;
};

// What the recording adapter reports. Tests change it to drive capability paths.
struct TRecordingOptions {
    TGfxCaps caps;
    std::vector<TGfxFormat> textureFormats{D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
    std::vector<TGfxFormat> renderTargetFormats{D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
    std::vector<TGfxFormat> depthFormats{D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32};
    uint32_t refusedUsage = 0;  // CheckDeviceFormat refuses any request with one of these usage bits
    uint32_t maxMultiSample = 4;
    TGfxDisplayMode displayMode{1024, 768, 60, D3DFMT_X8R8G8B8};
    TRecordingOptions();
};

struct TRecordingShared;

// Adapter of the recording device. Records its own calls into the same log as the device.
class TRecordingSystem final : public IGfxSystem {
public:
    explicit TRecordingSystem(TRecordingOptions options = {});
    ~TRecordingSystem() override;

    TGfxCallLog& Log();
    TRecordingOptions GetOptions() const;
    void SetOptions(const TRecordingOptions& options);

    uint32_t GetAdapterCount() override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, TGfxDisplayMode* mode) override;
    HRESULT GetAdapterIdentifier(uint32_t adapter, TGfxAdapterIdentifier* identifier) override;
    HRESULT GetDeviceCaps(uint32_t adapter, TGfxDeviceType type, TGfxCaps* caps) override;
    HRESULT CheckDeviceFormat(uint32_t adapter, TGfxDeviceType type, TGfxFormat adapterFormat, uint32_t usage,
                              TGfxResourceType resourceType, TGfxFormat checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, TGfxDeviceType type, TGfxFormat surfaceFormat,
                                       bool windowed, TGfxMultiSampleType multiSample,
                                       uint32_t* qualityLevels) override;
    TCreated<IGfxDevice> CreateDevice(uint32_t adapter, TGfxDeviceType type, uint32_t behaviorFlags,
                                      const TGfxPresentParams& params) override;

private:
    std::shared_ptr<TRecordingShared> m_shared;
};

// Convenience for tests: a system and its device with a back buffer of the given size.
struct TRecordingPair {
    std::shared_ptr<TRecordingSystem> system;
    std::shared_ptr<IGfxDevice> device;
};
TRecordingPair CreateRecordingDevice(uint32_t width, uint32_t height, TRecordingOptions options = {});

// Id under which the recording device logs a resource (0 for null or a foreign object).
int64_t RecordedId(const IGfxSurface* surface);
int64_t RecordedId(const IGfxBaseTexture* texture);

}  // namespace shim::gfx
