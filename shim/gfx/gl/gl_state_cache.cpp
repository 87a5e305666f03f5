// SPDX-License-Identifier: MIT
#include "shim/gfx/gl/gl_state_cache.h"

#include <cstring>

namespace shim::gfx {

namespace {

// Turns requests for GL state into the smallest set of GL calls by keeping a shadow copy of what
// was last sent. A setter tests its request against the shadow, returns early on a match, and
// otherwise records the new value, counts and calls through the TGlApi table. Values whose whole
// range is legal carry a separate known flag, while others use an impossible value such as -1 for
// unknown. Per-unit state lives in m_units, and its setters select the unit first, so they share
// the active-unit record. The shadow holds only while GL state changes go through here; otherwise
// one of the Invalidate or Forget methods has to run before the next setter.
constexpr GLenum kCapEnums[] = {GL_BLEND,    GL_DEPTH_TEST,     GL_CULL_FACE, GL_SCISSOR_TEST,
                                GL_LIGHTING, GL_COLOR_MATERIAL, GL_NORMALIZE, GL_LINE_SMOOTH};
// Indexed by the numeric value of TGlArray, as kCapEnums is by TGlCap, so the entries must stay in
// the order of the enumerators. Adding or moving an enumerator means changing the table with it.
constexpr GLenum kArrayEnums[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY};

// Compares bit patterns, not numeric values: 0.0 and -0.0 count as different and cost one
// redundant call, while a NaN matches an identical NaN and is not sent again.
bool Same4(const float* a, const float* b) {
    return std::memcmp(a, b, 4 * sizeof(float)) == 0;
}

}  // namespace

// Puts each group into a state that the next request cannot match, without calling GL itself. The
// count of issued calls is kept.
void TGlStateCache::Invalidate() {
    // The flags are three-valued: 1 on, 0 off, -1 unknown. Since -1 equals neither wanted value,
    // the first Enable after this reaches GL even when it asks for off.
    m_caps.fill(-1);
    std::memset(m_blend, 0, sizeof(m_blend));
    std::memset(m_blendEquation, 0, sizeof(m_blendEquation));
    m_depthMask = -1;
    m_depthFunc = 0;
    m_depthRange[0] = m_depthRange[1] = -1;
    m_cullFace = 0;
    m_clipOrigin = 0;
    m_polygonMode = 0;
    m_shadeModel = 0;
    // Spoiling width and height is enough, because the four numbers are compared as one block and
    // GL accepts no negative size. The stale x and y can stay.
    m_viewport[2] = m_viewport[3] = -1;
    m_scissor[2] = m_scissor[3] = -1;
    m_colorMaskAll = false;
    m_activeUnit = -1;
    m_clientUnit = -1;
    // A fresh TUnit clears the known flags and sets the enable states back to -1, so bindings,
    // combiner, constant colour and coordinate array are all sent again.
    for (TUnit& unit : m_units) unit = TUnit{};
    m_programKnown = false;
    m_fboKnown = false;
    m_arrays.fill(-1);
    m_colorKnown = false;
    m_normalKnown = false;
    m_matrixMode = 0;
    m_matrixKnown[0] = m_matrixKnown[1] = false;
    m_lightModelKnown = false;
    for (bool& known : m_lightKnown) known = false;
    m_materialKnown = false;
}

// Enable states, combiners and constant colours survive, as they belong to the unit and not to the
// texture bound there.
void TGlStateCache::InvalidateTextures() {
    for (TUnit& unit : m_units) unit.known2d = unit.knownCube = false;
}

// Checks all units and both targets, since one name may be bound in several places. Example: unit
// 1 holds texture 7, which is deleted, and GL then hands out 7 again. With known2d left true,
// BindTexture(1, GL_TEXTURE_2D, 7) would return early while GL has nothing bound there.
void TGlStateCache::ForgetTexture(GLuint name) {
    for (TUnit& unit : m_units) {
        if (unit.texture2d == name) unit.known2d = false;
        if (unit.cube == name) unit.knownCube = false;
    }
}

// A match on either binding drops the shared flag, so the next BindFramebuffer sends both the draw
// and the read binding.
void TGlStateCache::ForgetFramebuffer(GLuint name) {
    if (m_drawFbo == name || m_readFbo == name) m_fboKnown = false;
}

void TGlStateCache::Enable(TGlCap cap, bool on) {
    int8_t& held = m_caps[static_cast<size_t>(cap)];
    if (held == (on ? 1 : 0)) return;
    held = on ? 1 : 0;
    // While colour tracking was on, vertex colours overwrote the material's diffuse colour.
    if (cap == TGlCap::ColorMaterial && !on) m_materialKnown = false;
    Count();
    if (on) {
        m_gl.Enable(kCapEnums[static_cast<size_t>(cap)]);
    } else {
        m_gl.Disable(kCapEnums[static_cast<size_t>(cap)]);
    }
}

void TGlStateCache::BlendFunc(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha) {
    const GLenum wanted[4] = {srcRgb, dstRgb, srcAlpha, dstAlpha};
    if (std::memcmp(wanted, m_blend, sizeof(wanted)) == 0) return;
    std::memcpy(m_blend, wanted, sizeof(wanted));
    Count();
    m_gl.BlendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
}

void TGlStateCache::BlendEquation(GLenum rgb, GLenum alpha) {
    if (m_blendEquation[0] == rgb && m_blendEquation[1] == alpha) return;
    m_blendEquation[0] = rgb;
    m_blendEquation[1] = alpha;
    Count();
    m_gl.BlendEquationSeparate(rgb, alpha);
}

void TGlStateCache::DepthMask(bool on) {
    if (m_depthMask == (on ? 1 : 0)) return;
    m_depthMask = on ? 1 : 0;
    Count();
    m_gl.DepthMask(on ? GL_TRUE : GL_FALSE);
}

void TGlStateCache::DepthFunc(GLenum func) {
    if (m_depthFunc == func) return;
    m_depthFunc = func;
    Count();
    m_gl.DepthFunc(func);
}

void TGlStateCache::DepthRange(float nearZ, float farZ) {
    if (m_depthRange[0] == nearZ && m_depthRange[1] == farZ) return;
    m_depthRange[0] = nearZ;
    m_depthRange[1] = farZ;
    Count();
    m_gl.DepthRange(nearZ, farZ);
}

void TGlStateCache::CullFace(GLenum face) {
    if (m_cullFace == face) return;
    m_cullFace = face;
    Count();
    m_gl.CullFace(face);
}

void TGlStateCache::ClipOrigin(GLenum origin) {
    // Where the entry point is absent the request is dropped without being recorded, so
    // m_clipOrigin never claims an origin that GL did not receive.
    if (m_clipOrigin == origin || m_gl.ClipControl == nullptr) return;
    m_clipOrigin = origin;
    Count();
    m_gl.ClipControl(origin, GL_NEGATIVE_ONE_TO_ONE);
}

void TGlStateCache::PolygonMode(GLenum mode) {
    if (m_polygonMode == mode) return;
    m_polygonMode = mode;
    Count();
    m_gl.PolygonMode(GL_FRONT_AND_BACK, mode);
}

void TGlStateCache::ShadeModel(GLenum model) {
    if (m_shadeModel == model) return;
    m_shadeModel = model;
    Count();
    m_gl.ShadeModel(model);
}

void TGlStateCache::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    const GLint wanted[4] = {x, y, width, height};
    if (std::memcmp(wanted, m_viewport, sizeof(wanted)) == 0) return;
    std::memcpy(m_viewport, wanted, sizeof(wanted));
    Count();
    m_gl.Viewport(x, y, width, height);
}

