// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The benchmarks' baseline: the same scene as the renderer's, drawn by the leanest plain OpenGL loop that
// gives the same pixels, with no engine in between. Its frames are paced as the GL device paces the
// engine's: each is flushed before the swap, and a frame waits for the one two before it to be drawn, so
// that both count frames drawn, not frames queued, and neither waits for the frame it has just handed on.

// Where the scene's quads stand: `count` positions of 32 x 32 quads spread over a width x height screen.
struct TQuadPosition {
    float x, y;
};
std::vector<TQuadPosition> ScatterQuads(int32_t count, int32_t width, int32_t height);
// A frame's step of the scene: every quad one pixel to the right, back to the left edge once it would
// reach past a screen `width` wide.
void MoveQuads(std::vector<TQuadPosition>& quads, int32_t width);

// A window with its own GL context, made current, laid out as the GL device's window (8-bit colour with
// no alpha, 24-bit depth with stencil); the texture is 32 x 32 BGRA pixels; frames hold up to `quads`
// quads.
class TBareGlScene {
public:
    TBareGlScene(int32_t width, int32_t height, const std::vector<uint32_t>& texture, std::size_t quads);
    ~TBareGlScene();
    TBareGlScene(const TBareGlScene&) = delete;
    TBareGlScene& operator=(const TBareGlScene&) = delete;

    // Empty when the window and context were made; else why not.
    const char* Error() const { return m_error; }
    // One frame: clear, write the quads' vertices (the first `quads` of them) into the vertex buffer
    // (mapped once, in a stretch no frame in flight reads), draw them in one call, hand the frame on and
    // swap (waiting first for the frame two before this one).
    void DrawFrame(const std::vector<TQuadPosition>& quads);
    // Waits until every frame handed on is drawn, so that a run's clock stops on drawn frames.
    void Finish();

private:
    struct TApi;
    static constexpr int kFramesInFlight = 2;
    static constexpr std::size_t kStretches = kFramesInFlight + 1;

    bool MakeBuffers(std::size_t quads);
    void HandOnFrame();

    const char* m_error = "";
    void* m_window = nullptr;
    void* m_context = nullptr;
    TApi* m_gl = nullptr;
    uint32_t m_texture = 0;
    uint32_t m_vertexBuffer = 0;
    uint32_t m_indexBuffer = 0;
    std::size_t m_capacity = 0;  // quads a frame may hold
    void* m_vertices = nullptr;  // the vertex buffer, mapped
    std::size_t m_stretchBytes = 0;
    std::size_t m_stretch = 0;  // where the next frame's vertices go
    void* m_frameFences[kFramesInFlight] = {};
    int m_nextFence = 0;
};
