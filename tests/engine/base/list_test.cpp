// SPDX-License-Identifier: MIT
#include "engine/base/list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace QN50;

namespace {

// The elements in walking order: first to last, or last to first with the reverse iterators.
std::vector<int> Walk(const TKvList<int>& list, bool reverse = false) {
    std::vector<int> out;
    // Both branches give the same iterator type, so one loop serves both directions; Next on a
    // reverse iterator moves toward the first element. The end has to come from the same direction
    // as the start.
    auto it = reverse ? list.GetReverseIterator() : list.GetIterator();
    auto end = reverse ? list.GetReverseEndIterator() : list.GetEndIterator();
    for (; !it->Equals(*end); it->Next()) out.push_back(*it->Get());
    return out;
}

// Runs each TYPED_TEST once for the linked list and once for the vector list. Where the two are
// meant to differ, the tests take the expected answer from IsIndexed.
template <typename TList>
class KvListTest : public ::testing::Test {};

using ListTypes = ::testing::Types<TKvLinkList<int>, TKvVectorList<int>>;
TYPED_TEST_SUITE(KvListTest, ListTypes);

}  // namespace

TYPED_TEST(KvListTest, EmptyList) {
    TypeParam list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(list.GetIterator()->Equals(*list.GetEndIterator()));
    EXPECT_TRUE(list.GetReverseIterator()->Equals(*list.GetReverseEndIterator()));
    // Sorting succeeds on the linked list even when it is empty; the vector list refuses it
    // whatever it holds.
    EXPECT_EQ(list.Sort(), !list.IsIndexed());
    EXPECT_EQ(list.PopFront(), false);
    EXPECT_EQ(list.PopBack(), list.IsIndexed());  // only the vector list answers true on an empty list
    // The end position stands on no element, so there is nothing to erase.
    EXPECT_FALSE(list.Erase(*list.GetEndIterator()));
}

TYPED_TEST(KvListTest, WalkInsertEraseAppend) {
    TypeParam list;
    for (int v : {1, 2, 3}) EXPECT_TRUE(list.PushBack(v));
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Walk(list, true), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.GetFirst(), 1);
    EXPECT_EQ(list.GetLast(), 3);
    list.GetLast() = 4;

    EXPECT_TRUE(list.Insert(*list.GetEndIterator(), 5));      // appends
    EXPECT_TRUE(list.Insert(*list.GetIterator(), 0));         // prepends
    // Insert puts the value before the iterator in its own walking direction. For a reverse
    // iterator on the last element, 5, that means behind it in forward order, so 6 becomes the new
    // last element.
    EXPECT_TRUE(list.Insert(*list.GetReverseIterator(), 6));  // after the last element
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2, 4, 5, 6}));

    // Next gives the element it left; Prev steps back; Clone keeps the position.
    auto it = list.GetIterator();
    EXPECT_EQ(*it->Next(), 0);
    EXPECT_EQ(*it->Next(), 1);
    // The clone stands on 2 and stays there while the original steps back to 1, so the Erase below
    // removes 2.
    auto copy = it->Clone();
    EXPECT_TRUE(copy->Equals(*it));
    it->Prev();
    EXPECT_EQ(*it->Get(), 1);
    EXPECT_FALSE(copy->Equals(*it));
    EXPECT_TRUE(list.Erase(*copy));  // removes 2
    auto reverse = list.GetReverseIterator();
    // The reverse walk starts on 6; one step leads to 5, the element erased next.
    reverse->Next();
    EXPECT_TRUE(list.Erase(*reverse));  // removes 5
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 4, 6}));

    // An iterator of another list is refused.
    TypeParam other;
    other.PushBack(9);
    // Equals, Insert and Erase have to notice that the position belongs to another list, although
    // both lists have the same type.
    EXPECT_FALSE(list.Insert(*other.GetIterator(), 7));
    EXPECT_FALSE(list.Erase(*other.GetIterator()));
    EXPECT_FALSE(list.GetIterator()->Equals(*other.GetIterator()));

    TypeParam empty;
    EXPECT_TRUE(empty.Append(list));
    EXPECT_EQ(Walk(empty), Walk(list));
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 4, 6}));
    // The source grows while it is being copied, so the append must stop at the old end: four
    // elements become eight.
    EXPECT_TRUE(list.Append(list));  // appending a list to itself doubles it once
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 4, 6, 0, 1, 4, 6}));
    EXPECT_TRUE(list.Clear());
    EXPECT_TRUE(list.IsEmpty());
}

TEST(KvLinkList, FrontOperationsAndStableSort) {
    // Only the key takes part in the comparison, so the tags reveal in which order elements with
    // equal keys ended up.
    struct Item {
        int key;
        char tag;
        bool operator<(const Item& o) const { return key < o.key; }
    };
    TKvLinkList<Item> list;
    EXPECT_FALSE(list.IsIndexed());
    for (Item item : {Item{2, 'a'}, Item{1, 'b'}, Item{2, 'c'}, Item{1, 'd'}}) list.PushBack(item);
    EXPECT_TRUE(list.PushFront(Item{0, 'z'}));
    EXPECT_TRUE(list.Sort());
    std::vector<char> tags;
    for (auto it = list.GetIterator(), end = list.GetEndIterator(); !it->Equals(*end); it->Next()) {
        tags.push_back(it->Get()->tag);
    }
    // Key 0 comes first, then b and d with key 1, then a and c with key 2. Both pairs keep the
    // order in which they were pushed.
    EXPECT_EQ(tags, (std::vector<char>{'z', 'b', 'd', 'a', 'c'}));
    EXPECT_TRUE(list.PopFront());
    EXPECT_TRUE(list.PopBack());
    EXPECT_EQ(list.GetFirst().tag, 'b');
    // The two pops took z from the front and c from the back, which leaves b, d, a.
    EXPECT_EQ(list.GetLast().tag, 'a');
}

TEST(KvVectorList, RefusesFrontOperationsAndSort) {
    TKvVectorList<int> list;
    EXPECT_TRUE(list.IsIndexed());
    for (int v : {3, 1, 2}) list.PushBack(v);
    EXPECT_FALSE(list.PushFront(9));
    EXPECT_FALSE(list.PopFront());
    EXPECT_FALSE(list.Sort());
    // The refused calls must leave the contents and their order untouched.
    EXPECT_EQ(Walk(list), (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(list.PopBack());
    EXPECT_EQ(Walk(list), (std::vector<int>{3, 1}));
}

TEST(KvLinkList, HoldsSharedPointersWithoutOwningMore) {
    auto shared = std::make_shared<int>(5);
    {
        TKvLinkList<std::shared_ptr<int>> list;
        list.PushBack(shared);
        list.PushBack(shared);
        // One reference is held here and one by each of the two elements; the list adds no hidden
        // copy.
        EXPECT_EQ(shared.use_count(), 3);
        TKvList<std::shared_ptr<int>>& base = list;
        EXPECT_EQ(*base.GetFirst(), 5);
    }
    // Destroying the list released both of its references.
    EXPECT_EQ(shared.use_count(), 1);
}
