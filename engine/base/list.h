// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <vector>

namespace QN50 {

// The engine's abstract sequence: code walks and changes a list through virtual operations and iterator
// objects without knowing how it is stored. TKvLinkList stores the elements in a doubly linked list;
// TKvVectorList stores them contiguously and refuses what a contiguous store does badly (push front,
// pop front, sort). Elements are stored by value: a list of pointers does not own what they point to.
//
// Iterators are heap objects made by the list and owned by the caller. A reverse iterator stores the
// position after the element it designates (the standard reverse-iterator rule), so the reverse
// iterator of a list designates its last element and the reverse end lies before the first. An
// iterator whose element was erased, or one stepped past either end, must not be used again. An
// iterator obtained from a const list must not be used to change the element.
//
// Walking a list:
//
//   auto it = list.GetIterator();
//   auto end = list.GetEndIterator();
//   for (; !it->Equals(*end); it->Next()) Use(*it->Get());
template <typename T>
class TKvList {
public:
    class TIteratorData {
    public:
        virtual std::unique_ptr<TIteratorData> Clone() const = 0;
        virtual ~TIteratorData() = default;
        // The designated element.
        virtual const T* Get() const = 0;
        virtual T* Get() = 0;
        // One step in the iterator's direction (a reverse iterator moves towards the first element);
        // returns the element it left.
        virtual T* Next() = 0;
        // One step back against the iterator's direction.
        virtual void Prev() = 0;
        // True when both walk the same list and stand at the same position.
        virtual bool Equals(const TIteratorData& other) const = 0;
    };
    using TIterator = std::unique_ptr<TIteratorData>;

    virtual ~TKvList() = default;

    // The first and the last element; the list must not be empty (check IsEmpty first).
    T& GetFirst() { return *GetIterator()->Get(); }
    const T& GetFirst() const { return *GetIterator()->Get(); }
    T& GetLast() {
        TIterator it = GetEndIterator();
        it->Prev();
        return *it->Get();
    }
    const T& GetLast() const {
        TIterator it = GetEndIterator();
        it->Prev();
        return *it->Get();
    }

    virtual TIterator GetIterator() const = 0;
    virtual TIterator GetIterator() = 0;
    virtual TIterator GetEndIterator() const = 0;
    virtual TIterator GetEndIterator() = 0;
    virtual TIterator GetReverseIterator() const = 0;
    virtual TIterator GetReverseIterator() = 0;
    virtual TIterator GetReverseEndIterator() const = 0;
    virtual TIterator GetReverseEndIterator() = 0;

    // Inserts a copy of the value before the iterator's stored position (for a reverse iterator: after
    // the element it designates). False when the iterator does not belong to this list.
    virtual bool Insert(const TIteratorData& where, const T& value) = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool PushBack(const T& value) = 0;
    virtual bool PushFront(const T& value) = 0;
    // Removes the last (first) element; false when there is none or when the store refuses.
    virtual bool PopBack() = 0;
    virtual bool PopFront() = 0;
    // Removes the designated element; false when the iterator does not belong to this list or stands at
    // an end.
    virtual bool Erase(const TIteratorData& where) = 0;
    virtual bool Clear() = 0;
    // Stable sort by the element type's operator<.
    virtual bool Sort() = 0;

    // Pushes back every element of the other list in order; stops with false when a push fails.
    bool Append(const TKvList& other) {
        // Bounded by the count taken now, so that a list may be appended to itself.
        size_t remaining = other.GetCount();
        TIterator it = other.GetIterator();
        TIterator end = other.GetEndIterator();
        for (; remaining > 0 && !it->Equals(*end); --remaining, it->Next()) {
            if (!PushBack(*it->Get())) return false;
        }
        return true;
    }

    virtual size_t GetCount() const = 0;
    // True when the elements are stored contiguously.
    virtual bool IsIndexed() const = 0;
};

// ---- linked list ----

template <typename T>
class TKvLinkListIter : public TKvList<T>::TIteratorData {
public:
    using TBase = typename TKvList<T>::TIteratorData;
    using TPosition = typename std::list<T>::iterator;

    TKvLinkListIter(std::list<T>* list, TPosition position) : m_list(list), m_position(position) {}

    std::unique_ptr<TBase> Clone() const override { return std::make_unique<TKvLinkListIter>(*this); }
    const T* Get() const override { return &*m_position; }
    T* Get() override { return &*m_position; }
    T* Next() override { return &*m_position++; }
    void Prev() override { --m_position; }
    bool Equals(const TBase& other) const override {
        auto* o = dynamic_cast<const TKvLinkListIter*>(&other);
        return o && o->m_list == m_list && o->m_position == m_position;
    }