void TGlStateCache::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    const GLint wanted[4] = {x, y, width, height};
    if (std::memcmp(wanted, m_scissor, sizeof(wanted)) == 0) return;
    std::memcpy(m_scissor, wanted, sizeof(wanted));
    Count();
    m_gl.Scissor(x, y, width, height);
}

void TGlStateCache::ColorMaskAll() {
    if (m_colorMaskAll) return;
    m_colorMaskAll = true;
    Count();
    m_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void TGlStateCache::ActiveTexture(int unit) {
    if (m_activeUnit == unit) return;
    m_activeUnit = unit;
    Count();
    m_gl.ActiveTexture(GL_TEXTURE0 + unit);
}

// The unit must lie in 0 to kGlUnits - 1, as it indexes m_units unchecked. Any target other than
// GL_TEXTURE_CUBE_MAP uses the 2D slot.
void TGlStateCache::BindTexture(int unit, GLenum target, GLuint name) {
    TUnit& u = m_units[unit];
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    GLuint& held = cube ? u.cube : u.texture2d;
    bool& known = cube ? u.knownCube : u.known2d;
    // This test comes before the unit is selected, so a redundant bind leaves the active unit
    // alone. If unit 0 is active and unit 2 already holds texture 5, binding 5 to unit 2 returns
    // with unit 0 still active. Code that goes on to edit the bound texture has to call
    // ActiveTexture itself.
    if (known && held == name) return;
    ActiveTexture(unit);
    held = name;
    known = true;
    Count();
    m_gl.BindTexture(target, name);
}

// GL keeps these enables per texture unit, so the unit is selected before either switch. Each
// target is compared on its own, and ActiveTexture does nothing the second time when both change.
void TGlStateCache::TextureTargets(int unit, bool texture2d, bool cube) {
    TUnit& u = m_units[unit];
    if (u.enabled2d != (texture2d ? 1 : 0)) {
        ActiveTexture(unit);
        u.enabled2d = texture2d ? 1 : 0;
        Count();
        if (texture2d) {
            m_gl.Enable(GL_TEXTURE_2D);
        } else {
            m_gl.Disable(GL_TEXTURE_2D);
        }
    }
    if (u.enabledCube != (cube ? 1 : 0)) {
        ActiveTexture(unit);
        u.enabledCube = cube ? 1 : 0;
        Count();
        if (cube) {
            m_gl.Enable(GL_TEXTURE_CUBE_MAP);
        } else {
            m_gl.Disable(GL_TEXTURE_CUBE_MAP);
        }
    }
}

void TGlStateCache::Combiner(int unit, const TGlCombiner& combiner) {
    TUnit& u = m_units[unit];
    if (u.combinerKnown && u.combiner == combiner) return;
    ActiveTexture(unit);
    // The old set-up is copied before it is overwritten, because the field-by-field comparison
    // below still needs it. If only rgbMode changes from GL_MODULATE to GL_REPLACE, a single
    // TexEnvi goes out.
    const TGlCombiner old = u.combiner;
    const bool known = u.combinerKnown;
    u.combiner = combiner;
    u.combinerKnown = true;
    auto set = [&](GLenum name, GLint value, GLint previous) {
        if (known && value == previous) return;
        Count();
        m_gl.TexEnvi(GL_TEXTURE_ENV, name, value);
    };
    // The environment mode is sent only when the unit's state is unknown. No other method here
    // changes it, so it stays GL_COMBINE until the next Invalidate.
    if (!known) {
        Count();
        m_gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    }
    set(GL_COMBINE_RGB, combiner.rgbMode, old.rgbMode);
    set(GL_COMBINE_ALPHA, combiner.alphaMode, old.alphaMode);
    // Relies on GL numbering the source and operand enums of the three arguments consecutively, so
    // adding i to the first gives the others.
    for (int i = 0; i < 3; ++i) {
        set(GL_SRC0_RGB + i, combiner.rgbSource[i], old.rgbSource[i]);
        set(GL_OPERAND0_RGB + i, combiner.rgbOperand[i], old.rgbOperand[i]);
        set(GL_SRC0_ALPHA + i, combiner.alphaSource[i], old.alphaSource[i]);
        set(GL_OPERAND0_ALPHA + i, combiner.alphaOperand[i], old.alphaOperand[i]);
    }
    set(GL_RGB_SCALE, combiner.rgbScale, old.rgbScale);
    set(GL_ALPHA_SCALE, combiner.alphaScale, old.alphaScale);
}

void TGlStateCache::EnvColor(int unit, const float color[4]) {
    TUnit& u = m_units[unit];
    if (u.envColorKnown && Same4(u.envColor, color)) return;
    ActiveTexture(unit);
    std::memcpy(u.envColor, color, sizeof(u.envColor));
    u.envColorKnown = true;
    Count();
    m_gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
}

void TGlStateCache::UseProgram(GLuint program) {
    // Zero is a legal request, meaning no program, so it cannot stand for unknown and a separate
    // flag is needed.
    if (m_programKnown && m_program == program) return;
    m_program = program;
    m_programKnown = true;
    Count();
    m_gl.UseProgram(program);
}

void TGlStateCache::BindFramebuffer(GLuint draw, GLuint read) {
    if (m_fboKnown && m_drawFbo == draw && m_readFbo == read) return;
    // The two bindings are sent separately. With 3 held for both, a request for draw 3 and read 0
    // issues only the read bind; when nothing is known, both go out.
    if (!m_fboKnown || m_drawFbo != draw) {
        Count();
        m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    }
    if (!m_fboKnown || m_readFbo != read) {
        Count();
        m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, read);
    }
    m_drawFbo = draw;
    m_readFbo = read;
    m_fboKnown = true;
}

