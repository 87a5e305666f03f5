// SPDX-License-Identifier: MIT
// The back end's state filter: what a draw costs when nothing changed, when every state changed, and
// when every state is sent to the device without filtering (the bound the filter must beat). Runs on the
// recording device, whose per-call cost stands in for a driver's; "calls/draw" counts what reached it.
#include <benchmark/benchmark.h>

#include "engine/render/renderer_impl.h"
#include "engine/render/vertex_set.h"
#include "shim/gfx/null/recording_device.h"

using namespace QN50;
using namespace shim::gfx;

namespace {

constexpr int kDrawsPerLog = 256;

// Counts the calls that reached the device; the recording log is emptied now and then, outside the timing.
struct TCallCounter {
    explicit TCallCounter(TRecordingSystem& system_) : system(system_) {}
    void Drawn(benchmark::State& state) {
        if (++draws % kDrawsPerLog != 0) return;
        state.PauseTiming();
        calls += system.Log().Calls().size();
        system.Log().Clear();
        state.ResumeTiming();
    }
    void Report(benchmark::State& state) {
        calls += system.Log().Calls().size();
        state.counters["calls/draw"] = static_cast<double>(calls) / static_cast<double>(draws);
    }

    TRecordingSystem& system;
    size_t calls = 0;
    int64_t draws = 0;
};

struct TStates {
    int32_t blend, filter, address, cull;
    bool depth;
};
constexpr TStates kStates[2] = {{kBlendNormal, 1, 0, 1, false}, {kBlendAdditiveAlpha, 0, 1, 3, true}};

void Pend(TRendererImpl& backEnd, const TStates& s) {
    backEnd.SetBlendMode(s.blend);
    backEnd.SetColorWrite(true);
    backEnd.SetAlphaWrite(true);
    backEnd.SetFilter(s.filter);
    backEnd.SetAddressModes(s.address, s.address, 0);
    backEnd.SetCullMode(s.cull);
    backEnd.SetDepthTest(s.depth);
    backEnd.SetDepthWrite(s.depth);
}

void RunBackEnd(benchmark::State& state, bool alternate) {
    TRecordingPair pair = CreateRecordingDevice(64, 64);
    TRendererImpl backEnd;
    backEnd.SetDeviceSource(MakeDeviceSource(pair.system, pair.device));
    TColorVertex quad[6] = {};
    TVertexSet set;
    set.Init2dVertices(quad, 6);
    backEnd.BeginDraw();
    TCallCounter counter(*pair.system);
    for (auto _ : state) {
        Pend(backEnd, kStates[alternate ? counter.draws & 1 : 0]);
        backEnd.DrawVertices(D3DPT_TRIANGLELIST, set);
        counter.Drawn(state);
    }
    counter.Report(state);
}

void BM_DrawUnchangedStates(benchmark::State& state) {
    RunBackEnd(state, false);
}
BENCHMARK(BM_DrawUnchangedStates);

void BM_DrawAllStatesChanged(benchmark::State& state) {
    RunBackEnd(state, true);
}
BENCHMARK(BM_DrawAllStatesChanged);

// Every state of a 2-D draw sent straight to the device before each draw.
void BM_DrawSendingEveryState(benchmark::State& state) {
    TRecordingPair pair = CreateRecordingDevice(64, 64);
    IGfxDevice& d = *pair.device;
    TColorVertex quad[6] = {};
    d.BeginScene();
    TCallCounter counter(*pair.system);
    for (auto _ : state) {
        d.SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
        d.SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
        d.SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
        d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        for (TGfxSamplerStateType filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
            d.SetSamplerState(0, filter, D3DTEXF_LINEAR);
        d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        d.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
        d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
        d.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d.SetRenderState(D3DRS_LIGHTING, 0);
        d.SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        d.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(TColorVertex));
        counter.Drawn(state);
    }
    counter.Report(state);
}
BENCHMARK(BM_DrawSendingEveryState);

}  // namespace

BENCHMARK_MAIN();
