// SPDX-License-Identifier: MIT
// Hit testing and routing through a window tree ten levels deep with eight children per level, against
// the same search over a bare tree of rectangles in std::vector; and one routed mouse move through the
// window manager (listeners, mouse-over list, hit test, bubbling up through every level).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/ui/input_event.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"

using namespace QN50;

namespace {

constexpr int kDepth = 10;
constexpr int kChildren = 8;
// Each level is a band 10 pixels in from its parent; the hit child is the last one attached (topmost).
constexpr int kInset = 10;

TWindow* BuildTree(TWindow* root, int size) {
    TWindow* parent = root;
    for (int level = 0; level < kDepth; ++level) {
        size -= 2 * kInset;
        TWindow* hit = nullptr;
        for (int i = 0; i < kChildren; ++i) {
            hit = new TWindow();
            hit->SetPosition(kInset, kInset);
            hit->SetSize(size, size);
            parent->AddChild(hit, false);
        }
        parent = hit;
    }
    return parent;
}

struct TBareNode {
    TRect rect;
    std::vector<std::unique_ptr<TBareNode>> children;  // topmost last
};

TBareNode* BareFind(TBareNode* node, TPoint point) {
    for (;;) {
        TBareNode* next = nullptr;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            if ((*it)->rect.Contains(point)) {
                next = it->get();
                break;
            }
        }
        if (!next) return node;
        point = TPoint(point.x - next->rect.left, point.y - next->rect.top);
        node = next;
    }
}

void BM_FindWindowAtDepth10(benchmark::State& bench) {
    TWindowManager manager;
    auto* screen = new TScreen();
    screen->SetSize(1024, 768);
    manager.SetScreen(screen);
    TWindow* deepest = BuildTree(screen, 768);
    for (auto _ : bench) {
        TWindow* found = screen->FindWindowAt(TPoint(384, 384), -1);
        if (found != deepest) bench.SkipWithError("wrong window");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindWindowAtDepth10);

void BM_BareTreeSearchDepth10(benchmark::State& bench) {
    TBareNode root;
    root.rect = TRect(0, 0, 1024, 768);
    TBareNode* parent = &root;
    int size = 768;
    for (int level = 0; level < kDepth; ++level) {
        size -= 2 * kInset;
        for (int i = 0; i < kChildren; ++i) {
            auto node = std::make_unique<TBareNode>();
            node->rect = TRect(kInset, kInset, kInset + size, kInset + size);
            parent->children.push_back(std::move(node));
        }
        parent = parent->children.back().get();
    }
    for (auto _ : bench) {
        TBareNode* found = BareFind(&root, TPoint(384, 384));
        if (found != parent) bench.SkipWithError("wrong node");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BareTreeSearchDepth10);

// A move nobody handles: it bubbles from the deepest window up to the screen.
void BM_RouteMouseMoveDepth10(benchmark::State& bench) {
    TWindowManager manager;
    auto* screen = new TScreen();
    screen->SetSize(1024, 768);
    manager.SetScreen(screen);
    BuildTree(screen, 768);
    const TPlatformEvent move{kEventMouseMove, 0, 384, 384, 0};
    for (auto _ : bench) manager.HandleMessage(move);
}
BENCHMARK(BM_RouteMouseMoveDepth10);

}  // namespace

BENCHMARK_MAIN();
