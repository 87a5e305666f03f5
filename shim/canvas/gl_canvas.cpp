// SPDX-License-Identifier: MIT
#include "shim/canvas/gl_canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shim/gl/gl_api.h"
#include "shim/gfx/present_rect.h"
#include "shim/log/log.h"

namespace shim::canvas {

// The entry points and the objects every texture of the canvas needs to free itself; `alive` turns
// false when the canvas (and with it the context's use) ends, after which textures only forget their
// names.
struct TGlState {
    gfx::TGlApi gl;
    bool alive = true;
    GLuint program = 0;
    GLint targetSizeLocation = -1;
    // Longest side CreateTexture accepts. It is 0 until Init has asked the driver, so no texture
    // can be made earlier.
    GLint maxTextureSize = 0;
};

class TGlTexture final : public TCanvasTexture {
public:
    TGlTexture(const void* owner, std::shared_ptr<TGlState> state, int width, int height, ETextureUsage usage)
        : TCanvasTexture(owner, width, height, usage), m_state(std::move(state)) {}
    // Each texture shares the state, so `alive` can still be read here after the canvas is gone. A
    // name of 0 stands for an object that was not made.
    ~TGlTexture() override {
        if (!m_state->alive) return;
        if (framebuffer != 0) m_state->gl.DeleteFramebuffers(1, &framebuffer);
        if (name != 0) m_state->gl.DeleteTextures(1, &name);
    }

