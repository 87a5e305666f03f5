// SPDX-License-Identifier: MIT
// Draws of the GL device: device states turned into GL state (through the tracked-state cache) and the
// user-pointer draws themselves.
#include <cmath>
#include <cstring>

#include "shim/gfx/gl/gl_device.h"
#include "shim/gfx/gl/gl_shaders.h"
#include "shim/log/log.h"

namespace shim::gfx {

namespace {

// Carries out draws whose vertices and indices lie in the caller's memory. An entry point checks
// its arguments and offers the call to RecordCall; if that does not take it, CarryOutDraw works
// out whether stage 0 may be point-sampled, lets PrepareDraw bind the target and set the GL state,
// and then issues the draw. PrepareDraw ends in either the program path or the fixed-function
// path, and both finish in ApplyArrays. The steps share m_state, m_layout and the cache in
// m_shared. The order matters: m_pointSampleStage0 is read while samplers are applied, and GL
// reads the caller's pointers during the draw call itself.
GLenum GlPrimitive(TGfxPrimitiveType type) {
    switch (type) {
        case D3DPT_POINTLIST:
            return GL_POINTS;
        case D3DPT_LINELIST:
            return GL_LINES;
        case D3DPT_LINESTRIP:
            return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST:
            return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP:
            return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN:
            return GL_TRIANGLE_FAN;
    }
    return GL_POINTS;
}

// Factors without a case of their own, the constant blend factors among them, come out as GL_ONE.
GLenum GlBlendFactor(uint32_t factor) {
    switch (factor) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_ONE:
            return GL_ONE;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        default:
            return GL_ONE;
    }
}

// D3DBLENDOP_ADD has no case and reaches the default, as does a value that is not a known
// operation.
GLenum GlBlendOp(uint32_t op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN:
            return GL_MIN;
        case D3DBLENDOP_MAX:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

// D3DCMP_LESSEQUAL is handled by the default, so an unknown function also compares as
// less-or-equal.
GLenum GlCompare(uint32_t func) {
    switch (func) {
        case D3DCMP_NEVER:
            return GL_NEVER;
        case D3DCMP_LESS:
            return GL_LESS;
        case D3DCMP_EQUAL:
            return GL_EQUAL;
        case D3DCMP_GREATER:
            return GL_GREATER;
        case D3DCMP_NOTEQUAL:
            return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL:
            return GL_GEQUAL;
        case D3DCMP_ALWAYS:
            return GL_ALWAYS;
        default:
            return GL_LEQUAL;
    }
}

// Border addressing becomes edge clamping, so the outermost texels are repeated where a border
// colour would show. Modes without a case wrap.
GLint GlAddress(uint32_t mode) {
    switch (mode) {
        case D3DTADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP:
        case D3DTADDRESS_BORDER:
            return GL_CLAMP_TO_EDGE;
        default:
            return GL_REPEAT;
    }
}

// The colour is packed as ARGB with alpha in the top byte, while GL wants red first. For example
// 0x80FF4000 gives red 255/255 = 1, green 64/255 = 0.251, blue 0 and alpha 128/255 = 0.502.
void Unpack(TGfxColor color, float out[4]) {
    out[0] = ((color >> 16) & 0xFF) / 255.0f;
    out[1] = ((color >> 8) & 0xFF) / 255.0f;
    out[2] = (color & 0xFF) / 255.0f;
    out[3] = (color >> 24) / 255.0f;
}

void CopyColor(const TGfxColorValue& c, float out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Column-major GL matrix of the column-vector product a x b (both given column-major).
void Multiply(const float a[16], const float b[16], float out[16]) {
    // Element (row, col) of a matrix sits at index col * 4 + row. The result is written while both
    // inputs are still being read, so out must not overlap a or b.
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
    }
}

// Turns the device's clip space into GL's for a viewport of w x h pixels: y' = -y, z' = 2z - w, and
// half a pixel to the right and down so that pixel centres sit on integer device coordinates.
void Fixup(float w, float h, float out[16]) {
    // The last four numbers are the translation column, which is multiplied by the vertex's w and
    // so survives the perspective divide as a fixed shift. At a width of 800 one pixel spans 2/800
    // of clip space, so 1/800 is half a pixel. The y shift is added after the flip, where up for
    // GL is down for the device.
    const float fix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 1.0f / w, 1.0f / h, -1, 1};
    std::memcpy(out, fix, sizeof(fix));
}

// Multiplies a row vector by the matrix. With w = 1 the translation in row 3 applies, as a
// position needs; with w = 0 it drops out, as a direction needs. The fourth result component is
// not computed, so the matrix has to be affine.
TGfxVector TransformPoint(const TGfxVector& v, const TGfxMatrix& m, float w) {
    return TGfxVector{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + w * m.m[3][0],
                      v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + w * m.m[3][1],
                      v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + w * m.m[3][2]};
}

// Entry i of an index buffer of 16- or 32-bit indices.
uint32_t IndexAt(const void* indices, TGfxFormat format, uint32_t i) {
    const auto* bytes = static_cast<const uint8_t*>(indices);
    if (format == D3DFMT_INDEX16) {
        uint16_t value;
        // Copying the bytes puts no alignment demand on the caller's index pointer, which a cast
        // to uint16_t would.
        std::memcpy(&value, bytes + static_cast<size_t>(i) * 2, 2);
        return value;
    }
    uint32_t value;
    std::memcpy(&value, bytes + static_cast<size_t>(i) * 4, 4);
    return value;
}

// The source says which value the combiner reads; the operand says whether it takes colour or
// alpha, and whether it takes one minus that.
struct TArg {
    GLint source;
    GLint operand;
};

// One texture-stage argument as a GL combiner source and operand.
TArg StageArgument(uint32_t arg, uint32_t stage, bool alpha) {
    TArg result{GL_PREVIOUS, alpha ? GL_SRC_ALPHA : GL_SRC_COLOR};
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
            result.source = GL_PRIMARY_COLOR;
            break;
        case D3DTA_CURRENT:
            // No stage comes before stage 0, so its current value is the vertex colour.
            result.source = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
            break;
        case D3DTA_TEXTURE:
            result.source = GL_TEXTURE;
            break;
        case D3DTA_TFACTOR:
            result.source = GL_CONSTANT;
            break;
        // Selectors without a case read the result of the previous stage.
        default:
            result.source = GL_PREVIOUS;
            break;
    }
    // The alpha half of a GL combiner accepts only alpha operands, so it takes this path whatever
    // the flags say. The colour half takes it only when the argument asks for its alpha in all
    // channels.
    const bool replicate = alpha || (arg & D3DTA_ALPHAREPLICATE) != 0;
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (replicate) {
        result.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    } else {
        result.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    }
    return result;
}

