// SPDX-License-Identifier: MIT
// Frames that repeat: each frame's clears and draws are recorded; those that repeat the frame before are
// held back, and carried out in order as soon as the frame turns out to differ.
#include <algorithm>
#include <cstring>

#include "shim/gfx/gl/gl_device.h"

namespace shim::gfx {

namespace {

// Frames recorded that differ from the one before, in a row, before the device records fewer of them;
// and the most frames it then lets go by unrecorded (half a second at 60 frames a second).
constexpr uint32_t kChangingFramesRecorded = 4;
constexpr uint32_t kMostFramesUnrecorded = 30;

// Each call's bytes start on this boundary, so that vertices read back from the record are aligned as
// the caller's were.
constexpr size_t kRecordAlignment = 16;

bool SameLayout(const TGfxVertexLayout& a, const TGfxVertexLayout& b) {
    return a.position == b.position && a.pretransformed == b.pretransformed && a.normal == b.normal &&
           a.diffuse == b.diffuse && a.texCoord == b.texCoord && a.size == b.size;
}

}  // namespace

bool TGlDrawState::SameAs(const TGlDrawState& other) const {
    if (!(state == other.state) || hasLayout != other.hasLayout || vertexShader != other.vertexShader ||
        pixelShader != other.pixelShader || renderTargetKey != other.renderTargetKey ||
        depthKey != other.depthKey) {
        return false;
    }
    if (hasLayout && !SameLayout(layout, other.layout)) return false;
    if (!std::equal(std::begin(textureKeys), std::end(textureKeys), std::begin(other.textureKeys))) return false;
    // Constants compare by their bits: a program sees -0 and 0 apart.
    if (vertexShader && std::memcmp(vertexConstants, other.vertexConstants, sizeof vertexConstants) != 0)
        return false;
    if (pixelShader && std::memcmp(pixelConstants, other.pixelConstants, sizeof pixelConstants) != 0)
        return false;
    return true;
}

void TGlDrawState::DropObjects() {
    for (auto& texture : textures) texture.reset();
    declaration.reset();
    renderTarget.reset();
    depth.reset();
}

bool TGlRecordedCall::SameAs(const TGlRecordedCall& other) const {
    return kind == other.kind &&
           std::equal(std::begin(textureSerials), std::end(textureSerials), std::begin(other.textureSerials)) &&
           rectCount == other.rectCount && flags == other.flags && stencil == other.stencil &&
           color == other.color && std::memcmp(&z, &other.z, sizeof z) == 0 && type == other.type &&
           primitiveCount == other.primitiveCount && minIndex == other.minIndex &&
           vertexCount == other.vertexCount && stride == other.stride && indexCount == other.indexCount &&
           indexFormat == other.indexFormat && bytes == other.bytes && indexBytes == other.indexBytes;
}

void TGlFrameRecord::Reset() {
    calls.clear();
    states.clear();
    data.clear();
    usable = true;
}

void TGlDevice::SaveDrawState(TGlDrawState* saved) const {
    saved->state = m_state;
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        saved->textures[i] = m_textures[i];
        saved->textureKeys[i] = m_textures[i].get();
    }
    saved->declaration = m_declaration;
    saved->layout = m_layout;
    saved->hasLayout = m_hasLayout;
    saved->vertexShader = m_vertexShader;
    saved->pixelShader = m_pixelShader;
    if (m_vertexShader) std::memcpy(saved->vertexConstants, m_vertexConstants, sizeof m_vertexConstants);
    if (m_pixelShader) std::memcpy(saved->pixelConstants, m_pixelConstants, sizeof m_pixelConstants);
    saved->renderTarget = m_renderTarget;
    saved->renderTargetKey = m_renderTarget.get();
    saved->depth = m_depth;
    saved->depthKey = m_depth.get();
}

void TGlDevice::LoadDrawState(const TGlDrawState& saved) {
    m_state = saved.state;
    std::copy(std::begin(saved.textures), std::end(saved.textures), std::begin(m_textures));
    m_declaration = saved.declaration;
    m_layout = saved.layout;
    m_hasLayout = saved.hasLayout;
    m_vertexShader = saved.vertexShader;
    m_pixelShader = saved.pixelShader;
    if (saved.vertexShader) std::memcpy(m_vertexConstants, saved.vertexConstants, sizeof m_vertexConstants);
    if (saved.pixelShader) std::memcpy(m_pixelConstants, saved.pixelConstants, sizeof m_pixelConstants);
    m_renderTarget = saved.renderTarget;
    m_depth = saved.depth;
}

