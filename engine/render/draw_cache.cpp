// SPDX-License-Identifier: MIT
#include "engine/render/draw_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/texture.h"

namespace QN50 {

namespace {

constexpr int32_t kTriangleList = 4;
constexpr int32_t kTriangleFan = 6;
// Vertices and indices of a quad: a four-vertex fan drawn as two triangles of an indexed list.
constexpr int32_t kQuadVertices = 4;
constexpr int32_t kQuadIndices = 6;
// Bytes the largest vertex format takes, which sizes the buffer.
constexpr int64_t kLargestVertexBytes = 28;
// A format no stream has: the first stream always switches format.
constexpr int32_t kNoFormat = 4;

// Byte offset of the texture coordinate within a vertex of the format.
int32_t TexCoordOffset(int32_t format) {
    switch (format) {
        case TVertexSet::kNormal:
            return 24;
        case TVertexSet::kScreen:
            return 20;
        default:
            return 16;
    }
}

const TNormalVertex kPlaceholderVertex{};

}  // namespace

TDrawCache::TDrawCache(TRendererImpl* backEnd) : m_backEnd(backEnd) {
    m_batch.InitNormalVertices(&kPlaceholderVertex, 1);
    m_batch.SetFormat(kNoFormat);
}

TDrawCache::~TDrawCache() = default;

void TDrawCache::InitCache() {
    const int64_t bytes =
        std::min<int64_t>(int64_t{m_backEnd->GetMaxPrimitiveCount()} * kLargestVertexBytes, kMaxBufferBytes);
    if (bytes > m_bufferBytes) {
        // Nothing batched survives a new buffer; callers re-size between frames.
        // Not cleared: only the part a batch writes is ever read, and untouched pages cost no memory.
        m_vertexBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bytes));
        m_bufferBytes = static_cast<int32_t>(bytes);
        m_bytesUsed = 0;
        m_vertexCount = 0;
        m_indexCount = 0;
        m_pending = false;
        m_batch = TVertexSet(m_batch, m_vertexBuffer.get());
        // A format chosen while there was no buffer gets its capacity now, not only at the next switch.
        UpdateCapacity();
    }
    if (!m_indexBuffer) {
        m_indexBuffer = std::make_unique<uint16_t[]>(kMaxVertices);
        m_indexCapacity = kMaxVertices;
        m_indexCount = 0;
        // The indices of a batch of quads never change: made once, drawn from for every such batch.
        m_quadIndices = std::make_unique<uint16_t[]>(kMaxVertices);
        for (int32_t quad = 0; quad < kMaxVertices / kQuadIndices; ++quad) {
            WriteFanIndices(m_quadIndices.get() + quad * kQuadIndices, kQuadVertices,
                            static_cast<uint16_t>(quad * kQuadVertices));
        }
    }
}

void TDrawCache::WriteFanIndices(uint16_t* to, int32_t vertexCount, uint16_t base) {
    // Triangle i of a fan is (i + 1, i + 2, 0): the same winding as (0, i + 1, i + 2), and its first
    // vertex is the one whose colour a flat-shaded fan gives the triangle.
    for (int32_t i = 0; i + 2 < vertexCount; ++i) {
        *to++ = static_cast<uint16_t>(base + i + 1);
        *to++ = static_cast<uint16_t>(base + i + 2);
        *to++ = base;
    }
}

void TDrawCache::UpdateCapacity() {
    const int32_t format = m_batch.GetFormat();
    if (format < TVertexSet::kNormal || format > TVertexSet::kScreen) return;
    m_vertexSize = VertexSize(format);
    m_capacity = std::min(m_bufferBytes / m_vertexSize, kMaxVertices);
}

void TDrawCache::SetVertexFormat(int32_t format) {
    if (format == m_batch.GetFormat()) return;
    Flush();
    m_batch.SetFormat(format);
    UpdateCapacity();
}

void TDrawCache::Flush() {
    if (m_pending) {
        m_pending = false;
        m_batch.SetCount(m_vertexCount);
        if (m_indexed) {
            m_backEnd->DrawIndexedVertices(kTriangleList, m_batch,
                                           m_quadsOnly ? m_quadIndices.get() : m_indexBuffer.get(),
                                           m_indexCount);
            m_indexCount = 0;
        } else {
            m_backEnd->DrawVertices(kTriangleList, m_batch);
        }
    }
    m_bytesUsed = 0;
    m_vertexCount = 0;
}

bool TDrawCache::Accepts(const TVertexSet& set) {
    const int32_t format = set.GetFormat();
    if (format < TVertexSet::kNormal || format > TVertexSet::kScreen || set.GetVertices() == nullptr ||
        set.GetCount() <= 0) {
        return false;
    }
    if (set.GetCount() <= m_capacity) return true;
    // Larger streams must be split by whoever makes them; the drop is reported once, so that a pool that
    // outgrew the cache shows in the log without flooding it.
    if (m_capacity > 0 && !m_dropLogged) {
        m_dropLogged = true;
        Log(FormatString("TDrawCache: a stream of %d vertices exceeds the cache's %d and is not drawn",
                         set.GetCount(), m_capacity));
    }
    return false;
}

