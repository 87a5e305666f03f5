// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

// The benchmark's baseline: the same scene as the renderer's, drawn by a plain OpenGL loop with no engine
// in between (one vertex array, one indexed draw per frame, the window swapped at the frame end and the frame
// finished).

// Where the scene's quads stand: `count` positions of 32 x 32 quads spread over a width x height screen.
struct TQuadPosition {
    float x, y;
};
std::vector<TQuadPosition> ScatterQuads(int32_t count, int32_t width, int32_t height);

// A window with its own GL context, made current; the texture is 32 x 32 BGRA pixels.
class TBareGlScene {
public:
    TBareGlScene(int32_t width, int32_t height, const std::vector<uint32_t>& texture);
    ~TBareGlScene();
    TBareGlScene(const TBareGlScene&) = delete;
    TBareGlScene& operator=(const TBareGlScene&) = delete;

    // Empty when the window and context were made; else why not.
    const char* Error() const { return m_error; }
    // One frame: clear, build the quads' vertices, draw them, swap, and wait until the frame is drawn.
    void DrawFrame(const std::vector<TQuadPosition>& quads);

private:
    struct TApi;
    const char* m_error = "";
    void* m_window = nullptr;
    void* m_context = nullptr;
    TApi* m_gl = nullptr;
    uint32_t m_texture = 0;
    int32_t m_width, m_height;
    std::vector<float> m_vertices;  // x, y, u, v per vertex
    std::vector<uint32_t> m_colors;
    std::vector<uint16_t> m_indices;
};