    GLuint name = 0;
    // Stays 0 for a texture that is not a render target; SetRenderTarget refuses on that.
    GLuint framebuffer = 0;
    // Filter last set on the texture (GL keeps it per texture); 0 before the first draw.
    mutable GLint filter = 0;

private:
    std::shared_ptr<TGlState> m_state;
};

namespace {

// GLSL 1.20 still has the built-in inputs gl_Vertex, gl_Color and gl_MultiTexCoord0, which the
// client arrays set in Flush feed. On a target 1024 wide, x 0 lands at -1, 512 at 0 and 1024 at 1.
const char* const kVertexShader = R"(#version 120
uniform vec4 uTargetSize;
varying vec4 vColor;
varying vec2 vUv;
void main() {
    vColor = gl_Color;
    vUv = gl_MultiTexCoord0.xy;
    // Target pixels to clip space; row 0 of a target is its first row in memory, its top.
    gl_Position = vec4(gl_Vertex.x / uTargetSize.x * 2.0 - 1.0, gl_Vertex.y / uTargetSize.y * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Untextured drawing samples a white texel, so one program serves both. Alpha testing: what comes out
// with alpha 0 leaves the target as it was, whatever the blend.
const char* const kFragmentShader = R"(#version 120
uniform sampler2D uTexture;
varying vec4 vColor;
varying vec2 vUv;
void main() {
    vec4 color = vColor * texture2D(uTexture, vUv);
    if (color.a < 0.5 / 255.0) discard;
    gl_FragColor = color;
}
)";

// The switch covers the whole enum; the return after it is reached only by a value cast from
// outside it, which DecodeDrawFx does not let through.
GLenum GlFactor(EBlendFactor factor) {
    switch (factor) {
        case EBlendFactor::Zero:
            return GL_ZERO;
        case EBlendFactor::One:
            return GL_ONE;
        case EBlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case EBlendFactor::InvSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case EBlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case EBlendFactor::InvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case EBlendFactor::DestAlpha:
            return GL_DST_ALPHA;
        case EBlendFactor::InvDestAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case EBlendFactor::DestColor:
            return GL_DST_COLOR;
        case EBlendFactor::InvDestColor:
            return GL_ONE_MINUS_DST_COLOR;
        case EBlendFactor::SrcAlphaSat:
            return GL_SRC_ALPHA_SATURATE;
    }
    return GL_ONE;
}

// GL ignores the blend factors for the minimum and maximum operations, so for those the source and
// destination of the code have no effect.
GLenum GlOp(EBlendOp op) {
    switch (op) {
        case EBlendOp::Add:
            return GL_FUNC_ADD;
        case EBlendOp::RevSubtract:  // destination - source
            return GL_FUNC_REVERSE_SUBTRACT;
        case EBlendOp::Subtract:  // source - destination
            return GL_FUNC_SUBTRACT;
        case EBlendOp::Min:
            return GL_MIN;
        case EBlendOp::Max:
            return GL_MAX;
    }
    return GL_FUNC_ADD;
}

// Returns 0 on failure, which GL never uses as the name of a shader, so callers can test for it.
// `error` must not be null.
GLuint CompileShader(const gfx::TGlApi& gl, GLenum type, const char* source, std::string* error) {
    const GLuint shader = gl.CreateShader(type);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // Zeroed, and filled to one byte less than its size, so the text is terminated whatever
        // the driver writes.
        char log[512] = {};
        gl.GetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        *error = std::string("the canvas's shader does not compile: ") + log;
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

TGlCanvas::TGlCanvas(int width, int height)
    : m_gl(std::make_shared<TGlState>()), m_width(width), m_height(height), m_clip{0, 0, width, height} {
    m_vertices.reserve(kVertexCache);
    // A quad adds 4 vertices and 6 indices, the most indices per vertex of the shapes drawn here,
    // so this is sized for a batch full of quads.
    m_indices.reserve(kVertexCache / 4 * 6);
}

std::unique_ptr<TGlCanvas> TGlCanvas::Create(int width, int height, std::string* error) {
    std::unique_ptr<TGlCanvas> canvas(new TGlCanvas(width, height));
    std::string message;
    // Init can fail before the entry points are loaded, so on failure `alive` is cleared ahead of
    // the destructors, which then make no GL call.
    if (!canvas->Init(&message)) {
        if (error != nullptr) *error = message;
        // Nothing was handed out; the objects made so far go with the context.
        canvas->m_gl->alive = false;
        return nullptr;
    }
    return canvas;
}

// Needs the context to be current. The order counts: textures need the size limit read from the
// driver, and BindTarget needs both the linked program and the back buffer. `error` must not be
// null.
bool TGlCanvas::Init(std::string* error) {
    if (m_width <= 0 || m_height <= 0) {
        *error = "the back buffer has no pixels";
        return false;
    }
    std::string missing;
    gfx::TGlApi& gl = m_gl->gl;
    if (!gl.Load(&missing)) {
        *error = "GL lacks " + missing;
        return false;
    }
    const auto* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    // The conversion stops at the first character that is no digit, so "4.6" gives 4. A string
    // that does not start with a number gives 0 and is refused.
    if (version == nullptr || std::atoi(version) < 3) {
        *error = std::string("GL 3.0 or later is needed, the context has ") + (version ? version : "none");
        return false;
    }
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &m_gl->maxTextureSize);

    const GLuint vertex = CompileShader(gl, GL_VERTEX_SHADER, kVertexShader, error);
    if (vertex == 0) return false;
    const GLuint fragment = CompileShader(gl, GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (fragment == 0) {
        gl.DeleteShader(vertex);
        return false;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    // A shader attached to a program is only marked for deletion and goes when the program does,
    // so both can be let go here whether or not the link worked.
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    GLint linked = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[512] = {};
        gl.GetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        *error = std::string("the canvas's shaders do not link: ") + log;
        gl.DeleteProgram(program);
        return false;
    }
    m_gl->program = program;
    m_gl->targetSizeLocation = gl.GetUniformLocation(program, "uTargetSize");
    gl.UseProgram(program);
    // The sampler reads texture unit 0, the unit made active next; textures are bound there from
    // then on.
    gl.Uniform1i(gl.GetUniformLocation(program, "uTexture"), 0);
    gl.ActiveTexture(GL_TEXTURE0);

    // The canvas is this context's only user: the states every batch shares are set once.
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    // The scissor test stays on as the normal state. Clear and Present switch it off for a moment
    // and must switch it on again.
    gl.Enable(GL_SCISSOR_TEST);
    // A pixel is 4 bytes, so rows of any width are already aligned and no padding comes between
    // them.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // The arrays stay enabled for good; Flush only points them at the batch.
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);

    m_white = CreateTexture(1, 1, ETextureUsage::Static);
    const TArgb white = 0xFFFFFFFF;
    if (!m_white || !WritePixels(*m_white, &white, 1)) {
        *error = "the canvas cannot make a texture";
        return false;
    }
    // While this call runs there is no back buffer to bind again, so the new framebuffer is left
    // bound; BindTarget below sets the viewport, target size and scissor that go with it.
    m_backBuffer = CreateTexture(m_width, m_height, ETextureUsage::RenderTarget);
    if (!m_backBuffer) {
        *error = "the back buffer cannot be made";
        return false;
    }
    BindTarget();
    // Textures start with alpha 0; this makes the back buffer opaque black.
    Clear(0xFF000000);
    if (const GLenum code = gl.GetError(); code != GL_NO_ERROR) {
        *error = "GL error " + std::to_string(code) + " while setting up the canvas";
        return false;
    }
    return true;
}

// The textures go while `alive` is still true, so those nobody else holds free their GL objects
// now. One that a caller still holds finds `alive` false later and leaves its GL names to the end
// of the context.
TGlCanvas::~TGlCanvas() {
    m_target.reset();
    m_backBuffer.reset();
    m_white.reset();
    if (m_gl->alive && m_gl->program != 0) m_gl->gl.DeleteProgram(m_gl->program);
    m_gl->alive = false;
}

const TGlTexture* TGlCanvas::Mine(const TCanvasTexture& texture) const {
    if (texture.Owner() != this) {
        Log("Canvas: a texture of another canvas is refused");
        return nullptr;
    }
    // The cast rests on the owner check above: textures with this canvas as owner are made in
    // CreateTexture, as TGlTexture.
    return static_cast<const TGlTexture*>(&texture);
}

std::shared_ptr<TCanvasTexture> TGlCanvas::CreateTexture(int width, int height, ETextureUsage usage) {
    if (width <= 0 || height <= 0 || width > m_gl->maxTextureSize || height > m_gl->maxTextureSize) {
        Log("Canvas: no texture of %d x %d (the device takes 1 to %d pixels a side)", width, height,
            m_gl->maxTextureSize);
        return nullptr;
    }
    // A batch still waiting relies on `m_batchTexture`, which is reset below, so it has to be
    // drawn first.
    Flush();
    gfx::TGlApi& gl = m_gl->gl;
    auto texture = std::make_shared<TGlTexture>(this, m_gl, width, height, usage);
    gl.GenTextures(1, &texture->name);
    gl.BindTexture(GL_TEXTURE_2D, texture->name);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // There is only level 0; without this limit GL could treat the texture as incomplete for want
    // of smaller levels.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    texture->filter = GL_NEAREST;
    // GL leaves the content of a texture undefined when it is given no data; this starts it
    // transparent black.
    const std::vector<TArgb> clear(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // This format and type read each pixel as one 32-bit value with alpha in the top byte and blue
    // in the lowest, which is how TArgb is laid out, whatever the byte order of the machine.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  clear.data());
    if (usage == ETextureUsage::RenderTarget) {
        gl.GenFramebuffers(1, &texture->framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, texture->framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
        const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
        // Making the framebuffer moved the binding away from the current target, so that is put
        // back before any drawing, on failure too.
        if (m_backBuffer) BindTarget();
        // Returning null here drops the only reference, and the destructor frees the texture and
        // framebuffer names.
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            Log("Canvas: a render target of %d x %d cannot be drawn into (status 0x%x)", width, height,
                status);
            return nullptr;
        }
    }
    m_batchTexture = nullptr;
    if (const GLenum code = gl.GetError(); code != GL_NO_ERROR) {
        Log("Canvas: GL error 0x%x while making a texture of %d x %d", code, width, height);
        return nullptr;
    }
    return texture;
}

// Fills the texture in row order from its top-left corner; fewer pixels than it holds leave the
// rest as it was, and more are refused.
bool TGlCanvas::WritePixels(TCanvasTexture& texture, const TArgb* pixels, size_t count) {
    const TGlTexture* mine = Mine(texture);
    const auto width = static_cast<size_t>(texture.Width());
    if (mine == nullptr || pixels == nullptr || count > width * static_cast<size_t>(texture.Height())) {
        return false;
    }
    // Batched drawing may still sample this texture and has to see the old pixels.
    Flush();
    gfx::TGlApi& gl = m_gl->gl;
    gl.BindTexture(GL_TEXTURE_2D, mine->name);
    m_batchTexture = nullptr;
    // Whole rows go in one upload and a partial row in a second. With width 4 and count 10, rows
    // is 2 and rest is 2: the second upload puts 2 pixels at the start of row 2, read from pixels
    // + 8.
    const size_t rows = count / width, rest = count % width;
    if (rows > 0) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(rows),
                         GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    }
    if (rest > 0) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(rows), static_cast<GLsizei>(rest), 1,
                         GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels + rows * width);
    }
    return gl.GetError() == GL_NO_ERROR;
}

bool TGlCanvas::ReadPixels(const TCanvasTexture* texture, std::vector<TArgb>& pixels) {
    // Null stands for the back buffer, even while another target is set.
    const TGlTexture* mine = Mine(texture != nullptr ? *texture : *m_backBuffer);
    if (mine == nullptr) return false;
    // Drawing that is still batched has to reach the texture before it is read.
    Flush();
    gfx::TGlApi& gl = m_gl->gl;
    // GL writes the whole level into this memory without knowing its size, so it must hold width
    // times height pixels beforehand.
    pixels.assign(static_cast<size_t>(mine->Width()) * static_cast<size_t>(mine->Height()), 0);
    gl.BindTexture(GL_TEXTURE_2D, mine->name);
    m_batchTexture = nullptr;
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    return gl.GetError() == GL_NO_ERROR;
}

// A refused target changes nothing: target, clip and batch stay as they were. An accepted one is
// held by the canvas until the next switch, and the clip is reset to its whole area.
bool TGlCanvas::SetRenderTarget(std::shared_ptr<TCanvasTexture> target) {
    if (target) {
        const TGlTexture* mine = Mine(*target);
        if (mine == nullptr || mine->framebuffer == 0) {
            if (mine != nullptr) Log("Canvas: a texture that is no render target cannot be drawn into");
            return false;
        }
    }
    // What is batched belongs to the old target, so it is drawn before the switch.
    Flush();
    m_target = std::move(target);
    // Must follow the assignment above, since TargetWidth and TargetHeight look at `m_target`;
    // BindTarget then hands this clip to GL.
    m_clip = TRect{0, 0, TargetWidth(), TargetHeight()};
    BindTarget();
    return true;
}

int TGlCanvas::TargetWidth() const {
    return m_target ? m_target->Width() : m_width;
}

int TGlCanvas::TargetHeight() const {
    return m_target ? m_target->Height() : m_height;
}

// Framebuffer, viewport, the shader's target size and the scissor have to change together,
// otherwise positions would be scaled for the wrong target. The program is put in use first
// because a uniform is set on the program in use.
void TGlCanvas::BindTarget() {
    gfx::TGlApi& gl = m_gl->gl;
    const auto* target = static_cast<const TGlTexture*>(m_target ? m_target.get() : m_backBuffer.get());
    gl.BindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    gl.Viewport(0, 0, target->Width(), target->Height());
    const float size[4] = {static_cast<float>(target->Width()), static_cast<float>(target->Height()), 0, 0};
    gl.UseProgram(m_gl->program);
    gl.Uniform4fv(m_gl->targetSizeLocation, 1, size);
    ApplyScissor();
}

void TGlCanvas::ApplyScissor() {
    // Targets keep their top row at GL's row 0, so the clip needs no flip.
    m_gl->gl.Scissor(m_clip.left, m_clip.top, std::max(0, m_clip.right - m_clip.left),
                     std::max(0, m_clip.bottom - m_clip.top));
}

void TGlCanvas::Clear(TArgb color) {
    // Keeps the order of drawing: what was batched before the clear must end up under it.
    Flush();
    gfx::TGlApi& gl = m_gl->gl;
    // The scissor test also limits a clear, and this one covers the whole target whatever the
    // clip.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
                  static_cast<float>(color >> 24) / 255.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_SCISSOR_TEST);
}