// Looks only at the arguments the operation reads: a texture named in an argument that a select
// operation ignores does not count. D3DTOP_BLENDTEXTUREALPHA takes its weight from the texture, so
// it counts whatever its arguments are.
bool UsesTexture(uint32_t op, uint32_t arg0, uint32_t arg1, uint32_t arg2) {
    auto isTexture = [](uint32_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    switch (op) {
        case D3DTOP_SELECTARG1:
            return isTexture(arg1);
        case D3DTOP_SELECTARG2:
            return isTexture(arg2);
        case D3DTOP_BLENDTEXTUREALPHA:
            return true;
        case D3DTOP_LERP:
            return isTexture(arg0) || isTexture(arg1) || isTexture(arg2);
        default:
            return isTexture(arg1) || isTexture(arg2);
    }
}

// One half (colour or alpha) of a stage as GL combiner settings. Returns false for an operation the
// combiner cannot do, which then passes the previous value through.
bool StageOperation(uint32_t op, uint32_t arg0, uint32_t arg1, uint32_t arg2, uint32_t stage, bool alpha,
                    bool hasTexture, GLint* mode, GLint source[3], GLint operand[3], GLint* scale) {
    *scale = 1;
    // Fills one combiner slot from a device argument, for the half (colour or alpha) this call is
    // about.
    auto set = [&](int slot, uint32_t arg) {
        const TArg a = StageArgument(arg, stage, alpha);
        source[slot] = a.source;
        operand[slot] = a.operand;
    };
    // GL_INTERPOLATE computes slot0 * slot2 + slot1 * (1 - slot2). The blend operations put arg1
    // in slot 0 and arg2 in slot 1, so a weight of 1 yields arg1 and a weight of 0 yields arg2.
    auto weight = [&](GLint weightSource) {
        source[2] = weightSource;
        operand[2] = GL_SRC_ALPHA;
    };
    // A stage without a texture passes the colour before it on wherever its operation reads the
    // texture, so an untextured fill keeps its vertex colour and alpha.
    if (!hasTexture && UsesTexture(op, arg0, arg1, arg2)) op = D3DTOP_DISABLE;
    switch (op) {
        case D3DTOP_DISABLE:
            *mode = GL_REPLACE;
            source[0] = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
            operand[0] = alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
            return true;
        case D3DTOP_SELECTARG1:
            *mode = GL_REPLACE;
            set(0, arg1);
            return true;
        case D3DTOP_SELECTARG2:
            *mode = GL_REPLACE;
            set(0, arg2);
            return true;
        // The scale builds up on the way down through the cases: 4X sets 2 and then doubles it to
        // 4, 2X doubles the initial 1 to 2, and plain modulate leaves it at 1. Reordering these
        // cases would change the factors.
        case D3DTOP_MODULATE4X:
            *scale = 2;
            [[fallthrough]];
        case D3DTOP_MODULATE2X:
            *scale *= 2;
            [[fallthrough]];
        case D3DTOP_MODULATE:
            *mode = GL_MODULATE;
            set(0, arg1);
            set(1, arg2);
            return true;
        case D3DTOP_ADD:
            *mode = GL_ADD;
            set(0, arg1);
            set(1, arg2);
            return true;
        // Shares the signed add below, which computes arg1 + arg2 - 0.5, and doubles its result
        // through the scale.
        case D3DTOP_ADDSIGNED2X:
            *scale = 2;
            [[fallthrough]];
        case D3DTOP_ADDSIGNED:
            *mode = GL_ADD_SIGNED;
            set(0, arg1);
            set(1, arg2);
            return true;
        case D3DTOP_SUBTRACT:
            *mode = GL_SUBTRACT;
            set(0, arg1);
            set(1, arg2);
            return true;
        case D3DTOP_BLENDDIFFUSEALPHA:
            *mode = GL_INTERPOLATE;
            set(0, arg1);
            set(1, arg2);
            weight(GL_PRIMARY_COLOR);
            return true;
        case D3DTOP_BLENDTEXTUREALPHA:
            *mode = GL_INTERPOLATE;
            set(0, arg1);
            set(1, arg2);
            weight(GL_TEXTURE);
            return true;
        case D3DTOP_BLENDFACTORALPHA:
            *mode = GL_INTERPOLATE;
            set(0, arg1);
            set(1, arg2);
            weight(GL_CONSTANT);
            return true;
        case D3DTOP_BLENDCURRENTALPHA:
            *mode = GL_INTERPOLATE;
            set(0, arg1);
            set(1, arg2);
            weight(stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS);
            return true;
        case D3DTOP_DOTPRODUCT3:
            // GL_DOT3_RGBA in the colour half already writes the dot product into alpha too, and
            // GL has no such mode for the alpha half alone.
            if (alpha) return false;
            *mode = GL_DOT3_RGBA;
            set(0, arg1);
            set(1, arg2);
            return true;
        // Here arg0 is the weight, so it goes to slot 2 through set and may be a whole colour,
        // weighting each channel by itself.
        case D3DTOP_LERP:
            *mode = GL_INTERPOLATE;
            set(0, arg1);
            set(1, arg2);
            set(2, arg0);
            return true;
        // Mode, sources and operands are left unset here, so the caller has to fill them before
        // using the combiner; ApplyStages does so by calling again with D3DTOP_DISABLE.
        default:
            return false;
    }
}

}  // namespace

// Draws vertices in the order they are stored. Without indices the range handed on is vertex 0 to
// count, and the null index pointer is what tells the later steps to draw in sequence.
HRESULT TGlDevice::DrawPrimitiveUP(TGfxPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride) {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || scope.Foreign()) return D3DERR_INVALIDCALL;
    // On a lost device the draw reports success and does nothing, even when its arguments are bad,
    // because this test comes before they are checked.
    if (m_lost) return D3D_OK;
    const uint32_t count = VertexCountFor(type, primitiveCount);
    // Rejecting a count of zero is also what VertexBytes relies on, since it subtracts one from
    // the count.
    if (!m_inScene || vertices == nullptr || count == 0) return D3DERR_INVALIDCALL;
    // A stride smaller than the layout would make the attributes of one vertex run into the next,
    // and VertexBytes counts m_layout.size bytes for the last vertex.
    if (!m_hasLayout || stride < m_layout.size) return D3DERR_INVALIDCALL;
    const TGlRecordedCall call{.kind = TGlRecordedCall::TKind::Draw,
                               .type = type,
                               .primitiveCount = primitiveCount,
                               .vertexCount = count,
                               .stride = stride,
                               .indexCount = count};
    // When RecordCall returns true it has taken the draw over and nothing is issued here.
    // Otherwise the draw is carried out at once from the caller's memory.
    if (RecordCall(call, vertices, VertexBytes(count, stride), nullptr, 0, MayHoldDraw())) return D3D_OK;
    const HRESULT hr = CarryOutDraw(type, count, static_cast<const uint8_t*>(vertices), stride, 0, count, nullptr,
                                    D3DFMT_UNKNOWN);
    if (Failed(hr)) CallFailed();
    return hr;
}

