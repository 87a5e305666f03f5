// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QN50 {

class TParticleCollection;

// The records of the living particles, newest first, as a forward range of record pointers. Walking it
// allocates nothing; it stays valid until the collection changes.
class TParticleList {
public:
    class TIterator {
    public:
        TIterator(const TParticleCollection* collection, int32_t index)
            : m_collection(collection), m_index(index) {}
        float* operator*() const;
        TIterator& operator++();
        bool operator==(const TIterator& other) const { return m_index == other.m_index; }
        bool operator!=(const TIterator& other) const { return m_index != other.m_index; }
        // The record's number in the pool.
        int32_t GetIndex() const { return m_index; }

    private:
        const TParticleCollection* m_collection;
        int32_t m_index;
    };

    explicit TParticleList(const TParticleCollection* collection) : m_collection(collection) {}
    TIterator begin() const;
    TIterator end() const { return TIterator(m_collection, -1); }
    int32_t GetCount() const;

private:
    const TParticleCollection* m_collection;
};

// A fixed pool of equal-length float records split between the living particles and the free records.
// Every record is in exactly one of the two lists. Making and removing a particle moves a record between
// the lists and never allocates: the links are arrays sized with the pool. The live list is doubly linked
// (any particle may die during a step), newest first; the free list hands out its front first. Main
// thread only.
class TParticleCollection {
public:
    TParticleCollection();
    virtual ~TParticleCollection();
    TParticleCollection(const TParticleCollection&) = delete;
    TParticleCollection& operator=(const TParticleCollection&) = delete;

    // Drops every particle and takes a pool of count records of floatsPerParticle floats: the given storage
    // (which stays the caller's and must hold count x floatsPerParticle floats) or, for null, a block of its
    // own. The records go to the free list in pool order, each to the front, so the last record is handed
    // out first. False (and an empty collection) for a negative count or size.
    bool SetCapacity(int32_t count, int32_t floatsPerParticle, float* storage);
    // Frees an owned pool and returns to the empty state (no pool, capacity 0).
    void Clear();

    // Takes the front of the free list and puts it at the front of the live list; null when no record is
    // free. The record keeps whatever it held.
    float* Add();
    // Gives a living particle's record back to the front of the free list.
    void Free(const TParticleList::TIterator& where);

    int32_t GetCount() const { return m_liveCount; }
    int32_t GetCapacity() const { return m_capacity; }
    // Bytes per record.
    int32_t GetStride() const { return m_stride; }
    int32_t GetFloatsPerParticle() const { return m_stride / 4; }
    TParticleList GetLiveList() const { return TParticleList(this); }
    bool HasFree() const { return m_freeHead >= 0; }

private:
    friend class TParticleList;

    float* Record(int32_t index) const { return m_pool + static_cast<size_t>(index) * (m_stride / 4); }

    float* m_pool = nullptr;
    int32_t m_capacity = 0;
    int32_t m_stride = 0;
    bool m_external = false;
    std::vector<float> m_ownPool;
    // Links by record number, -1 ending a list.
    std::vector<int32_t> m_next;
    std::vector<int32_t> m_previous;
    int32_t m_liveHead = -1;
    int32_t m_freeHead = -1;
    int32_t m_liveCount = 0;
};

}  // namespace QN50