void TGlCanvas::SetAntialias(bool smooth) {
    if (smooth == m_antialias) return;
    // The filter is picked when a batch is drawn, so what is waiting must go out with the old
    // setting.
    Flush();
    m_antialias = smooth;
}

// Refuses an inverted rectangle and cuts the rest to the target. On a target of 1024 x 768, left
// -10, top 20, right 2000, bottom 100 becomes 0, 20, 1024, 100. An empty result is stored as all
// zeros, so empty clips compare equal.
bool TGlCanvas::SetClipRect(const TRect& rect) {
    if (rect.right < rect.left || rect.bottom < rect.top) return false;
    TRect clip{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, TargetWidth()),
               std::min(rect.bottom, TargetHeight())};
    if (clip.Empty()) clip = TRect{0, 0, 0, 0};
    // Setting the same clip again does not break the batch.
    if (clip == m_clip) return true;
    // The waiting batch was made under the old clip and is drawn with it.
    Flush();
    m_clip = clip;
    ApplyScissor();
    return true;
}

// Makes room for `vertices` more in the batch and draws the old batch first if the texture or
// blend differs or the cache would overflow. Blends are compared after decoding, so codes that
// differ only in the top byte share a batch. Call it before reading the size of `m_vertices`,
// since it may empty them.
void TGlCanvas::Prepare(const TGlTexture* texture, uint32_t drawFx, size_t vertices) {
    const TBlend blend = BlendOfDrawFx(drawFx);
    if (!m_vertices.empty() && (texture != m_batchTexture || !(blend == m_batchBlend) ||
                                m_vertices.size() + vertices > kVertexCache)) {
        Flush();
    }
    m_batchTexture = texture;
    m_batchBlend = blend;
}

