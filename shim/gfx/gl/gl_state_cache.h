// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "shim/gl/gl_api.h"

namespace shim::gfx {

// One texture unit's combiner set-up (GL_COMBINE environment).
struct TGlCombiner {
    GLint rgbMode = GL_MODULATE, alphaMode = GL_MODULATE;
    GLint rgbSource[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
    GLint rgbOperand[3] = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA};
    GLint alphaSource[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
    GLint alphaOperand[3] = {GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA};
    GLint rgbScale = 1, alphaScale = 1;
    bool operator==(const TGlCombiner&) const = default;
};

// A fixed-function light as GL holds it, position and direction already in eye space.
struct TGlLightParams {
    bool enabled = false;
    float ambient[4] = {}, diffuse[4] = {}, specular[4] = {};
    float position[4] = {};
    float spotDirection[3] = {};
    float spotExponent = 0, spotCutoff = 180;
    float attenuation[3] = {1, 0, 0};
    bool operator==(const TGlLightParams&) const = default;
};

struct TGlMaterialParams {
    float ambient[4] = {}, diffuse[4] = {}, specular[4] = {}, emission[4] = {};
    float shininess = 0;
    bool operator==(const TGlMaterialParams&) const = default;
};

enum class TGlCap : uint8_t {
    Blend,
    DepthTest,
    CullFace,
    ScissorTest,
    Lighting,
    ColorMaterial,
    Normalize,
    LineSmooth,
    Count
};
enum class TGlArray : uint8_t { Vertex, Normal, Color, Count };

constexpr int kGlUnits = 8;
constexpr int kGlLights = 8;

// The GL state of one context as last set through it. Every setter compares with what is held and calls
// GL only on a change, so repeated draws with the same device states send nothing. Invalidate forgets
// everything (a new context, or state changed behind the cache's back).
class TGlStateCache {
public:
    explicit TGlStateCache(const TGlApi& gl) : m_gl(gl) { Invalidate(); }

    void Invalidate();
    // Texture bindings only: another context changed textures this one may have bound.
    void InvalidateTextures();
    // Objects just deleted: GL unbound them, and their names may come back for new objects.
    void ForgetTexture(GLuint name);
    void ForgetFramebuffer(GLuint name);

    void Enable(TGlCap cap, bool on);
    void BlendFunc(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha);
    void BlendEquation(GLenum rgb, GLenum alpha);
    void DepthMask(bool on);
    void DepthFunc(GLenum func);
    void DepthRange(float nearZ, float farZ);
    void CullFace(GLenum face);
    // GL_LOWER_LEFT or GL_UPPER_LEFT (where the context can change it), depth -1..1 either way.
    void ClipOrigin(GLenum origin);
    void PolygonMode(GLenum mode);
    void ShadeModel(GLenum model);
    void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    void ColorMaskAll();

    void ActiveTexture(int unit);
    int ActiveUnit() const { return m_activeUnit; }
    void BindTexture(int unit, GLenum target, GLuint name);
    // Which targets fixed-function texturing uses on the unit (at most one of them on).
    void TextureTargets(int unit, bool texture2d, bool cube);
    void Combiner(int unit, const TGlCombiner& combiner);
    void EnvColor(int unit, const float color[4]);

    void UseProgram(GLuint program);
    void BindFramebuffer(GLuint draw, GLuint read);
    GLuint DrawFramebuffer() const { return m_drawFbo; }

    void ClientArray(TGlArray array, bool on);
    void TexCoordArray(int unit, bool on);
    // The unit that texture-coordinate pointers go to.
    void ClientActiveTexture(int unit);
    void Color(const float color[4]);
    void Normal(float x, float y, float z);

    // mode GL_PROJECTION or GL_MODELVIEW; column-major.
    void LoadMatrix(GLenum mode, const float matrix[16]);
    void LightModel(const float ambient[4], bool localViewer);
    // Sends the light with the model-view matrix set to identity: the position is already in eye space.
    void Light(int index, const TGlLightParams& light);
    void Material(const TGlMaterialParams& material);

    // GL calls made through the cache since creation.
    uint64_t IssuedCalls() const { return m_issued; }

private:
    void Count() { ++m_issued; }

    const TGlApi& m_gl;
    uint64_t m_issued = 0;
    std::array<int8_t, static_cast<size_t>(TGlCap::Count)> m_caps{};
    GLenum m_blend[4] = {};
    GLenum m_blendEquation[2] = {};
    int8_t m_depthMask = -1;
    GLenum m_depthFunc = 0;
    float m_depthRange[2] = {-1, -1};
    GLenum m_cullFace = 0;
    GLenum m_clipOrigin = 0;
    GLenum m_polygonMode = 0;
    GLenum m_shadeModel = 0;
    GLint m_viewport[4] = {};
    GLint m_scissor[4] = {};
    bool m_colorMaskAll = false;
    int m_activeUnit = -1;
    int m_clientUnit = -1;
    struct TUnit {
        GLuint texture2d = 0, cube = 0;
        bool known2d = false, knownCube = false;
        int8_t enabled2d = -1, enabledCube = -1;
        bool combinerKnown = false;
        TGlCombiner combiner;
        bool envColorKnown = false;
        float envColor[4] = {};
        int8_t texCoordArray = -1;
    };
    TUnit m_units[kGlUnits];
    GLuint m_program = 0;
    bool m_programKnown = false;
    GLuint m_drawFbo = 0, m_readFbo = 0;
    bool m_fboKnown = false;
    std::array<int8_t, static_cast<size_t>(TGlArray::Count)> m_arrays{};
    bool m_colorKnown = false;
    float m_color[4] = {};
    bool m_normalKnown = false;
    float m_normal[3] = {};
    GLenum m_matrixMode = 0;
    bool m_matrixKnown[2] = {};
    float m_matrix[2][16] = {};
    bool m_lightModelKnown = false;
    float m_lightAmbient[4] = {};
    bool m_localViewer = false;
    bool m_lightKnown[kGlLights] = {};
    TGlLightParams m_lights[kGlLights];
    bool m_materialKnown = false;
    TGlMaterialParams m_material;
};

}  // namespace shim::gfx