    const std::list<T>* List() const { return m_list; }
    TPosition Position() const { return m_position; }

private:
    std::list<T>* m_list;
    TPosition m_position;
};

template <typename T>
class TKvLinkListReverseIter : public TKvList<T>::TIteratorData {
public:
    using TBase = typename TKvList<T>::TIteratorData;
    using TPosition = typename std::list<T>::iterator;

    // base: the position after the designated element.
    TKvLinkListReverseIter(std::list<T>* list, TPosition base) : m_list(list), m_base(base) {}

    std::unique_ptr<TBase> Clone() const override { return std::make_unique<TKvLinkListReverseIter>(*this); }
    const T* Get() const override { return &*std::prev(m_base); }
    T* Get() override { return &*std::prev(m_base); }
    T* Next() override { return &*--m_base; }
    void Prev() override { ++m_base; }
    bool Equals(const TBase& other) const override {
        auto* o = dynamic_cast<const TKvLinkListReverseIter*>(&other);
        return o && o->m_list == m_list && o->m_base == m_base;
    }

    const std::list<T>* List() const { return m_list; }
    TPosition Base() const { return m_base; }

private:
    std::list<T>* m_list;
    TPosition m_base;
};

template <typename T>
class TKvLinkList : public TKvList<T> {
public:
    using TIterator = typename TKvList<T>::TIterator;
    using TIteratorData = typename TKvList<T>::TIteratorData;

    TIterator GetIterator() const override { return Forward(Self().begin()); }
    TIterator GetIterator() override { return Forward(m_items.begin()); }
    TIterator GetEndIterator() const override { return Forward(Self().end()); }
    TIterator GetEndIterator() override { return Forward(m_items.end()); }
    TIterator GetReverseIterator() const override { return Reverse(Self().end()); }
    TIterator GetReverseIterator() override { return Reverse(m_items.end()); }
    TIterator GetReverseEndIterator() const override { return Reverse(Self().begin()); }
    TIterator GetReverseEndIterator() override { return Reverse(m_items.begin()); }

    bool Insert(const TIteratorData& where, const T& value) override {
        typename std::list<T>::iterator position;
        if (!Locate(where, &position, nullptr)) return false;
        m_items.insert(position, value);
        return true;
    }
    bool IsEmpty() const override { return m_items.empty(); }
    bool PushBack(const T& value) override {
        m_items.push_back(value);
        return true;
    }
    bool PushFront(const T& value) override {
        m_items.push_front(value);
        return true;
    }
    bool PopBack() override {
        if (m_items.empty()) return false;
        m_items.pop_back();
        return true;
    }
    bool PopFront() override {
        if (m_items.empty()) return false;
        m_items.pop_front();
        return true;
    }
    bool Erase(const TIteratorData& where) override {
        typename std::list<T>::iterator element;
        if (!Locate(where, nullptr, &element) || element == m_items.end()) return false;
        m_items.erase(element);
        return true;
    }
    bool Clear() override {
        m_items.clear();
        return true;
    }
    bool Sort() override {
        m_items.sort();  // merge sort, stable
        return true;
    }
    size_t GetCount() const override { return m_items.size(); }
    bool IsIndexed() const override { return false; }

private:
    // Iterators of a const list walk the same nodes; they must only be read through.
    std::list<T>& Self() const { return const_cast<std::list<T>&>(m_items); }
    TIterator Forward(typename std::list<T>::iterator p) const {
        return std::make_unique<TKvLinkListIter<T>>(&Self(), p);
    }
    TIterator Reverse(typename std::list<T>::iterator p) const {
        return std::make_unique<TKvLinkListReverseIter<T>>(&Self(), p);
    }

    // The stored position (insertion point) and the designated element of an iterator of this list.
    bool Locate(const TIteratorData& where, typename std::list<T>::iterator* position,
                typename std::list<T>::iterator* element) const {
        if (auto* f = dynamic_cast<const TKvLinkListIter<T>*>(&where); f && f->List() == &m_items) {
            if (position) *position = f->Position();
            if (element) *element = f->Position();
            return true;
        }
        if (auto* r = dynamic_cast<const TKvLinkListReverseIter<T>*>(&where); r && r->List() == &m_items) {
            if (position) *position = r->Base();
            if (element) *element = r->Base() == Self().begin() ? Self().end() : std::prev(r->Base());
            return true;
        }
        return false;
    }

    std::list<T> m_items;
};

// ---- vector list ----

template <typename T>
class TKvVectorListIter : public TKvList<T>::TIteratorData {
public:
    using TBase = typename TKvList<T>::TIteratorData;

