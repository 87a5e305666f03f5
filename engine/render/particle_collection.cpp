// SPDX-License-Identifier: MIT
#include "engine/render/particle_collection.h"

namespace QN50 {

// Hands out and takes back fixed-length float records by relinking record numbers, without moving
// the records themselves. SetCapacity chains every record into the free list; Add moves the front
// free record to the live list and Free moves it back. Both lists share m_next, so a record's link
// belongs to whichever list currently holds it, while m_previous matters only for live records.
// The iterator follows m_next from m_liveHead until -1, so a walk that frees records must step
// past a record before freeing it.
float* TParticleList::TIterator::operator*() const {
    return m_collection->Record(m_index);
}

TParticleList::TIterator& TParticleList::TIterator::operator++() {
    m_index = m_collection->m_next[static_cast<size_t>(m_index)];
    return *this;
}

TParticleList::TIterator TParticleList::begin() const {
    return TIterator(m_collection, m_collection->m_liveHead);
}

int32_t TParticleList::GetCount() const {
    return m_collection->GetCount();
}

TParticleCollection::TParticleCollection() = default;

TParticleCollection::~TParticleCollection() {
    Clear();
}

bool TParticleCollection::SetCapacity(int32_t count, int32_t floatsPerParticle, float* storage) {
    // Clearing before the check is what leaves the collection empty when the arguments are
    // refused.
    Clear();
    if (count < 0 || floatsPerParticle < 0) return false;
    const size_t floats = static_cast<size_t>(count) * static_cast<size_t>(floatsPerParticle);
    if (storage) {
        m_pool = storage;
        m_external = true;
    } else {
        m_ownPool.assign(floats, 0.0f);
        m_pool = m_ownPool.data();
    }
    m_capacity = count;
    m_stride = floatsPerParticle * 4;
    m_next.assign(static_cast<size_t>(count), -1);
    m_previous.assign(static_cast<size_t>(count), -1);
    // With count 3 the links become 2 -> 1 -> 0 -> -1, so Add hands out record 2 first.
    for (int32_t i = 0; i < count; ++i) {
        m_next[static_cast<size_t>(i)] = m_freeHead;
        m_freeHead = i;
    }
    return true;
}

void TParticleCollection::Clear() {
    m_ownPool.clear();
    m_ownPool.shrink_to_fit();
    m_pool = nullptr;
    m_capacity = 0;
    m_stride = 0;
    m_external = false;
    m_next.clear();
    m_previous.clear();
    m_liveHead = -1;
    m_freeHead = -1;
    m_liveCount = 0;
}

float* TParticleCollection::Add() {
    const int32_t index = m_freeHead;
    if (index < 0) return nullptr;
    const size_t i = static_cast<size_t>(index);
    // The free link must be read before the next line reuses m_next[i] for the live list.
    m_freeHead = m_next[i];
    m_next[i] = m_liveHead;
    m_previous[i] = -1;
    if (m_liveHead >= 0) m_previous[static_cast<size_t>(m_liveHead)] = index;
    m_liveHead = index;
    ++m_liveCount;
    return Record(index);
}

void TParticleCollection::Free(const TParticleList::TIterator& where) {
    const int32_t index = where.GetIndex();
    // This turns away the end iterator, whose index is -1. An index in range must belong to a
    // living particle, since its links are read as live-list links.
    if (index < 0 || index >= m_capacity) return;
    const size_t i = static_cast<size_t>(index);
    const int32_t next = m_next[i];
    const int32_t previous = m_previous[i];
    // Without a previous record this one was the newest, so the list head moves instead of a
    // neighbour's link.
    if (previous >= 0) {
        m_next[static_cast<size_t>(previous)] = next;
    } else {
        m_liveHead = next;
    }
    if (next >= 0) m_previous[static_cast<size_t>(next)] = previous;
    m_next[i] = m_freeHead;
    m_previous[i] = -1;
    m_freeHead = index;
    --m_liveCount;
}

}  // namespace QN50
