// SPDX-License-Identifier: MIT
#include "bench/engine/render/bare_gl_quads.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace {

// Bytes of one vertex: x, y in pixels, u, v.
constexpr size_t kVertexBytes = 4 * sizeof(float);

}  // namespace

std::vector<TQuadPosition> ScatterQuads(int32_t count, int32_t width, int32_t height) {
    std::vector<TQuadPosition> quads;
    quads.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        quads.push_back(
            {static_cast<float>((i * 37) % (width - 32)), static_cast<float>((i * 53) % (height - 32))});
    }
    return quads;
}

void MoveQuads(std::vector<TQuadPosition>& quads, int32_t width) {
    const auto rightmost = static_cast<float>(width - 32);
    for (TQuadPosition& q : quads) {
        q.x += 1.0f;
        if (q.x > rightmost) q.x = 0.0f;
    }
}

// The entry points the loop uses, looked up through SDL as the device does.
struct TBareGlScene::TApi {
    template <class T>
    static bool Load(T* function, const char* name) {
        *function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
        return *function != nullptr;
    }
    bool LoadAll() {
        return Load(&Viewport, "glViewport") && Load(&ClearColor, "glClearColor") &&
               Load(&Clear, "glClear") && Load(&MatrixMode, "glMatrixMode") &&
               Load(&LoadIdentity, "glLoadIdentity") && Load(&Ortho, "glOrtho") &&
               Load(&Enable, "glEnable") && Load(&Disable, "glDisable") && Load(&BlendFunc, "glBlendFunc") &&
               Load(&GenTextures, "glGenTextures") && Load(&DeleteTextures, "glDeleteTextures") &&
               Load(&BindTexture, "glBindTexture") && Load(&TexImage2D, "glTexImage2D") &&
               Load(&TexParameteri, "glTexParameteri") && Load(&TexEnvi, "glTexEnvi") &&
               Load(&EnableClientState, "glEnableClientState") && Load(&VertexPointer, "glVertexPointer") &&
               Load(&TexCoordPointer, "glTexCoordPointer") && Load(&DrawElements, "glDrawElements") &&
               Load(&GenBuffers, "glGenBuffers") && Load(&DeleteBuffers, "glDeleteBuffers") &&
               Load(&BindBuffer, "glBindBuffer") && Load(&BufferData, "glBufferData") &&
               Load(&BufferStorage, "glBufferStorage") && Load(&MapBufferRange, "glMapBufferRange") &&
               Load(&FenceSync, "glFenceSync") && Load(&ClientWaitSync, "glClientWaitSync") &&
               Load(&DeleteSync, "glDeleteSync") && Load(&Flush, "glFlush") && Load(&Finish, "glFinish");
    }
    void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
    void(APIENTRY* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void(APIENTRY* Clear)(GLbitfield);
    void(APIENTRY* MatrixMode)(GLenum);
    void(APIENTRY* LoadIdentity)();
    void(APIENTRY* Ortho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);
    void(APIENTRY* Enable)(GLenum);
    void(APIENTRY* Disable)(GLenum);
    void(APIENTRY* BlendFunc)(GLenum, GLenum);
    void(APIENTRY* GenTextures)(GLsizei, GLuint*);
    void(APIENTRY* DeleteTextures)(GLsizei, const GLuint*);
    void(APIENTRY* BindTexture)(GLenum, GLuint);
    void(APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void(APIENTRY* TexParameteri)(GLenum, GLenum, GLint);
    void(APIENTRY* TexEnvi)(GLenum, GLenum, GLint);
    void(APIENTRY* EnableClientState)(GLenum);
    void(APIENTRY* VertexPointer)(GLint, GLenum, GLsizei, const void*);
    void(APIENTRY* TexCoordPointer)(GLint, GLenum, GLsizei, const void*);
    void(APIENTRY* DrawElements)(GLenum, GLsizei, GLenum, const void*);
    void(APIENTRY* GenBuffers)(GLsizei, GLuint*);
    void(APIENTRY* DeleteBuffers)(GLsizei, const GLuint*);
    void(APIENTRY* BindBuffer)(GLenum, GLuint);
    void(APIENTRY* BufferData)(GLenum, GLsizeiptr, const void*, GLenum);
    void(APIENTRY* BufferStorage)(GLenum, GLsizeiptr, const void*, GLbitfield);
    void*(APIENTRY* MapBufferRange)(GLenum, GLintptr, GLsizeiptr, GLbitfield);
    GLsync(APIENTRY* FenceSync)(GLenum, GLbitfield);
    GLenum(APIENTRY* ClientWaitSync)(GLsync, GLbitfield, GLuint64);
    void(APIENTRY* DeleteSync)(GLsync);
    void(APIENTRY* Flush)();
    void(APIENTRY* Finish)();
};

TBareGlScene::TBareGlScene(int32_t width, int32_t height, const std::vector<uint32_t>& texture,
                           size_t quads) {
    // The same context and framebuffer as the GL device asks for.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("bare gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    m_window = window;
    if (!window) {
        m_error = "no window";
        return;
    }
    m_context = SDL_GL_CreateContext(window);
    if (!m_context || SDL_GL_MakeCurrent(window, m_context) != 0) {
        m_error = "no GL context";
        return;
    }
    SDL_GL_SetSwapInterval(0);
    m_gl = new TApi();
    if (!m_gl->LoadAll()) {
        m_error = "missing GL entry points";
        return;
    }
    TApi& gl = *m_gl;
    gl.Viewport(0, 0, width, height);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, width, height, 0, -1, 1);  // pixels, y down
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.GenTextures(1, &m_texture);
    gl.BindTexture(GL_TEXTURE_2D, m_texture);
    // Every quad covers whole pixels with its texels one to one, where nearest and linear sampling give
    // the same pixels and nearest is the cheaper (the GL device picks it for such draws too).
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, texture.data());
    // The texture's colour as it is: white vertices modulating it would give the same pixels.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    // Blending that cannot change a pixel is left out (the GL device leaves it out for opaque draws too).
    const bool opaque =
        std::all_of(texture.begin(), texture.end(), [](uint32_t argb) { return (argb >> 24) == 0xFF; });
    if (!opaque) gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Disable(GL_DEPTH_TEST);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (!MakeBuffers(quads)) m_error = "no vertex buffer mapped for good (GL 4.4 or ARB_buffer_storage)";
}