void TGlCanvas::AddVertex(float x, float y, float u, float v, TArgb color) {
    // The bytes are stored as red, green, blue, alpha, the order ColorPointer hands to GL.
    // 0x80FF0000 becomes 255, 0, 0, 128.
    TVertex vertex{x, y, u, v, {}};
    vertex.rgba[0] = static_cast<uint8_t>(color >> 16);
    vertex.rgba[1] = static_cast<uint8_t>(color >> 8);
    vertex.rgba[2] = static_cast<uint8_t>(color);
    vertex.rgba[3] = static_cast<uint8_t>(color >> 24);
    m_vertices.push_back(vertex);
}

void TGlCanvas::FillQuad(const TQuad& quad, const TColor4& colors, uint32_t drawFx) {
    if (m_clip.Empty()) return;
    Prepare(static_cast<const TGlTexture*>(m_white.get()), drawFx, 4);
    // Indices count from the start of the batch: with 8 vertices waiting they are 8, 9, 10 and 8,
    // 10, 11. They have 16 bits, so kVertexCache must not exceed 65536.
    const auto base = static_cast<uint16_t>(m_vertices.size());
    // The texture coordinate 0.5, 0.5 is the centre of the single white texel, so the vertex
    // colours come out unchanged.
    for (int i = 0; i < 4; ++i) AddVertex(quad.p[i].x, quad.p[i].y, 0.5f, 0.5f, colors.c[i]);
    for (uint16_t index : {0, 1, 2, 0, 2, 3}) m_indices.push_back(static_cast<uint16_t>(base + index));
}