// Draws through an index list. The indices count from the start of the vertices pointer, not from
// minIndex; minIndex and vertexCount only name the range they may touch.
HRESULT TGlDevice::DrawIndexedPrimitiveUP(TGfxPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitiveCount, const void* indices,
                                          TGfxFormat indexFormat, const void* vertices, uint32_t stride) {
    TGlScope scope(*m_shared);
    if (!scope.Usable() || scope.Foreign()) return D3DERR_INVALIDCALL;
    if (m_lost) return D3D_OK;
    const uint32_t count = VertexCountFor(type, primitiveCount);
    if (!m_inScene || vertices == nullptr || indices == nullptr || count == 0 || vertexCount == 0) {
        return D3DERR_INVALIDCALL;
    }
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    // Every index is checked against the range the caller named, so a bad index cannot make GL read
    // past the caller's vertices.
    const uint64_t end = static_cast<uint64_t>(minIndex) + vertexCount;
    // With minIndex 100 and vertexCount 50 the indices 100 to 149 pass. The end is held in 64 bits
    // so that a sum beyond 32 bits does not wrap and reject or admit the wrong ones.
    // DrawSamplesTexelCentres relies on this check too, as it uses index minus minIndex as a
    // position in its scratch array.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = IndexAt(indices, indexFormat, i);
        if (index < minIndex || index >= end) return D3DERR_INVALIDCALL;
    }
    if (!m_hasLayout || stride < m_layout.size) return D3DERR_INVALIDCALL;
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    const TGlRecordedCall call{.kind = TGlRecordedCall::TKind::DrawIndexed,
                               .type = type,
                               .primitiveCount = primitiveCount,
                               .minIndex = minIndex,
                               .vertexCount = vertexCount,
                               .stride = stride,
                               .indexCount = count,
                               .indexFormat = indexFormat};
    const size_t indexBytes = static_cast<size_t>(count) * (indexFormat == D3DFMT_INDEX16 ? 2 : 4);
    // Only the named range is handed to RecordCall: with minIndex 100 and a stride of 32 it starts
    // 3200 bytes in. The indices go along unchanged, still counted from the original start, which
    // is why the call also carries minIndex.
    if (RecordCall(call, bytes + static_cast<size_t>(minIndex) * stride, VertexBytes(vertexCount, stride), indices,
                   indexBytes, MayHoldDraw())) {
        return D3D_OK;
    }
    // This path passes the unshifted vertex pointer, because GL adds index times stride to it by
    // itself.
    const HRESULT hr = CarryOutDraw(type, count, bytes, stride, minIndex, vertexCount, indices, indexFormat);
    if (Failed(hr)) CallFailed();
    return hr;
}

// The common end of both kinds of draw. A null index pointer draws count vertices from vertex 0,
// so such a caller passes a minIndex of 0.
HRESULT TGlDevice::CarryOutDraw(TGfxPrimitiveType type, uint32_t count, const uint8_t* vertices, uint32_t stride,
                                uint32_t minIndex, uint32_t vertexCount, const void* indices,
                                TGfxFormat indexFormat) {
    // Worked out anew for each draw and before PrepareDraw, because ApplySampler reads it there.
    // Setting it later would give this draw the filter choice of the one before.
    m_pointSampleStage0 =
        DrawSamplesTexelCentres(type, vertices, stride, minIndex, vertexCount, indices, indexFormat, count);
    const HRESULT hr = PrepareDraw(vertices, stride, minIndex, vertexCount);
    if (Failed(hr)) return hr;
    if (indices == nullptr) {
        m_shared->gl.DrawArrays(GlPrimitive(type), 0, static_cast<GLsizei>(count));
    } else {
        m_shared->gl.DrawElements(GlPrimitive(type), static_cast<GLsizei>(count),
                                  indexFormat == D3DFMT_INDEX16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, indices);
    }
    // GL keeps an error flag until it is read, so this can also pick up an error raised by the
    // state calls before the draw. Whatever the error was, the caller is told that video memory
    // ran out.
    return DrainGlErrors(m_shared->gl) ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
}

// The last vertex counts only for its layout size, not a full stride, so a caller's buffer may end
// without trailing padding: 4 vertices with a stride of 32 and a size of 28 give 3 * 32 + 28 = 124
// bytes. The count must be at least 1, as 0 would wrap around.
size_t TGlDevice::VertexBytes(uint32_t count, uint32_t stride) const {
    return static_cast<size_t>(count - 1) * stride + m_layout.size;
}

// Tells RecordCall whether this draw qualifies for holding: it must go to the back buffer and
// leave depth alone. Without a depth surface the two depth states are not looked at.
bool TGlDevice::MayHoldDraw() const {
    // A draw that reads or writes depth depends on what earlier frames left there.
    const bool depth = m_depth && (m_state.RenderState(D3DRS_ZENABLE) != 0 ||
                                   m_state.RenderState(D3DRS_ZWRITEENABLE) != 0);
    return m_renderTarget == m_backBuffer && !depth;
}

// Gives the linked program for the current pair of shaders, or 0 for fixed function. Each pair is
// linked at its first draw and then found in m_programs by its two GL names.
GLuint TGlDevice::CurrentProgram() {
    if (!m_vertexShader || !m_pixelShader) {
        if (m_vertexShader || m_pixelShader)
            WarnOnce("a vertex or pixel program alone draws with fixed function");
        return 0;
    }
    const auto key = std::make_pair(m_vertexShader->name, m_pixelShader->name);
    auto it = m_programs.find(key);
    if (it != m_programs.end()) return it->second;
    std::string error;
    const GLuint program = LinkProgram(m_shared->gl, key.first, key.second, &error);
    if (program == 0) WarnOnce("the toon programs do not link: " + error);
    // LinkProgram left the program in use behind the cache's back.
    m_shared->cache.Invalidate();
    // A failed link is stored as 0 as well, so the pair is not linked again for every draw and
    // keeps drawing with fixed function.
    m_programs[key] = program;
    return program;
}

