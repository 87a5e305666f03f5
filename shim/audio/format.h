// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace shim::audio {

// Result of every sound call: 0 or a positive value is success, a negative value a failure. The codes
// keep the numbers the engine reports in its "DX Error: %s (0x%x) ..." lines.
using HRESULT = int32_t;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

// Cooperative levels of the device.
constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;
constexpr uint32_t DSSCL_EXCLUSIVE = 3;
constexpr uint32_t DSSCL_WRITEPRIMARY = 4;

// Buffer description flags. Volume changes need DSBCAPS_CTRLVOLUME and notifications
// DSBCAPS_CTRLPOSITIONNOTIFY; the other flags are accepted and change nothing here (there is one output,
// never lost to another program, and its cursors are always exact).
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr uint32_t DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;

constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;

constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;

// A notification position that is signalled when the buffer stops instead of at an offset.
constexpr uint32_t DSBPN_OFFSETSTOP = 0xFFFFFFFF;

// Volume in hundredths of a decibel: 0 leaves the samples as they are, -10000 is silence.
constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;

constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// A PCM format: interleaved channels, little-endian samples.
struct TWaveFormat {
    uint16_t formatTag = WAVE_FORMAT_PCM;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// Signed 16-bit PCM of a rate and channel count, its block alignment and byte rate filled in.
constexpr TWaveFormat Pcm16Format(uint32_t rate, uint16_t channels) {
    TWaveFormat format;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = 16;
    format.blockAlign = static_cast<uint16_t>(channels * 2);
    format.avgBytesPerSec = rate * format.blockAlign;
    return format;
}

// The size a buffer description states for itself.
constexpr uint32_t kBufferDescSize = 36;

struct TBufferDesc {
    uint32_t size = kBufferDescSize;
    uint32_t flags = 0;
    // Bytes of a secondary buffer; 0 for the primary buffer.
    uint32_t bufferBytes = 0;
    // The secondary buffer's format; null for the primary buffer.
    const TWaveFormat* format = nullptr;
};

// The one format every device mixes into and plays: 44100 Hz, stereo, signed 16-bit.
constexpr uint32_t kOutputRate = 44100;
constexpr uint32_t kOutputChannels = 2;
// Output frames mixed at a time unless a back end is told otherwise (23.2 ms).
constexpr uint32_t kDefaultPeriodFrames = 1024;

// The linear factor of a volume in hundredths of a decibel: 10^(volume / 2000); 0 at DSBVOLUME_MIN.
float VolumeToGain(int32_t hundredthsDb);

}  // namespace shim::audio