void TGlStateCache::ClientArray(TGlArray array, bool on) {
    int8_t& held = m_arrays[static_cast<size_t>(array)];
    if (held == (on ? 1 : 0)) return;
    held = on ? 1 : 0;
    Count();
    if (on) {
        m_gl.EnableClientState(kArrayEnums[static_cast<size_t>(array)]);
    } else {
        m_gl.DisableClientState(kArrayEnums[static_cast<size_t>(array)]);
    }
}

// The client unit is a GL selector separate from the one ActiveTexture sets, so it has its own
// record and neither setter affects the other.
void TGlStateCache::ClientActiveTexture(int unit) {
    if (m_clientUnit == unit) return;
    m_clientUnit = unit;
    Count();
    m_gl.ClientActiveTexture(GL_TEXTURE0 + unit);
}

void TGlStateCache::TexCoordArray(int unit, bool on) {
    TUnit& u = m_units[unit];
    if (u.texCoordArray == (on ? 1 : 0)) return;
    // The coordinate array switch applies to the selected client unit, so selecting must come
    // first. A redundant request returns earlier and leaves the client unit as it was.
    ClientActiveTexture(unit);
    u.texCoordArray = on ? 1 : 0;
    Count();
    if (on) {
        m_gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        m_gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void TGlStateCache::Color(const float color[4]) {
    if (m_colorKnown && Same4(m_color, color)) return;
    std::memcpy(m_color, color, sizeof(m_color));
    m_colorKnown = true;
    Count();
    m_gl.Color4f(color[0], color[1], color[2], color[3]);
}

void TGlStateCache::Normal(float x, float y, float z) {
    if (m_normalKnown && m_normal[0] == x && m_normal[1] == y && m_normal[2] == z) return;
    m_normal[0] = x;
    m_normal[1] = y;
    m_normal[2] = z;
    m_normalKnown = true;
    Count();
    m_gl.Normal3f(x, y, z);
}

void TGlStateCache::LoadMatrix(GLenum mode, const float matrix[16]) {
    // Anything but GL_PROJECTION falls into slot 1, so only the two documented modes may be
    // passed; a third would share the model-view record.
    const int slot = mode == GL_PROJECTION ? 0 : 1;
    if (m_matrixKnown[slot] && std::memcmp(m_matrix[slot], matrix, sizeof(m_matrix[slot])) == 0) return;
    // The mode is switched only when a matrix is really sent. After a skipped load, GL's current
    // matrix mode may therefore still be the other one.
    if (m_matrixMode != mode) {
        m_matrixMode = mode;
        Count();
        m_gl.MatrixMode(mode);
    }
    std::memcpy(m_matrix[slot], matrix, sizeof(m_matrix[slot]));
    m_matrixKnown[slot] = true;
    Count();
    m_gl.LoadMatrixf(matrix);
}

void TGlStateCache::LightModel(const float ambient[4], bool localViewer) {
    if (m_lightModelKnown && Same4(m_lightAmbient, ambient) && m_localViewer == localViewer) return;
    std::memcpy(m_lightAmbient, ambient, sizeof(m_lightAmbient));
    m_localViewer = localViewer;
    m_lightModelKnown = true;
    Count();
    m_gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    m_gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, localViewer ? GL_TRUE : GL_FALSE);
}

void TGlStateCache::Light(int index, const TGlLightParams& light) {
    if (m_lightKnown[index] && m_lights[index] == light) return;
    m_lightKnown[index] = true;
    m_lights[index] = light;
    const GLenum id = GL_LIGHT0 + index;
    Count();
    // The enabled flag is part of the comparison, so a light that is switched on again always
    // differs from the held one and gets all its parameters. That makes it fine to send none of
    // them here.
    if (!light.enabled) {
        m_gl.Disable(id);
        return;
    }
    m_gl.Enable(id);
    // GL moves a light position by the model-view matrix in force; ours is in eye space already.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Must precede the position and spot direction, both of which GL transforms when they are set.
    // Going through LoadMatrix keeps the record true, so the next draw's own model-view matrix is
    // seen as a change and loaded again.
    LoadMatrix(GL_MODELVIEW, kIdentity);
    m_gl.Lightfv(id, GL_AMBIENT, light.ambient);
    m_gl.Lightfv(id, GL_DIFFUSE, light.diffuse);
    m_gl.Lightfv(id, GL_SPECULAR, light.specular);
    m_gl.Lightfv(id, GL_POSITION, light.position);
    m_gl.Lightfv(id, GL_SPOT_DIRECTION, light.spotDirection);
    m_gl.Lightf(id, GL_SPOT_EXPONENT, light.spotExponent);
    m_gl.Lightf(id, GL_SPOT_CUTOFF, light.spotCutoff);
    m_gl.Lightf(id, GL_CONSTANT_ATTENUATION, light.attenuation[0]);
    m_gl.Lightf(id, GL_LINEAR_ATTENUATION, light.attenuation[1]);
    m_gl.Lightf(id, GL_QUADRATIC_ATTENUATION, light.attenuation[2]);
}

// One differing field resends the whole material. Enable clears m_materialKnown when colour
// tracking goes off, so the next call here restores the diffuse colour even if the parameters are
// unchanged.
void TGlStateCache::Material(const TGlMaterialParams& material) {
    if (m_materialKnown && m_material == material) return;
    m_material = material;
    m_materialKnown = true;
    Count();
    m_gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material.ambient);
    m_gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material.diffuse);
    m_gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material.specular);
    m_gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, material.emission);
    m_gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, material.shininess);
}

}  // namespace shim::gfx