// Returns true when every pixel centre of every triangle falls on a texel centre. Linear filtering
// would then return that single texel, so ApplySampler can use nearest filtering with the same
// picture. A false answer only keeps the filters the application set, so each doubtful case
// returns false.
bool TGlDevice::DrawSamplesTexelCentres(TGfxPrimitiveType type, const uint8_t* vertices, uint32_t stride,
                                        uint32_t first, uint32_t vertexCount, const void* indices,
                                        TGfxFormat indexFormat, uint32_t indexCount) {
    const TGfxStateBlock& s = m_state;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN) return false;
    // Strips and fans have indexCount - 2 triangles, and that unsigned subtraction would wrap for
    // fewer than three.
    if (indexCount < 3) return false;
    // A shader may compute its own coordinates, and without a position or a coordinate set there
    // is nothing to compare.
    if (m_vertexShader || m_pixelShader || m_layout.texCoord < 0 || m_layout.position < 0) return false;
    if (s.StageState(0, D3DTSS_COLOROP) == D3DTOP_DISABLE || s.StageState(0, D3DTSS_TEXCOORDINDEX) != 0)
        return false;
    const auto linear = [](uint32_t filter) {
        return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC;
    };
    // With neither filter linear, the sampler already uses nearest filtering and the vertex work
    // would change nothing.
    if (!linear(s.SamplerState(0, D3DSAMP_MINFILTER)) && !linear(s.SamplerState(0, D3DSAMP_MAGFILTER)))
        return false;
    const TGlTextureCore* core = m_textures[0] ? GlTextureCore(m_textures[0].get()) : nullptr;
    // A chain of levels could be sampled between two of them, and samples of a multisampled target lie
    // off the pixel centres.
    if (core == nullptr || core->Name() == 0 || core->IsCube() || core->HasMipmaps()) return false;
    if (m_renderTarget == m_backBuffer && m_backBuffer->Multisampled()) return false;

    // Each vertex's texture coordinates in texels less its position in target pixels (whose centres
    // lie on whole coordinates). A triangle whose three vertices share the offsets maps pixel centres
    // onto texels by that shift; texel centres lie half a texel off whole coordinates.
    const auto texelsWide = static_cast<double>(core->LevelWidth(0));
    const auto texelsHigh = static_cast<double>(core->LevelHeight(0));
    TGfxMatrix transform;
    double viewX = 0, viewY = 0, halfWidth = 0, halfHeight = 0;
    if (!m_layout.pretransformed) {
        // The device multiplies row vectors, so the matrices apply from left to right: world, then
        // view, then projection.
        transform = s.World() * s.View() * s.Projection();
        // Affine only: w stays 1, no perspective.
        if (transform.m[0][3] != 0 || transform.m[1][3] != 0 || transform.m[2][3] != 0 ||
            transform.m[3][3] != 1)
            return false;
        viewX = s.viewport.X;
        viewY = s.viewport.Y;
        halfWidth = s.viewport.Width * 0.5;
        halfHeight = s.viewport.Height * 0.5;
    }
    // Three doubles per vertex: the offset in x, the offset in y and the rhw. The array is a
    // member, so its memory is reused from draw to draw. Entry 0 belongs to vertex first, not to
    // vertex 0.
    m_texelOffsets.resize(static_cast<size_t>(vertexCount) * 3);
    const uint8_t* vertex = vertices + static_cast<size_t>(first) * stride;
    for (uint32_t i = 0; i < vertexCount; ++i, vertex += stride) {
        float position[4];
        float uv[2];
        // A pretransformed position has a fourth float, its rhw. For other layouts a fourth float
        // would belong to the next attribute or lie past the vertex.
        std::memcpy(position, vertex + m_layout.position, sizeof(float) * (m_layout.pretransformed ? 4 : 3));
        std::memcpy(uv, vertex + m_layout.texCoord, sizeof(uv));
        double x = position[0], y = position[1], rhw = 1;
        if (m_layout.pretransformed) {
            rhw = position[3];
        } else {
            const TGfxMatrix& m = transform;
            const double clipX =
                position[0] * m.m[0][0] + position[1] * m.m[1][0] + position[2] * m.m[2][0] + m.m[3][0];
            const double clipY =
                position[0] * m.m[0][1] + position[1] * m.m[1][1] + position[2] * m.m[2][1] + m.m[3][1];
            // Clip -1 to 1 becomes the width of the viewport, so with X 0 and Width 640 a clipX of
            // 0 lands on 320. The y axis is turned over, since clip 1 is the top row.
            x = viewX + (clipX + 1) * halfWidth;
            y = viewY + (1 - clipY) * halfHeight;
        }
        double* offsets = &m_texelOffsets[static_cast<size_t>(i) * 3];
        // Take a texture 256 texels wide drawn from x -0.5 to 255.5 with u from 0 to 1: the
        // offsets are 0 + 0.5 and 256 - 255.5, both 0.5, which is centred. Drawn from 0 to 256
        // both are 0, so pixel centres fall between texels and filtering matters.
        offsets[0] = uv[0] * texelsWide - x;
        offsets[1] = uv[1] * texelsHigh - y;
        offsets[2] = rhw;
    }

    // Sampling error left to filtering: far below what an 8-bit weight can show.
    constexpr double kTolerance = 1.0 / 1024;
    // Taking the floor keeps the fraction between 0 and 1 for negative offsets too: -9.5 has a
    // floor of -10 and a fraction of 0.5, so it counts as centred.
    const auto centred = [&](double offset) {
        const double fraction = offset - std::floor(offset);
        return std::fabs(fraction - 0.5) <= kTolerance;
    };
    // Turns a place in the drawing order into that vertex's entry in the scratch array.
    // Subtracting first is needed because the array starts at the first vertex of the range.
    const auto vertexAt = [&](uint32_t position) -> const double* {
        const uint32_t index =
            indices != nullptr ? IndexAt(indices, indexFormat, position) : first + position;
        return &m_texelOffsets[static_cast<size_t>(index - first) * 3];
    };
    // Only the first vertex is tested for being centred; the other two must lie within the
    // tolerance of it, in both x and y.
    const auto aligned = [&](const double* a, const double* b, const double* c) {
        for (int k = 0; k < 2; ++k) {
            if (std::fabs(a[k] - b[k]) > kTolerance || std::fabs(a[k] - c[k]) > kTolerance || !centred(a[k]))
                return false;
        }
        // Pretransformed vertices of different depth weigh their coordinates by perspective.
        return a[2] == b[2] && a[2] == c[2];
    };
    // Six entries make two triangles in a list but four in a strip or a fan. Leftover entries of a
    // list are dropped by the division.
    const uint32_t triangles = type == D3DPT_TRIANGLELIST ? indexCount / 3 : indexCount - 2;
    for (uint32_t t = 0; t < triangles; ++t) {
        uint32_t p0 = 3 * t, p1 = 3 * t + 1, p2 = 3 * t + 2;
        // Odd triangles of a strip are not turned round, because the test does not depend on
        // winding.
        if (type == D3DPT_TRIANGLESTRIP) p0 = t, p1 = t + 1, p2 = t + 2;
        if (type == D3DPT_TRIANGLEFAN) p0 = 0, p1 = t + 1, p2 = t + 2;
        if (!aligned(vertexAt(p0), vertexAt(p1), vertexAt(p2))) return false;
    }
    return true;
}

