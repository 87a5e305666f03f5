// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace shim::gfx {

// Device render states and their values. Numbers are the ones the renderer back end sends; the device
// keeps a value for every number 0..255 and acts on the ones listed here.
enum TGfxRenderStateType : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_ANTIALIASEDLINEENABLE = 176,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
constexpr uint32_t kRenderStateCount = 256;

enum TGfxBlend : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};

enum TGfxBlendOp : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

enum TGfxCull : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum TGfxFillMode : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum TGfxShadeMode : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum TGfxZBufferType : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum TGfxMaterialColorSource : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

enum TGfxCmpFunc : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// Texture-stage states: how stage i combines its texture with the colour of the stages before it.
enum TGfxTextureStageStateType : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};
constexpr uint32_t kTextureStageStateCount = 33;
constexpr uint32_t kMaxTextureStages = 8;

enum TGfxTextureOp : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_LERP = 26,
};

// Texture-stage arguments (low bits select, high bits modify).
constexpr uint32_t D3DTA_SELECTMASK = 0x0000000F;
constexpr uint32_t D3DTA_DIFFUSE = 0x00000000;
constexpr uint32_t D3DTA_CURRENT = 0x00000001;
constexpr uint32_t D3DTA_TEXTURE = 0x00000002;
constexpr uint32_t D3DTA_TFACTOR = 0x00000003;
constexpr uint32_t D3DTA_COMPLEMENT = 0x00000010;
constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x00000020;

enum TGfxSamplerStateType : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MAXANISOTROPY = 10,
};
constexpr uint32_t kSamplerStateCount = 14;
constexpr uint32_t kMaxSamplers = 8;

enum TGfxTextureAddress : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};

enum TGfxTextureFilter : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

enum TGfxTransformStateType : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};

enum TGfxPrimitiveType : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Vertices a draw of `primitiveCount` primitives of `type` reads (0 for an unknown type).
uint32_t VertexCountFor(TGfxPrimitiveType type, uint32_t primitiveCount);

constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// A packed colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using TGfxColor = uint32_t;
constexpr TGfxColor MakeColor(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

struct TGfxColorValue {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const TGfxColorValue&) const = default;
};

struct TGfxVector {
    float x = 0, y = 0, z = 0;
    bool operator==(const TGfxVector&) const = default;
};

// Row-major 4 x 4 matrix for row vectors: v' = v x M, the translation in the fourth row.
struct TGfxMatrix {
    float m[4][4] = {};
    static TGfxMatrix Identity();
    bool operator==(const TGfxMatrix&) const = default;
};
TGfxMatrix operator*(const TGfxMatrix& a, const TGfxMatrix& b);

// Pixel rectangle, right and bottom exclusive.
struct TGfxRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TGfxRect&) const = default;
};

// Viewport in pixels of the current render target (origin top left) and its depth range.
struct TGfxViewport {
    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0.0f, MaxZ = 1.0f;
    bool operator==(const TGfxViewport&) const = default;
};

enum TGfxLightType : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

// Positions and directions are in world space.
struct TGfxLight {
    TGfxLightType Type = D3DLIGHT_DIRECTIONAL;
    TGfxColorValue Diffuse{1, 1, 1, 0};
    TGfxColorValue Specular;
    TGfxColorValue Ambient;
    TGfxVector Position;
    TGfxVector Direction{0, 0, 1};
    float Range = 0;
    float Falloff = 0;
    float Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0;
    float Theta = 0, Phi = 0;
    bool operator==(const TGfxLight&) const = default;
};
constexpr uint32_t kMaxActiveLights = 8;

struct TGfxMaterial {
    TGfxColorValue Diffuse, Ambient, Specular, Emissive;
    float Power = 0;
    bool operator==(const TGfxMaterial&) const = default;
};

// Flexible vertex formats: the bits describe the fields of a vertex in memory order.
constexpr uint32_t D3DFVF_XYZ = 0x002;
constexpr uint32_t D3DFVF_XYZRHW = 0x004;
constexpr uint32_t D3DFVF_NORMAL = 0x010;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_TEX1 = 0x100;

// Vertex declarations: one element per field; a list ends with an element whose stream is 0xFF.
enum TGfxDeclType : uint8_t {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UNUSED = 17,
};
enum TGfxDeclUsage : uint8_t {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
};
struct TGfxVertexElement {
    uint16_t Stream = 0;
    uint16_t Offset = 0;
    uint8_t Type = 0;
    uint8_t Method = 0;
    uint8_t Usage = 0;
    uint8_t UsageIndex = 0;
};
constexpr TGfxVertexElement kDeclEnd{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// Where the fields of one vertex lie, in bytes; -1 when absent. Built from an FVF or a declaration.
struct TGfxVertexLayout {
    int32_t position = -1;  // 3 floats (4 when pretransformed)
    bool pretransformed = false;
    int32_t normal = -1;    // 3 floats
    int32_t diffuse = -1;   // packed colour
    int32_t texCoord = -1;  // 2 floats, set 0
    uint32_t size = 0;      // bytes of a whole vertex
};

// False for combinations the devices do not draw (no position, several texture sets, other fields).
bool LayoutFromFvf(uint32_t fvf, TGfxVertexLayout* layout);
bool LayoutFromDeclaration(const TGfxVertexElement* elements, TGfxVertexLayout* layout);

// The built-in shader programs a device offers; the per-pixel toon lighting pair of the renderer.
enum class TGfxShaderProgram : uint32_t { ToonVertex = 1, ToonPixel = 2 };

}  // namespace shim::gfx