void TGlCanvas::FillTriangle(TPointF a, TPointF b, TPointF c, TArgb colorA, TArgb colorB, TArgb colorC,
                             uint32_t drawFx) {
    if (m_clip.Empty()) return;
    // Uses the same white texture as FillQuad, so triangles and quads with the same blend go into
    // one batch.
    Prepare(static_cast<const TGlTexture*>(m_white.get()), drawFx, 3);
    const auto base = static_cast<uint16_t>(m_vertices.size());
    AddVertex(a.x, a.y, 0.5f, 0.5f, colorA);
    AddVertex(b.x, b.y, 0.5f, 0.5f, colorB);
    AddVertex(c.x, c.y, 0.5f, 0.5f, colorC);
    for (uint16_t index : {0, 1, 2}) m_indices.push_back(static_cast<uint16_t>(base + index));
}

void TGlCanvas::TexMap(const TCanvasTexture& texture, const TQuad& quad, const TColor4& colors,
                       const TRectF& source, uint32_t drawFx) {
    const TGlTexture* mine = Mine(texture);
    if (mine == nullptr || m_clip.Empty()) return;
    // Reading a texture while drawing into it gives undefined results in GL. The second test
    // covers the back buffer, which is the target when `m_target` is null.
    if (m_target.get() == &texture || (!m_target && m_backBuffer.get() == &texture)) {
        Log("Canvas: a target cannot be drawn into itself");
        return;
    }
    // The batch keeps a plain pointer, so the texture has to live until the batch is drawn.
    Prepare(mine, drawFx, 4);
    const float w = static_cast<float>(texture.Width()), h = static_cast<float>(texture.Height());
    // The source rectangle is in texture pixels, GL wants fractions. On a texture 256 wide, left
    // 64 and right 128 give 0.25 and 0.5. Corners 0 to 3 take the source's top-left, top-right,
    // bottom-right and bottom-left.
    const float u0 = source.left / w, v0 = source.top / h, u1 = source.right / w, v1 = source.bottom / h;
    const auto base = static_cast<uint16_t>(m_vertices.size());
    AddVertex(quad.p[0].x, quad.p[0].y, u0, v0, colors.c[0]);
    AddVertex(quad.p[1].x, quad.p[1].y, u1, v0, colors.c[1]);
    AddVertex(quad.p[2].x, quad.p[2].y, u1, v1, colors.c[2]);
    AddVertex(quad.p[3].x, quad.p[3].y, u0, v1, colors.c[3]);
    for (uint16_t index : {0, 1, 2, 0, 2, 3}) m_indices.push_back(static_cast<uint16_t>(base + index));
}