// True when source-alpha blending would store exactly the source: with alpha 1 the result is
// source * 1 + target * 0. PrepareDraw then leaves blending off. A false answer costs only speed,
// so anything not proven to have alpha 1 returns false.
bool TGlDevice::DrawIsOpaque(const uint8_t* vertices, uint32_t stride, uint32_t first, uint32_t count) const {
    // Source-alpha blending, with the alpha channel blended alike or taken from the source.
    const TGfxStateBlock& s = m_state;
    if (s.RenderState(D3DRS_SRCBLEND) != D3DBLEND_SRCALPHA ||
        s.RenderState(D3DRS_DESTBLEND) != D3DBLEND_INVSRCALPHA ||
        s.RenderState(D3DRS_BLENDOP) != D3DBLENDOP_ADD) {
        return false;
    }
    // With separate factors, the alpha channel must be source * 1 + target * 0, which is again a
    // plain copy.
    if (s.RenderState(D3DRS_SEPARATEALPHABLENDENABLE) != 0 &&
        (s.RenderState(D3DRS_SRCBLENDALPHA) != D3DBLEND_ONE ||
         s.RenderState(D3DRS_DESTBLENDALPHA) != D3DBLEND_ZERO ||
         s.RenderState(D3DRS_BLENDOPALPHA) != D3DBLENDOP_ADD)) {
        return false;
    }
    // Fixed function, unlit, one stage, whose alpha is a product or choice of exact ones.
    if (m_layout.pretransformed ? false : s.RenderState(D3DRS_LIGHTING) != 0) return false;
    if (m_vertexShader || m_pixelShader) return false;
    // A second stage could change the alpha that stage 0 produced. A device limited to one stage
    // needs no look, as ApplyStages turns off the stages beyond the limit.
    if (m_caps.MaxTextureBlendStages > 1 && s.StageState(1, D3DTSS_COLOROP) != D3DTOP_DISABLE) return false;
    const uint32_t op = s.StageState(0, D3DTSS_ALPHAOP);
    // A disabled colour operation ends the stages before this one runs, so its alpha operation
    // would not be applied.
    if (s.StageState(0, D3DTSS_COLOROP) == D3DTOP_DISABLE) return false;
    if (op != D3DTOP_MODULATE && op != D3DTOP_SELECTARG1 && op != D3DTOP_SELECTARG2) return false;
    const TGlTextureCore* core = m_textures[0] ? GlTextureCore(m_textures[0].get()) : nullptr;
    bool vertexAlphaUsed = false;
    auto exactOne = [&](uint32_t arg) {
        // Modifiers are refused outright: the complement of an alpha of 1 would be 0.
        if ((arg & ~D3DTA_SELECTMASK) != 0) return false;
        switch (arg & D3DTA_SELECTMASK) {
            case D3DTA_TEXTURE:
                // A texture without alpha reads alpha 1; a stage without a texture passes the vertex
                // colour on.
                if (core != nullptr && core->Name() != 0) return core->Format() == D3DFMT_X8R8G8B8;
                // The answer is put off here: the argument counts as one for now, and the vertices
                // are scanned at the end.
                vertexAlphaUsed = true;
                return true;
            case D3DTA_DIFFUSE:
            case D3DTA_CURRENT:
                vertexAlphaUsed = true;
                return true;
            case D3DTA_TFACTOR:
                return (s.RenderState(D3DRS_TEXTUREFACTOR) >> 24) == 0xFF;
            default:
                return false;
        }
    };
    // An argument that the select operation does not read counts as one. The short circuit also
    // keeps exactOne from running for it, so an unread vertex colour does not set vertexAlphaUsed
    // and cause a needless scan.
    const bool one1 = op == D3DTOP_SELECTARG2 || exactOne(s.StageState(0, D3DTSS_ALPHAARG1));
    const bool one2 = op == D3DTOP_SELECTARG1 || exactOne(s.StageState(0, D3DTSS_ALPHAARG2));
    if (!one1 || !one2) return false;
    // Without a colour in the layout, ApplyArrays supplies constant white, whose alpha is 1.
    if (!vertexAlphaUsed || m_layout.diffuse < 0) return true;
    // The packed colour's alpha is its last byte in memory.
    const uint8_t* alpha = vertices + static_cast<size_t>(first) * stride + m_layout.diffuse + 3;
    // Alpha interpolated between vertices that all have 255 stays 1, so checking the corners is
    // enough. An indexed draw has its whole named range scanned, so even a vertex no index uses
    // can make the answer false.
    for (uint32_t i = 0; i < count; ++i, alpha += stride) {
        if (*alpha != 0xFF) return false;
    }
    return true;
}