TVertexSet TDrawCache::CopyForImmediateDraw(const TVertexSet& set) {
    Flush();
    std::memcpy(m_vertexBuffer.get(), set.GetVertices(), static_cast<size_t>(set.GetCount()) * m_vertexSize);
    RemapTexCoords(m_vertexBuffer.get(), set.GetCount());
    return TVertexSet(set, m_vertexBuffer.get());
}

void TDrawCache::AppendVertices(const TVertexSet& set) {
    uint8_t* at = m_vertexBuffer.get() + m_bytesUsed;
    std::memcpy(at, set.GetVertices(), static_cast<size_t>(set.GetCount()) * m_vertexSize);
    RemapTexCoords(at, set.GetCount());
    m_bytesUsed += set.GetCount() * m_vertexSize;
    m_vertexCount += set.GetCount();
    m_pending = true;
}

void TDrawCache::AddVertices(int32_t type, const TVertexSet& set) {
    SetVertexFormat(set.GetFormat());
    if (!Accepts(set)) return;
    if (type == kTriangleFan && set.GetCount() >= 3) {
        // Fans (the quads of sprites and textures) join an indexed batch of triangles: the same
        // triangles in the same order, one draw for a run of them.
        AddFan(set);
        return;
    }
    if (type != kTriangleList) {
        m_backEnd->DrawVertices(type, CopyForImmediateDraw(set));
        return;
    }
    if (m_indexed) {
        Flush();
        m_indexed = false;
    }
    if (m_vertexCount + set.GetCount() > m_capacity) Flush();
    AppendVertices(set);
}

void TDrawCache::AddIndexedVertices(int32_t type, const TVertexSet& set, const uint16_t* indices,
                                    int32_t indexCount) {
    SetVertexFormat(set.GetFormat());
    if (!Accepts(set) || indices == nullptr || indexCount <= 0) return;
    if (type != kTriangleList || indexCount > m_indexCapacity) {
        m_backEnd->DrawIndexedVertices(type, CopyForImmediateDraw(set), indices, indexCount);
        return;
    }
    uint16_t* to = ReserveIndexed(set.GetCount(), indexCount);
    // Indices of the new stream count from the vertices already batched.
    const auto base = static_cast<uint16_t>(m_vertexCount);
    for (int32_t i = 0; i < indexCount; ++i) to[i] = static_cast<uint16_t>(indices[i] + base);
    AppendVertices(set);
}

void TDrawCache::AddFan(const TVertexSet& set) {
    const int32_t count = set.GetCount();
    const int32_t indexCount = (count - 2) * 3;
    if (!m_indexed) {
        Flush();
        m_indexed = true;
    }
    if (m_vertexCount + count > m_capacity || m_indexCount + indexCount > m_indexCapacity) Flush();
    // A batch that starts with a quad draws from the quad indices until something else joins it.
    if (m_vertexCount == 0) m_quadsOnly = count == kQuadVertices;
    if (m_quadsOnly && count == kQuadVertices) {
        m_indexCount += indexCount;
    } else {
        WriteFanIndices(ReserveIndexed(count, indexCount), count, static_cast<uint16_t>(m_vertexCount));
    }
    AppendVertices(set);
}

uint16_t* TDrawCache::ReserveIndexed(int32_t vertexCount, int32_t indexCount) {
    if (!m_indexed) {
        Flush();
        m_indexed = true;
    }
    if (m_vertexCount + vertexCount > m_capacity || m_indexCount + indexCount > m_indexCapacity) Flush();
    if (m_quadsOnly) {
        // Something other than a quad joins the batch: its quads' indices become its own.
        std::memcpy(m_indexBuffer.get(), m_quadIndices.get(), static_cast<size_t>(m_indexCount) * 2);
        m_quadsOnly = false;
    }
    uint16_t* to = m_indexBuffer.get() + m_indexCount;
    m_indexCount += indexCount;
    return to;
}

void TDrawCache::RemapTexCoords(uint8_t* first, int32_t count) {
    const TTexturePtr& texture = m_backEnd->GetTexture();
    TTexCoordRect window;
    bool rotated = false;
    if (!texture || !texture->GetSourceRect(&window, &rotated)) return;
    const int32_t offset = TexCoordOffset(m_batch.GetFormat());
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* at = first + static_cast<size_t>(i) * m_vertexSize + offset;
        float uv[2];
        std::memcpy(uv, at, sizeof(uv));
        uv[0] = uv[0] * window.width + window.left;
        uv[1] = uv[1] * window.height + window.top;
        std::memcpy(at, uv, sizeof(uv));
    }
}

}  // namespace QN50