    TKvVectorListIter(std::vector<T>* items, size_t position) : m_items(items), m_position(position) {}

    std::unique_ptr<TBase> Clone() const override { return std::make_unique<TKvVectorListIter>(*this); }
    const T* Get() const override { return &(*m_items)[m_position]; }
    T* Get() override { return &(*m_items)[m_position]; }
    T* Next() override { return &(*m_items)[m_position++]; }
    void Prev() override { --m_position; }
    bool Equals(const TBase& other) const override {
        auto* o = dynamic_cast<const TKvVectorListIter*>(&other);
        return o && o->m_items == m_items && o->m_position == m_position;
    }

    const std::vector<T>* Items() const { return m_items; }
    size_t Position() const { return m_position; }

private:
    std::vector<T>* m_items;
    size_t m_position;
};

template <typename T>
class TKvVectorListReverseIter : public TKvList<T>::TIteratorData {
public:
    using TBase = typename TKvList<T>::TIteratorData;

    // base: the index after the designated element.
    TKvVectorListReverseIter(std::vector<T>* items, size_t base) : m_items(items), m_base(base) {}

    std::unique_ptr<TBase> Clone() const override {
        return std::make_unique<TKvVectorListReverseIter>(*this);
    }
    const T* Get() const override { return &(*m_items)[m_base - 1]; }
    T* Get() override { return &(*m_items)[m_base - 1]; }
    T* Next() override { return &(*m_items)[--m_base]; }
    void Prev() override { ++m_base; }
    bool Equals(const TBase& other) const override {
        auto* o = dynamic_cast<const TKvVectorListReverseIter*>(&other);
        return o && o->m_items == m_items && o->m_base == m_base;
    }

    const std::vector<T>* Items() const { return m_items; }
    size_t Base() const { return m_base; }

private:
    std::vector<T>* m_items;
    size_t m_base;
};

template <typename T>
class TKvVectorList : public TKvList<T> {
public:
    using TIterator = typename TKvList<T>::TIterator;
    using TIteratorData = typename TKvList<T>::TIteratorData;

    TIterator GetIterator() const override { return Forward(0); }
    TIterator GetIterator() override { return Forward(0); }
    TIterator GetEndIterator() const override { return Forward(m_items.size()); }
    TIterator GetEndIterator() override { return Forward(m_items.size()); }
    TIterator GetReverseIterator() const override { return Reverse(m_items.size()); }
    TIterator GetReverseIterator() override { return Reverse(m_items.size()); }
    TIterator GetReverseEndIterator() const override { return Reverse(0); }
    TIterator GetReverseEndIterator() override { return Reverse(0); }

    bool Insert(const TIteratorData& where, const T& value) override {
        size_t position = 0;
        if (!Locate(where, &position, nullptr) || position > m_items.size()) return false;
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(position), value);
        return true;
    }
    bool IsEmpty() const override { return m_items.empty(); }
    bool PushBack(const T& value) override {
        m_items.push_back(value);
        return true;
    }
    bool PushFront(const T&) override { return false; }
    bool PopBack() override {
        if (!m_items.empty()) m_items.pop_back();
        return true;
    }
    bool PopFront() override { return false; }
    bool Erase(const TIteratorData& where) override {
        size_t element = 0;
        if (!Locate(where, nullptr, &element) || element >= m_items.size()) return false;
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(element));
        return true;
    }
    bool Clear() override {
        m_items.clear();
        return true;
    }
    bool Sort() override { return false; }
    size_t GetCount() const override { return m_items.size(); }
    bool IsIndexed() const override { return true; }

    // The element at an index below GetCount().
    T& At(size_t index) { return m_items[index]; }
    const T& At(size_t index) const { return m_items[index]; }

private:
    std::vector<T>* Self() const { return const_cast<std::vector<T>*>(&m_items); }
    TIterator Forward(size_t p) const { return std::make_unique<TKvVectorListIter<T>>(Self(), p); }
    TIterator Reverse(size_t p) const { return std::make_unique<TKvVectorListReverseIter<T>>(Self(), p); }

    bool Locate(const TIteratorData& where, size_t* position, size_t* element) const {
        if (auto* f = dynamic_cast<const TKvVectorListIter<T>*>(&where); f && f->Items() == &m_items) {
            if (position) *position = f->Position();
            if (element) *element = f->Position();
            return true;
        }
        if (auto* r = dynamic_cast<const TKvVectorListReverseIter<T>*>(&where); r && r->Items() == &m_items) {
            if (position) *position = r->Base();
            if (element) *element = r->Base() == 0 ? m_items.size() : r->Base() - 1;
            return true;
        }
        return false;
    }

    std::vector<T> m_items;
};

}  // namespace QN50