// Sets all GL state for one draw but issues none. The target is bound first because its size, its
// depth buffer and its orientation decide the viewport, scissor and depth state after it.
HRESULT TGlDevice::PrepareDraw(const uint8_t* vertices, uint32_t stride, uint32_t first, uint32_t count) {
    if (!m_hasLayout || stride < m_layout.size) return D3DERR_INVALIDCALL;
    TGlTarget target;
    HRESULT hr = BindTarget(&target);
    if (Failed(hr)) return hr;
    TGlStateCache& cache = m_shared->cache;
    const uint32_t width = target.width, height = target.height;
    if (target.depth &&
        (m_state.RenderState(D3DRS_ZENABLE) != 0 || m_state.RenderState(D3DRS_ZWRITEENABLE) != 0)) {
        ClearPendingDepth(target);
    }

    // Pretransformed vertices skip the vertex stage, so they use fixed function even while shaders
    // are set. Looking the program up may link it and invalidate the cache, so it is done ahead of
    // the cached state calls.
    const GLuint program = m_layout.pretransformed ? 0 : CurrentProgram();
    if (m_layout.pretransformed) {
        // Pretransformed vertices are already in target pixels: no viewport applies to them.
        cache.Viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        cache.DepthRange(0.0f, 1.0f);
    } else {
        const TGfxViewport& vp = m_state.viewport;
        cache.Viewport(static_cast<GLint>(vp.X),
                       target.GlY(static_cast<int32_t>(vp.Y), static_cast<int32_t>(vp.Height)),
                       static_cast<GLsizei>(vp.Width), static_cast<GLsizei>(vp.Height));
        cache.DepthRange(vp.MinZ, vp.MaxZ);
    }

    const bool scissor = m_state.RenderState(D3DRS_SCISSORTESTENABLE) != 0;
    cache.Enable(TGlCap::ScissorTest, scissor);
    if (scissor) {
        const TGfxRect& r = m_state.scissor;
        // A rectangle reaching past the left or top edge is cut at 0: left -10 and right 50 give
        // left 0 and width 50. One that is empty or reversed gets a size of 0, which draws
        // nothing; GL would reject a negative size.
        const GLint left = r.left < 0 ? 0 : r.left, top = r.top < 0 ? 0 : r.top;
        const GLsizei w = r.right > left ? r.right - left : 0, h = r.bottom > top ? r.bottom - top : 0;
        cache.Scissor(left, target.GlY(top, h), w, h);
    }

    // Blending that cannot change a pixel costs a read of the target for every one: the opaque
    // background of a 2-D frame is drawn as a copy.
    const bool blend =
        m_state.RenderState(D3DRS_ALPHABLENDENABLE) != 0 && !DrawIsOpaque(vertices, stride, first, count);
    // The vertices are scanned only when the application has blending on. While blending is off,
    // the cached function and equation stay as they were, and the next blended draw sets them
    // again.
    cache.Enable(TGlCap::Blend, blend);
    if (blend) {
        const uint32_t src = m_state.RenderState(D3DRS_SRCBLEND), dst = m_state.RenderState(D3DRS_DESTBLEND);
        const bool separate = m_state.RenderState(D3DRS_SEPARATEALPHABLENDENABLE) != 0;
        // Without separate alpha blending, the alpha channel uses the colour factors and
        // operation.
        const uint32_t srcAlpha = separate ? m_state.RenderState(D3DRS_SRCBLENDALPHA) : src;
        const uint32_t dstAlpha = separate ? m_state.RenderState(D3DRS_DESTBLENDALPHA) : dst;
        const uint32_t op = m_state.RenderState(D3DRS_BLENDOP);
        const uint32_t opAlpha = separate ? m_state.RenderState(D3DRS_BLENDOPALPHA) : op;
        cache.BlendFunc(GlBlendFactor(src), GlBlendFactor(dst), GlBlendFactor(srcAlpha),
                        GlBlendFactor(dstAlpha));
        cache.BlendEquation(GlBlendOp(op), GlBlendOp(opAlpha));
    }
    cache.ColorMaskAll();

    const bool depthTest = target.depth && m_state.RenderState(D3DRS_ZENABLE) != 0;
    cache.Enable(TGlCap::DepthTest, depthTest);
    if (depthTest) cache.DepthFunc(GlCompare(m_state.RenderState(D3DRS_ZFUNC)));
    // GL writes no depth while its depth test is off, so the mask has an effect only together with
    // the test above.
    cache.DepthMask(target.depth && m_state.RenderState(D3DRS_ZWRITEENABLE) != 0);

    // With the picture upside down for GL (stored so, or turned by the clip origin), clockwise on the
    // device's screen is GL's front.
    const uint32_t cull = m_state.RenderState(D3DRS_CULLMODE);
    cache.Enable(TGlCap::CullFace, cull == D3DCULL_CW || cull == D3DCULL_CCW);
    if (cull == D3DCULL_CW) cache.CullFace(GL_FRONT);
    if (cull == D3DCULL_CCW) cache.CullFace(GL_BACK);

    const uint32_t fill = m_state.RenderState(D3DRS_FILLMODE);
    cache.PolygonMode(fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    cache.Enable(TGlCap::LineSmooth, m_state.RenderState(D3DRS_ANTIALIASEDLINEENABLE) != 0);
    cache.ShadeModel(m_state.RenderState(D3DRS_SHADEMODE) == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);

    if (program != 0) {
        // The uniform calls in ApplyProgram act on the program in use, so it has to be selected
        // first.
        cache.UseProgram(program);
        cache.Enable(TGlCap::Lighting, false);
        ApplyProgram(program);
        ApplyArrays(vertices, stride, true);
    } else {
        cache.UseProgram(0);
        ApplyFixedFunction(vertices, stride, width, height);
    }
    return D3D_OK;
}

// Sets up the fixed pipeline: lighting, both matrices, the texture stages and then the vertex
// pointers. Pretransformed vertices are not lit, and for them the model-view matrix is the
// identity and the projection alone places the pixels.
void TGlDevice::ApplyFixedFunction(const uint8_t* vertices, uint32_t stride, uint32_t width,
                                   uint32_t height) {
    TGlStateCache& cache = m_shared->cache;
    const bool lit = !m_layout.pretransformed && m_state.RenderState(D3DRS_LIGHTING) != 0;
    cache.Enable(TGlCap::Lighting, lit);
    if (lit) ApplyLighting();

    float projection[16];
    float modelView[16];
    if (m_layout.pretransformed) {
        // Target pixels to clip space, pixel centres on integers, depth 0..1 to -1..1.
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        // At a width of 640, x = 0 becomes 1/640 - 1, the centre of the leftmost pixel in clip
        // space. Row 0 goes to GL's bottom, the same turn that Fixup makes, so both kinds of
        // vertices land the same way up. A depth of 0.5 becomes 0.
        const float pixels[16] = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 2, 0, 1 / w - 1, 1 / h - 1, -1, 1};
        std::memcpy(projection, pixels, sizeof(projection));
        const TGfxMatrix identity = TGfxMatrix::Identity();
        std::memcpy(modelView, identity.m, sizeof(modelView));
    } else {
        float fix[16];
        Fixup(static_cast<float>(m_state.viewport.Width), static_cast<float>(m_state.viewport.Height), fix);
        // A row-vector matrix in memory is the column-major form of its transpose, which is what GL
        // applies to column vectors.
        Multiply(fix, &m_state.Projection().m[0][0], projection);
        const TGfxMatrix worldView = m_state.World() * m_state.View();
        std::memcpy(modelView, worldView.m, sizeof(modelView));
    }
    cache.LoadMatrix(GL_PROJECTION, projection);
    cache.LoadMatrix(GL_MODELVIEW, modelView);

    ApplyStages();
    ApplyArrays(vertices, stride, false);
}

