// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shim/gfx/caps.h"
#include "shim/gfx/device_draws.h"
#include "shim/gfx/device_resources.h"
#include "shim/gfx/device_states.h"
#include "shim/gfx/result.h"

namespace shim::gfx {

// A Direct3D 9-shaped device: states, resources and draws (see the three base interfaces), plus the
// life of the device itself. Conventions at this interface: row-vector matrices, clip-space depth 0..1,
// pixel centres at integer coordinates, every target (the back buffer included) stored top row first.
// The device takes its own lock around every call.
class IGfxDevice : public IGfxStateDevice, public IGfxResourceDevice, public IGfxDrawDevice {
public:
    virtual HRESULT GetDeviceCaps(TGfxCaps* caps) = 0;
    // The parameters in force: the back-buffer size and format and the multisample type really obtained,
    // which may differ from what was asked.
    virtual HRESULT GetPresentParameters(TGfxPresentParams* params) = 0;

    // D3D_OK while usable; D3DERR_DEVICELOST while lost and not yet resettable; D3DERR_DEVICENOTRESET
    // when Reset may be called.
    virtual HRESULT TestCooperativeLevel() = 0;
    // Brings a lost device back, or changes the back buffer (size, format, multisampling). Every state
    // returns to its default. Default-pool resources come back empty; managed ones with their contents.
    virtual HRESULT Reset(const TGfxPresentParams& params) = 0;
    virtual HRESULT SetDialogBoxMode(bool enable) = 0;

    // Makes the device lost as a display change or a lost adapter would: default-pool contents and the
    // back buffer are dropped, BeginScene reports D3DERR_DEVICELOST. With `resettable` false the device
    // stays in D3DERR_DEVICELOST until AllowReset.
    virtual void SimulateDeviceLoss(bool resettable) = 0;
    virtual void AllowReset() = 0;

    // D3DQUERYTYPE_EVENT only (see IGfxQuery); another type fails with D3DERR_NOTAVAILABLE.
    virtual HRESULT CreateQuery(TGfxQueryType type, std::shared_ptr<IGfxQuery>* query) = 0;
};

// Result of a creation: the object, or null and every reason it could not be made (one per line).
template <class T>
struct TCreated {
    std::shared_ptr<T> object;
    std::string message;
};

// What names an adapter and its driver (a new driver, or a new version of it, gives other texts).
struct TGfxAdapterIdentifier {
    std::string Description;  // the adapter
    std::string Driver;       // the driver and its version
};

// The adapter side ("the Direct3D object"): format and capability questions, and device creation.
class IGfxSystem {
public:
    virtual ~IGfxSystem() = default;
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, TGfxDisplayMode* mode) = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, TGfxAdapterIdentifier* identifier) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, TGfxDeviceType type, TGfxCaps* caps) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, TGfxDeviceType type, TGfxFormat adapterFormat,
                                      uint32_t usage, TGfxResourceType resourceType,
                                      TGfxFormat checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, TGfxDeviceType type,
                                               TGfxFormat surfaceFormat, bool windowed,
                                               TGfxMultiSampleType multiSample, uint32_t* qualityLevels) = 0;
    // One device per system. Zero sizes and formats in the parameters are completed from the window.
    virtual TCreated<IGfxDevice> CreateDevice(uint32_t adapter, TGfxDeviceType type, uint32_t behaviorFlags,
                                              const TGfxPresentParams& params) = 0;
};

}  // namespace shim::gfx