TBareGlScene::~TBareGlScene() {
    if (m_gl) {
        for (void* fence : m_frameFences) {
            if (fence != nullptr) m_gl->DeleteSync(static_cast<GLsync>(fence));
        }
        if (m_vertexBuffer != 0) m_gl->DeleteBuffers(1, &m_vertexBuffer);
        if (m_indexBuffer != 0) m_gl->DeleteBuffers(1, &m_indexBuffer);
        if (m_texture != 0) m_gl->DeleteTextures(1, &m_texture);
    }
    delete m_gl;
    if (m_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    if (m_window) SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
}

bool TBareGlScene::MakeBuffers(size_t quads) {
    TApi& gl = *m_gl;
    // The quads' corners lie in the same order every frame: their indices are made once.
    std::vector<uint32_t> indices(quads * 6);
    uint32_t* index = indices.data();
    for (size_t i = 0; i < quads; ++i) {
        const auto base = static_cast<uint32_t>(i * 4);
        const uint32_t quad[6] = {base, base + 1, base + 2, base + 1, base + 3, base + 2};
        for (uint32_t q : quad) *index++ = q;
    }
    gl.GenBuffers(1, &m_indexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                  indices.data(), GL_STATIC_DRAW);
    // One stretch of vertices per frame that may be in flight and one for the frame being written, mapped
    // once for good: a frame writes its vertices where the frame kFramesInFlight before it read its own,
    // which HandOnFrame has waited for, so writing never waits and nothing is allocated per frame.
    gl.GenBuffers(1, &m_vertexBuffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    m_stretchBytes = quads * 4 * kVertexBytes;
    const auto bytes = static_cast<GLsizeiptr>(m_stretchBytes * kStretches);
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    gl.BufferStorage(GL_ARRAY_BUFFER, bytes, nullptr, flags);
    m_vertices = gl.MapBufferRange(GL_ARRAY_BUFFER, 0, bytes, flags);
    if (m_vertices == nullptr) return false;
    m_capacity = quads;
    return true;
}

void TBareGlScene::DrawFrame(const std::vector<TQuadPosition>& quads) {
    TApi& gl = *m_gl;
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const size_t count = std::min(quads.size(), m_capacity);
    if (count > 0) {
        // Built every frame, as a game builds its quads from its sprites every frame.
        const size_t offset = m_stretch * m_stretchBytes;
        auto* v = reinterpret_cast<float*>(static_cast<uint8_t*>(m_vertices) + offset);
        for (size_t i = 0; i < count; ++i) {
            const TQuadPosition& q = quads[i];
            const float x = q.x, y = q.y;
            const float corners[16] = {x, y, 0, 0, x + 32, y, 1, 0, x, y + 32, 0, 1, x + 32, y + 32, 1, 1};
            std::memcpy(v, corners, sizeof corners);
            v += 16;
        }
        const auto stride = static_cast<GLsizei>(kVertexBytes);
        gl.VertexPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offset));
        gl.TexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offset + 2 * sizeof(float)));
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT, nullptr);
        m_stretch = (m_stretch + 1) % kStretches;
    }
    HandOnFrame();
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
}

void TBareGlScene::HandOnFrame() {
    TApi& gl = *m_gl;
    // Flushed here: a swap that shows nothing (an offscreen surface's) hands nothing on, and frames would
    // pile up unstarted; at most two frames are in flight, as with the GL device.
    GLsync fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.Flush();
    void*& oldest = m_frameFences[m_nextFence];
    if (oldest != nullptr) {
        constexpr GLuint64 kWaitStep = 100'000'000;  // nanoseconds
        while (gl.ClientWaitSync(static_cast<GLsync>(oldest), 0, kWaitStep) == GL_TIMEOUT_EXPIRED) {
        }
        gl.DeleteSync(static_cast<GLsync>(oldest));
    }
    oldest = fence;
    m_nextFence = (m_nextFence + 1) % kFramesInFlight;
}

void TBareGlScene::Finish() {
    m_gl->Finish();
}