// Rebuilds the whole lighting state from the device states: the global settings, the material and
// then every GL light slot, used or not.
void TGlDevice::ApplyLighting() {
    TGlStateCache& cache = m_shared->cache;
    // With specular off, the specular colours of the material and the lights are not copied, so
    // they keep the defaults of their parameter structs.
    const bool specular = m_state.RenderState(D3DRS_SPECULARENABLE) != 0;
    float ambient[4];
    Unpack(m_state.RenderState(D3DRS_AMBIENT), ambient);
    cache.LightModel(ambient, m_state.RenderState(D3DRS_LOCALVIEWER) != 0);
    cache.Enable(TGlCap::Normalize, m_state.RenderState(D3DRS_NORMALIZENORMALS) != 0);
    // Vertex colours take part in lighting only if the layout has them, colour vertices are
    // enabled and the diffuse source is the first vertex colour. Otherwise the material below
    // applies.
    cache.Enable(TGlCap::ColorMaterial,
                 m_layout.diffuse >= 0 && m_state.RenderState(D3DRS_COLORVERTEX) != 0 &&
                     m_state.RenderState(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_COLOR1);

    const TGfxMaterial& m = m_state.material;
    TGlMaterialParams material;
    CopyColor(m.Ambient, material.ambient);
    CopyColor(m.Diffuse, material.diffuse);
    if (specular) CopyColor(m.Specular, material.specular);
    CopyColor(m.Emissive, material.emission);
    // GL accepts a shininess from 0 to 128 and raises an error outside that range.
    material.shininess = m.Power < 0 ? 0 : (m.Power > 128 ? 128 : m.Power);
    cache.Material(material);

    const TGfxMatrix& view = m_state.View();
    int slot = 0;
    // Device light indices may have gaps, while GL slots are filled without any: if lights 3 and 7
    // are enabled they take slots 0 and 1. Disabled lights use no slot.
    for (const auto& [index, entry] : m_state.Lights()) {
        if (!entry.enabled) continue;
        if (slot == kGlLights) {
            WarnOnce("more than eight lights are enabled; the rest are ignored");
            break;
        }
        const TGfxLight& l = entry.light;
        TGlLightParams params;
        params.enabled = true;
        CopyColor(l.Ambient, params.ambient);
        CopyColor(l.Diffuse, params.diffuse);
        if (specular) CopyColor(l.Specular, params.specular);
        // Positions and directions go to GL in eye space; lights are given in world space.
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // The device gives the direction in which the light travels, whereas GL takes a
            // position with w = 0 as the direction towards the light, hence the negation. An
            // eye-space direction of (0, 0, 1) is passed as (0, 0, -1, 0).
            const TGfxVector d = TransformPoint(l.Direction, view, 0.0f);
            params.position[0] = -d.x;
            params.position[1] = -d.y;
            params.position[2] = -d.z;
            params.position[3] = 0.0f;
        } else {
            const TGfxVector p = TransformPoint(l.Position, view, 1.0f);
            params.position[0] = p.x;
            params.position[1] = p.y;
            params.position[2] = p.z;
            params.position[3] = 1.0f;
            params.attenuation[0] = l.Attenuation0;
            params.attenuation[1] = l.Attenuation1;
            params.attenuation[2] = l.Attenuation2;
            // The device's Phi is the full cone angle in radians, GL's cutoff half the cone in
            // degrees: a Phi of 1.5708 gives 45. The exponent is held to GL's range of 0 to 128.
            if (l.Type == D3DLIGHT_SPOT) {
                const TGfxVector d = TransformPoint(l.Direction, view, 0.0f);
                params.spotDirection[0] = d.x;
                params.spotDirection[1] = d.y;
                params.spotDirection[2] = d.z;
                // GL has one cone: its edge at the outer angle, the falloff as the exponent.
                params.spotCutoff = l.Phi * 0.5f * 180.0f / 3.14159265f;
                params.spotExponent = l.Falloff < 0 ? 0 : (l.Falloff > 128 ? 128 : l.Falloff);
            }
        }
        cache.Light(slot++, params);
    }
    // The slots left over are reset to default parameters, so a light from an earlier draw does
    // not stay behind when fewer are enabled now.
    for (; slot < kGlLights; ++slot) cache.Light(slot, TGlLightParams{});
}

// Works out GL filters and wrap modes for the texture of one stage. The caller must already have
// bound that texture on the unit, because the parameters go to whatever is bound there.
void TGlDevice::ApplySampler(uint32_t stage, TGlTextureCore& core) {
    // The texture is bound on the unit of its stage; the unit becomes active only when a parameter of
    // the texture object has to change.
    const uint32_t minFilter = m_state.SamplerState(stage, D3DSAMP_MINFILTER);
    const uint32_t magFilter = m_state.SamplerState(stage, D3DSAMP_MAGFILTER);
    const uint32_t mipFilter = m_state.SamplerState(stage, D3DSAMP_MIPFILTER);
    const bool linearMin = minFilter == D3DTEXF_LINEAR || minFilter == D3DTEXF_ANISOTROPIC;
    GLint min = linearMin ? GL_LINEAR : GL_NEAREST;
    // Mipmap filters are chosen only for a texture that has a chain; GL treats a texture without
    // its levels as incomplete under such a filter.
    if (core.HasMipmaps() && mipFilter == D3DTEXF_POINT)
        min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (core.HasMipmaps() && mipFilter == D3DTEXF_LINEAR)
        min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    GLint mag = magFilter == D3DTEXF_LINEAR || magFilter == D3DTEXF_ANISOTROPIC ? GL_LINEAR : GL_NEAREST;
    // Replaces whatever was chosen above. No mipmap filter is lost, because
    // DrawSamplesTexelCentres refuses textures that have a chain.
    if (stage == 0 && m_pointSampleStage0) min = mag = GL_NEAREST;
    const GLint wrapS = GlAddress(m_state.SamplerState(stage, D3DSAMP_ADDRESSU));
    const GLint wrapT = GlAddress(m_state.SamplerState(stage, D3DSAMP_ADDRESSV));
    // Filters and wrap modes belong to the texture object, so they are compared with what this
    // texture last received. Usually nothing differs, and the switch of the active unit is saved.
    if (!core.SamplerDiffers(min, mag, wrapS, wrapT)) return;
    m_shared->cache.ActiveTexture(static_cast<int>(stage));
    core.ApplySampler(min, mag, wrapS, wrapT);
}

// Goes through every stage, including those the draw will not read. Both callers run it before
// they bind their textures, so the bindings made for the draw come last.
void TGlDevice::ClearUnwrittenTextures() {
    for (const auto& texture : m_textures) {
        if (TGlTextureCore* core = texture ? GlTextureCore(texture.get()) : nullptr) core->EnsureAllCleared();
    }
}