void TGlCanvas::Flush() {
    // Vertices are added only after Prepare has set the batch's texture, so past this line
    // `m_batchTexture` is not null.
    if (m_vertices.empty()) return;
    gfx::TGlApi& gl = m_gl->gl;
    gl.BindTexture(GL_TEXTURE_2D, m_batchTexture->name);
    const GLint filter = m_antialias ? GL_LINEAR : GL_NEAREST;
    // The filter is remembered on the texture, so GL is told only when it changes.
    if (m_batchTexture->filter != filter) {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        m_batchTexture->filter = filter;
    }
    // `m_blendApplied` is false until the first batch, when `m_appliedBlend` does not yet say what
    // GL has set.
    if (!m_blendApplied || !(m_appliedBlend == m_batchBlend)) {
        if (m_batchBlend.Off()) {
            gl.Disable(GL_BLEND);
        } else {
            gl.Enable(GL_BLEND);
            const GLenum source = GlFactor(m_batchBlend.source), dest = GlFactor(m_batchBlend.dest);
            gl.BlendFuncSeparate(source, dest, source, dest);
            gl.BlendEquationSeparate(GlOp(m_batchBlend.op), GlOp(m_batchBlend.op));
        }
        m_appliedBlend = m_batchBlend;
        m_blendApplied = true;
    }
    const auto stride = static_cast<GLsizei>(sizeof(TVertex));
    // The pointers lead into the vector itself. GL has read what it needs once DrawElements
    // returns, so the vectors can be cleared afterwards; they keep their memory for the next
    // batch.
    gl.VertexPointer(2, GL_FLOAT, stride, &m_vertices[0].x);
    gl.TexCoordPointer(2, GL_FLOAT, stride, &m_vertices[0].u);
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, stride, &m_vertices[0].rgba);
    gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_indices.size()), GL_UNSIGNED_SHORT,
                    m_indices.data());
    m_vertices.clear();
    m_indices.clear();
    ++m_batches;
}

void TGlCanvas::Present(int drawableWidth, int drawableHeight) {
    Flush();
    gfx::TGlApi& gl = m_gl->gl;
    const auto* back = static_cast<const TGlTexture*>(m_backBuffer.get());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, back->framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Scissoring would cut both the clear and the copy to the canvas's clip.
    gl.Disable(GL_SCISSOR_TEST);
    gl.Viewport(0, 0, drawableWidth, drawableHeight);
    gl.ClearColor(0, 0, 0, 1);
    // Blackens the whole window first, so what the picture does not cover shows as black bars.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    if (drawableWidth > 0 && drawableHeight > 0) {
        const gfx::TPresentRect rect = gfx::ComputePresentRect(
            static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height),
            static_cast<uint32_t>(drawableWidth), static_cast<uint32_t>(drawableHeight));
        // The vertical flip comes from swapping the ends: with a drawable height of 1080, top 0
        // and bottom 1080, row 0 of the back buffer goes to 1080 and its last edge to 0.
        const gfx::TGfxRect& r = rect.target;
        // The window's framebuffer has its bottom row first: the top of the back buffer goes high.
        gl.BlitFramebuffer(0, 0, m_width, m_height, r.left, drawableHeight - r.top, r.right,
                           drawableHeight - r.bottom, GL_COLOR_BUFFER_BIT,
                           rect.scale == 1.0 ? GL_NEAREST : GL_LINEAR);
    }
    gl.Enable(GL_SCISSOR_TEST);
    // Puts back the framebuffer, viewport and clip, so drawing can go on at once. The clear colour
    // needs no restoring, as Clear sets its own.
    BindTarget();
}

}  // namespace shim::canvas