bool TGlDevice::RecordCall(TGlRecordedCall call, const void* bytes, size_t size, const void* indices,
                           size_t indexBytes, bool mayHold) {
    if (!m_recording) return false;
    if (!m_scratchState) m_scratchState = std::make_unique<TGlDrawState>();
    SaveDrawState(m_scratchState.get());
    if (m_record.states.empty() || !m_scratchState->SameAs(*m_record.states.back())) {
        m_record.states.push_back(std::move(m_scratchState));
    }
    call.state = static_cast<uint32_t>(m_record.states.size() - 1);
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        const TGlTextureCore* core = m_textures[i] ? GlTextureCore(m_textures[i].get()) : nullptr;
        call.textureSerials[i] = core != nullptr ? core->ContentSerial() : 0;
    }
    // An indexed draw's vertices keep their place: zeros stand for those before its first.
    const size_t leading = call.kind == TGlRecordedCall::TKind::DrawIndexed
                               ? static_cast<size_t>(call.minIndex) * call.stride
                               : 0;
    std::vector<uint8_t>& data = m_record.data;
    call.offset = (data.size() + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
    call.bytes = leading + size;
    call.indexBytes = indexBytes;
    data.resize(call.offset + leading, 0);
    const auto* from = static_cast<const uint8_t*>(bytes);
    data.insert(data.end(), from, from + size);
    const auto* indexFrom = static_cast<const uint8_t*>(indices);
    if (indexBytes > 0) data.insert(data.end(), indexFrom, indexFrom + indexBytes);
    m_record.calls.push_back(call);
    if (m_repeat != TRepeat::Matching) return false;

    const size_t index = m_record.calls.size() - 1;
    bool same = mayHold && index < m_previous.calls.size();
    if (same) {
        const TGlRecordedCall& before = m_previous.calls[index];
        const size_t kept = call.bytes + call.indexBytes;
        same = call.SameAs(before) &&
               (kept == 0 ||
                std::memcmp(data.data() + call.offset, m_previous.data.data() + before.offset, kept) == 0);
        // Consecutive calls mostly share their states: a pair found alike once is not compared again.
        if (same && (call.state != m_alikeStates.first || before.state != m_alikeStates.second)) {
            same = m_record.states[call.state]->SameAs(*m_previous.states[before.state]);
            if (same) m_alikeStates = {call.state, before.state};
        }
    }
    if (same) {
        ++m_held;
        return true;
    }
    CarryOutHeld();
    return false;
}

void TGlDevice::CarryOutHeld() {
    if (m_repeat != TRepeat::Matching) return;
    m_repeat = TRepeat::Drawing;
    if (m_held == 0) return;
    auto current = std::make_unique<TGlDrawState>();
    SaveDrawState(current.get());
    uint32_t loaded = UINT32_MAX;
    for (uint32_t i = 0; i < m_held; ++i) {
        const TGlRecordedCall& call = m_record.calls[i];
        if (call.state != loaded) {
            LoadDrawState(*m_record.states[call.state]);
            loaded = call.state;
        }
        if (Failed(CarryOut(call))) CallFailed();
    }
    LoadDrawState(*current);
    m_held = 0;
}

HRESULT TGlDevice::CarryOut(const TGlRecordedCall& call) {
    const uint8_t* bytes = m_record.data.data() + call.offset;
    switch (call.kind) {
        case TGlRecordedCall::TKind::Clear: {
            std::vector<TGfxRect> rects(call.rectCount);
            if (call.rectCount > 0) std::memcpy(rects.data(), bytes, call.bytes);
            return CarryOutClear(call.rectCount, call.rectCount > 0 ? rects.data() : nullptr, call.flags,
                                 call.color, call.z, call.stencil);
        }
        case TGlRecordedCall::TKind::Draw:
            return CarryOutDraw(call.type, call.indexCount, bytes, call.stride, 0, call.vertexCount, nullptr,
                                D3DFMT_UNKNOWN);
        case TGlRecordedCall::TKind::DrawIndexed:
            return CarryOutDraw(call.type, call.indexCount, bytes, call.stride, call.minIndex, call.vertexCount,
                                bytes + call.bytes, call.indexFormat);
    }
    return D3DERR_INVALIDCALL;
}

bool TGlDevice::KeepShownFrame() {
    if (m_windowDamaged.exchange(false)) return false;
    int width = 0, height = 0;
    m_shared->WindowFramebufferSize(&width, &height);
    if (width != m_shownWidth || height != m_shownHeight) return false;
    // The depth buffer too is as this frame would leave it: the last frame made the same clears of the same
    // surface and drew nothing that reads or writes depth.
    return true;
}

void TGlDevice::FinishFrame(bool matched) {
    if (m_recording) {
        if (matched) {
            m_changingFrames = 0;
        } else if (m_compared) {
            ++m_changingFrames;
            if (m_changingFrames >= kChangingFramesRecorded) {
                m_framesToSkipRecording =
                    std::min(m_changingFrames - kChangingFramesRecorded + 1, kMostFramesUnrecorded);
            }
        }
        std::swap(m_previous, m_record);
        for (auto& state : m_previous.states) state->DropObjects();
    } else {
        m_previous.Reset();
        m_previous.usable = false;
        if (m_framesToSkipRecording > 0) --m_framesToSkipRecording;
    }
    m_record.Reset();
    m_held = 0;
    m_alikeStates = {UINT32_MAX, UINT32_MAX};
    m_recording = m_framesToSkipRecording == 0;
    m_compared = m_recording && m_previous.usable && !m_previous.calls.empty();
    m_repeat = m_compared ? TRepeat::Matching : TRepeat::Drawing;
}

void TGlDevice::ForgetFrames() {
    m_record.Reset();
    m_previous.Reset();
    m_previous.usable = false;
    m_held = 0;
    m_alikeStates = {UINT32_MAX, UINT32_MAX};
    m_compared = false;
    m_repeat = TRepeat::Drawing;
}

int TGlDevice::WatchWindowEvents(void* device, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 0;
    switch (event->window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            // What the window showed may be gone: the next frame is drawn whatever it holds.
            static_cast<TGlDevice*>(device)->m_windowDamaged = true;
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace shim::gfx