// Turns the device's stages into one GL combiner per texture unit, with colour and alpha worked
// out separately.
void TGlDevice::ApplyStages() {
    ClearUnwrittenTextures();
    TGlStateCache& cache = m_shared->cache;
    float factor[4];
    Unpack(m_state.RenderState(D3DRS_TEXTUREFACTOR), factor);
    bool ended = false;
    for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
        const int unit = static_cast<int>(stage);
        const uint32_t colorOp = m_state.StageState(stage, D3DTSS_COLOROP);
        // The first disabled stage ends the chain, whatever the later ones hold: with modulate,
        // disable and add in stages 0 to 2, only stage 0 runs. The later units are still visited
        // so that a texture enabled by an earlier draw is turned off.
        if (ended || colorOp == D3DTOP_DISABLE || stage >= m_caps.MaxTextureBlendStages) {
            ended = true;
            cache.TextureTargets(unit, false, false);
            continue;
        }
        TGlTextureCore* core = m_textures[stage] ? GlTextureCore(m_textures[stage].get()) : nullptr;
        // A texture without a GL name is treated as no texture, so StageOperation sees hasTexture
        // as false.
        if (core != nullptr && core->Name() == 0) core = nullptr;
        const bool cube = core != nullptr && core->IsCube();
        if (core != nullptr) {
            cache.BindTexture(unit, core->Target(), core->Name());
            ApplySampler(stage, *core);
        } else {
            // The combiner of a unit only runs with a texture enabled; white stands in for none.
            cache.BindTexture(unit, GL_TEXTURE_2D, m_shared->whiteTexture);
        }
        // Exactly one of the two targets is enabled, since GL would prefer the cube map if both
        // were.
        cache.TextureTargets(unit, !cube, cube);

        TGlCombiner combiner;
        uint32_t alphaOp = m_state.StageState(stage, D3DTSS_ALPHAOP);
        if (!StageOperation(colorOp, m_state.StageState(stage, D3DTSS_COLORARG0),
                            m_state.StageState(stage, D3DTSS_COLORARG1),
                            m_state.StageState(stage, D3DTSS_COLORARG2), stage, false, core != nullptr,
                            &combiner.rgbMode, combiner.rgbSource, combiner.rgbOperand, &combiner.rgbScale)) {
            WarnOnce("texture-stage colour operation " + std::to_string(colorOp) +
                     " passes its input through");
            // D3DTOP_DISABLE is always accepted, so this second call fills in the fields the
            // refused operation left unset.
            StageOperation(D3DTOP_DISABLE, 0, 0, 0, stage, false, false, &combiner.rgbMode,
                           combiner.rgbSource, combiner.rgbOperand, &combiner.rgbScale);
        }
        // A disabled alpha operation does not end the chain as a disabled colour operation does;
        // it only passes the previous alpha on.
        if (!StageOperation(alphaOp, m_state.StageState(stage, D3DTSS_ALPHAARG0),
                            m_state.StageState(stage, D3DTSS_ALPHAARG1),
                            m_state.StageState(stage, D3DTSS_ALPHAARG2), stage, true, core != nullptr,
                            &combiner.alphaMode, combiner.alphaSource, combiner.alphaOperand,
                            &combiner.alphaScale)) {
            WarnOnce("texture-stage alpha operation " + std::to_string(alphaOp) +
                     " passes its input through");
            StageOperation(D3DTOP_DISABLE, 0, 0, 0, stage, true, false, &combiner.alphaMode,
                           combiner.alphaSource, combiner.alphaOperand, &combiner.alphaScale);
        }
        cache.Combiner(unit, combiner);
        // The device has a single texture factor but GL keeps a constant colour per unit, so every
        // active unit receives the same one.
        cache.EnvColor(unit, factor);
    }
}

// Binds the textures and sends the uniforms for a shader draw. The program must already be in use.
void TGlDevice::ApplyProgram(GLuint program) {
    TGlStateCache& cache = m_shared->cache;
    const TGlApi& gl = m_shared->gl;
    ClearUnwrittenTextures();
    // The programs read stages 0, 2 and 3; fixed-function enables do not matter while they run.
    for (uint32_t stage : {0u, 2u, 3u}) {
        const int unit = static_cast<int>(stage);
        TGlTextureCore* core = m_textures[stage] ? GlTextureCore(m_textures[stage].get()) : nullptr;
        if (core == nullptr || core->Name() == 0) continue;
        cache.BindTexture(unit, core->Target(), core->Name());
        ApplySampler(stage, *core);
    }
    float fix[16];
    Fixup(static_cast<float>(m_state.viewport.Width), static_cast<float>(m_state.viewport.Height), fix);
    // Uniform values are kept in the program object, so each draw sends them again in case another
    // program was used or the constants changed. The matrix is already column-major, so GL is not
    // asked to transpose it. GL ignores a uniform whose location is -1.
    gl.UniformMatrix4fv(gl.GetUniformLocation(program, "qn_Fix"), 1, GL_FALSE, fix);
    gl.Uniform4fv(gl.GetUniformLocation(program, "qn_VsConst"), kToonVertexConstants, m_vertexConstants[0]);
    gl.Uniform4fv(gl.GetUniformLocation(program, "qn_PsConst"), kToonPixelConstants, m_pixelConstants[0]);
}

// Points GL at the caller's vertices. The pointers are set for every draw and bypass the cache,
// because the memory behind them belongs to the caller. They count as addresses only while no GL
// array buffer is bound.
void TGlDevice::ApplyArrays(const uint8_t* vertices, uint32_t stride, bool programmable) {
    TGlStateCache& cache = m_shared->cache;
    const TGlApi& gl = m_shared->gl;
    const auto glStride = static_cast<GLsizei>(stride);
    cache.ClientArray(TGlArray::Vertex, true);
    gl.VertexPointer(3, GL_FLOAT, glStride, vertices + m_layout.position);
    // A negative offset in the layout marks an attribute the vertices do not have.
    if (m_layout.normal >= 0) {
        cache.ClientArray(TGlArray::Normal, true);
        gl.NormalPointer(GL_FLOAT, glStride, vertices + m_layout.normal);
    } else {
        cache.ClientArray(TGlArray::Normal, false);
        // A zero normal gives a zero product with every light direction, so such vertices get no
        // diffuse light, only ambient and emission. Without this they would be lit by whatever
        // normal was current before.
        cache.Normal(0.0f, 0.0f, 0.0f);
    }
    if (m_layout.diffuse >= 0) {
        cache.ClientArray(TGlArray::Color, true);
        // The packed colour's bytes in memory are blue, green, red, alpha.
        gl.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, glStride, vertices + m_layout.diffuse);
    } else {
        cache.ClientArray(TGlArray::Color, false);
        static const float kWhite[4] = {1, 1, 1, 1};
        // Set explicitly because GL leaves the current colour undefined after a draw that used a
        // colour array.
        cache.Color(kWhite);
    }
    // From the last unit down, so that the client unit ends on 0, where the next draw's pointer goes.
    for (int unit = kGlUnits - 1; unit >= 0; --unit) {
        // Vertices carry one coordinate set; a stage reads it when its coordinate index is 0.
        bool feed = m_layout.texCoord >= 0;
        if (programmable) {
            // The programs receive the coordinate set on unit 0 only; the other units they read
            // have no coordinates of their own.
            feed = feed && unit == 0;
        } else {
            feed = feed &&
                   m_state.StageState(static_cast<uint32_t>(unit), D3DTSS_COLOROP) != D3DTOP_DISABLE &&
                   m_state.StageState(static_cast<uint32_t>(unit), D3DTSS_TEXCOORDINDEX) == 0;
            // Follows the rule of ApplyStages that a disabled stage ends the chain, so a unit
            // after one gets no coordinates even if its own states ask for them.
            for (int before = 0; before < unit && feed; ++before) {
                if (m_state.StageState(static_cast<uint32_t>(before), D3DTSS_COLOROP) == D3DTOP_DISABLE)
                    feed = false;
            }
        }
        // Turning the array off on units that are not fed matters as much as turning it on: GL
        // would otherwise read through the pointer of an earlier draw, whose memory may be gone.
        cache.TexCoordArray(unit, feed);
        if (feed) {
            cache.ClientActiveTexture(unit);
            gl.TexCoordPointer(2, GL_FLOAT, glStride, vertices + m_layout.texCoord);
        }
    }
}

}  // namespace shim::gfx
