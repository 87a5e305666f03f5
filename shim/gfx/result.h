// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace shim::gfx {

// Result of every device call: 0 or a positive value is success, a negative value a failure. The codes
// keep the numbers the renderer reports in its "DX Error: %s (0x%x) ..." lines.
using HRESULT = int32_t;

constexpr HRESULT MakeDeviceError(uint32_t code) {
    return static_cast<HRESULT>(0x88760000u | code);
}

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeDeviceError(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeDeviceError(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeDeviceError(2082);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeDeviceError(2087);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeDeviceError(380);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeDeviceError(540);
constexpr HRESULT D3DERR_NOTFOUND = MakeDeviceError(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeDeviceError(2151);
constexpr HRESULT D3DERR_DEVICELOST = MakeDeviceError(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeDeviceError(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeDeviceError(2154);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeDeviceError(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeDeviceError(2156);

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

// The symbolic name of a result ("D3DERR_DEVICELOST"), or "Unknown error" for a code not in the table.
// The text is static.
const char* ResultName(HRESULT hr);

}  // namespace shim::gfx
