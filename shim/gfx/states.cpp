// SPDX-License-Identifier: MIT
#include "shim/gfx/states.h"

namespace shim::gfx {

// Multiplies matrices, counts the vertices of a draw, and turns two descriptions of a vertex, a
// bit mask or an element list, into the same TGfxVertexLayout of byte offsets. Both layout
// functions build a local result and copy it out only on success, so a refused format leaves the
// caller's layout untouched. Identity sets just the diagonal, since a new matrix is all zeros.
TGfxMatrix TGfxMatrix::Identity() {
    TGfxMatrix result;
    for (int i = 0; i < 4; ++i) result.m[i][i] = 1.0f;
    return result;
}

// With row vectors, a * b applies a first and then b. The product is built in a separate matrix,
// so it can be assigned back to an operand.
TGfxMatrix operator*(const TGfxMatrix& a, const TGfxMatrix& b) {
    TGfxMatrix result;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[row][k] * b.m[k][col];
            result.m[row][col] = sum;
        }
    }
    return result;
}

uint32_t VertexCountFor(TGfxPrimitiveType type, uint32_t primitiveCount) {
    switch (type) {
        case D3DPT_POINTLIST:
            return primitiveCount;
        case D3DPT_LINELIST:
            return primitiveCount * 2;
        case D3DPT_LINESTRIP:
            // Neighbouring lines share a vertex: 4 lines read 5 vertices where a list reads 8.
            // Zero primitives must give 0, not 1.
            return primitiveCount == 0 ? 0 : primitiveCount + 1;
        case D3DPT_TRIANGLELIST:
            return primitiveCount * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitiveCount == 0 ? 0 : primitiveCount + 2;
    }
    return 0;
}

bool LayoutFromFvf(uint32_t fvf, TGfxVertexLayout* layout) {
    constexpr uint32_t kKnown = D3DFVF_XYZ | D3DFVF_XYZRHW | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // An unknown bit could stand for a field that shifts the offsets after it, so it is refused
    // rather than ignored.
    if ((fvf & ~kKnown) != 0) return false;
    const bool xyz = (fvf & D3DFVF_XYZ) != 0;
    const bool rhw = (fvf & D3DFVF_XYZRHW) != 0;
    // True when both position bits are set or neither is; exactly one is required.
    if (xyz == rhw) return false;
    TGfxVertexLayout result;
    uint32_t offset = 0;
    result.position = 0;
    result.pretransformed = rhw;
    // Fields are packed without gaps: XYZ, normal, diffuse and one texture set lie at 0, 12, 24
    // and 28, for a size of 36.
    offset += rhw ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) {
        if (rhw) return false;
        result.normal = static_cast<int32_t>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        result.diffuse = static_cast<int32_t>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_TEX1) {
        result.texCoord = static_cast<int32_t>(offset);
        offset += 8;
    }
    result.size = offset;
    *layout = result;
    return true;
}

bool LayoutFromDeclaration(const TGfxVertexElement* elements, TGfxVertexLayout* layout) {
    if (elements == nullptr) return false;
    TGfxVertexLayout result;
    uint32_t size = 0;
    // A declaration longer than this is not one the renderer makes; the bound keeps a list without its
    // end marker from running on.
    constexpr int kMaxElements = 16;
    int i = 0;
    for (; i < kMaxElements && elements[i].Stream != 0xFF; ++i) {
        const TGfxVertexElement& e = elements[i];
        if (e.Stream != 0) return false;
        uint32_t bytes = 0;
        switch (e.Type) {
            case D3DDECLTYPE_FLOAT1:
                bytes = 4;
                break;
            case D3DDECLTYPE_FLOAT2:
                bytes = 8;
                break;
            case D3DDECLTYPE_FLOAT3:
                bytes = 12;
                break;
            case D3DDECLTYPE_FLOAT4:
                bytes = 16;
                break;
            case D3DDECLTYPE_D3DCOLOR:
                bytes = 4;
                break;
            default:
                return false;
        }
        const auto offset = static_cast<int32_t>(e.Offset);
        switch (e.Usage) {
            case D3DDECLUSAGE_POSITION:
                if (e.UsageIndex != 0 || e.Type != D3DDECLTYPE_FLOAT3) return false;
                result.position = offset;
                break;
            case D3DDECLUSAGE_POSITIONT:
                if (e.UsageIndex != 0 || e.Type != D3DDECLTYPE_FLOAT4) return false;
                result.position = offset;
                result.pretransformed = true;
                break;
            case D3DDECLUSAGE_NORMAL:
                if (e.UsageIndex != 0 || e.Type != D3DDECLTYPE_FLOAT3) return false;
                result.normal = offset;
                break;
            case D3DDECLUSAGE_COLOR:
                if (e.UsageIndex != 0 || e.Type != D3DDECLTYPE_D3DCOLOR) return false;
                result.diffuse = offset;
                break;
            case D3DDECLUSAGE_TEXCOORD:
                if (e.UsageIndex != 0 || e.Type != D3DDECLTYPE_FLOAT2) return false;
                result.texCoord = offset;
                break;
            default:
                return false;
        }
        // Takes the furthest end rather than a sum, so elements may come in any order and leave
        // gaps: 12 bytes at 0 and 8 at 16 give 24.
        if (e.Offset + bytes > size) size = e.Offset + bytes;
    }
    // The end marker must be among the first 16 entries, which leaves room for 15 fields; a
    // position never given is still -1 here.
    if (i == kMaxElements || result.position < 0) return false;
    result.size = size;
    *layout = result;
    return true;
}

}  // namespace shim::gfx
