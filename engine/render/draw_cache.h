// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/vertex_set.h"

namespace QN50 {

class TRendererImpl;

// Batches consecutive triangle lists of one vertex format into one vertex array (and one 16-bit index
// array for indexed lists) and hands each batch to the back end as a single draw. Triangle fans join
// the indexed batches as the triangles they stand for (so a run of sprite quads is one draw); streams
// of any other primitive type are copied and drawn at once. Texture coordinates are mapped, in the copy, into
// the window the bound texture occupies in its device texture, so atlas proxies of one page batch together.
//
// A batch is drawn with the back end's pending states at the moment it is flushed, so whoever changes a
// state that the batched vertices depend on flushes first (the renderer does: effect, texture, transform,
// clip, viewport, target, frame end). The buffers exist from the first InitCache on; until then every
// stream is dropped. Main thread only.
class TDrawCache {
public:
    // Most vertices a batch holds, which keeps every batched index within 16 bits.
    static constexpr int32_t kMaxVertices = 65535;
    static constexpr int32_t kMaxBufferBytes = 2 * 1024 * 1024;

    explicit TDrawCache(TRendererImpl* backEnd);
    virtual ~TDrawCache();
    TDrawCache(const TDrawCache&) = delete;
    TDrawCache& operator=(const TDrawCache&) = delete;

    // Sizes the vertex buffer to the device (its largest primitive count x 28 bytes, at most 2 MiB; a
    // buffer at least that large is kept) and makes the index buffer once.
    void InitCache();
    // Switches the batch format (flushing first) and recomputes the capacity.
    void SetVertexFormat(int32_t format);
    // A stream with more vertices than the capacity is dropped (logged once).
    void AddVertices(int32_t type, const TVertexSet& set);
    void AddIndexedVertices(int32_t type, const TVertexSet& set, const uint16_t* indices, int32_t indexCount);
    // Draws the waiting batch, if any.
    void Flush();

    bool IsPending() const { return m_pending; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetVertexSize() const { return m_vertexSize; }
    int32_t GetBufferBytes() const { return m_bufferBytes; }

private:
    // False (and logged once) for a stream the buffers cannot hold.
    bool Accepts(const TVertexSet& set);
    // Copies the stream's vertices to the start of the buffer for a draw of their own.
    TVertexSet CopyForImmediateDraw(const TVertexSet& set);
    // Appends the stream's vertices to the batch.
    void AppendVertices(const TVertexSet& set);
    // A fan of three or more vertices as indexed triangles.
    void AddFan(const TVertexSet& set);
    // Makes the batch indexed with room for the vertices and indices (flushing when it must) and
    // returns where the new indices go; the caller appends the vertices next.
    uint16_t* ReserveIndexed(int32_t vertexCount, int32_t indexCount);
    static void WriteFanIndices(uint16_t* to, int32_t vertexCount, uint16_t base);
    void RemapTexCoords(uint8_t* first, int32_t count);
    void UpdateCapacity();

    TRendererImpl* m_backEnd;
    std::unique_ptr<uint8_t[]> m_vertexBuffer;
    int32_t m_bufferBytes = 0;
    int32_t m_vertexSize = 0;
    int32_t m_capacity = 0;
    int32_t m_bytesUsed = 0;
    bool m_pending = false;
    int32_t m_vertexCount = 0;
    std::unique_ptr<uint16_t[]> m_indexBuffer;
    int32_t m_indexCapacity = 0;
    int32_t m_indexCount = 0;
    bool m_indexed = false;
    // The indices of consecutive quads, made once; the batch draws from them while it holds quads only.
    std::unique_ptr<uint16_t[]> m_quadIndices;
    bool m_quadsOnly = false;
    TVertexSet m_batch;
    bool m_dropLogged = false;
};

}  // namespace QN50
