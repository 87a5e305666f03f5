// SPDX-License-Identifier: MIT
#include "engine/render/rect_packer.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace QN50 {

namespace {

// Packs rectangles by cutting a page into a binary tree of free areas. PackAtlasRects sorts the
// items and hands them from largest to smallest to Insert, which walks down to a free leaf and
// cuts it until one piece matches the item exactly. CollectPlaced then reads the placed items back
// from the tree, which lives only for one call; the results stay in the items.
struct TNode {
    TRect rect;
    std::unique_ptr<TNode> first, second;  // both or neither
    TImageInfo* item = nullptr;            // not owned; a node holding an item has no children
};

bool Insert(TNode& node, TImageInfo& item) {
    const int32_t nw = node.rect.Width(), nh = node.rect.Height();
    const int32_t iw = item.rect.Width(), ih = item.rect.Height();
    const int32_t longer = std::max(iw, ih), shorter = std::min(iw, ih);

    // Only the longer side is tested here, which skips whole subtrees early; a shorter side that
    // does not fit is caught by the tests on d below.
    if (static_cast<uint32_t>(longer) > static_cast<uint32_t>(nw) &&
        static_cast<uint32_t>(longer) > static_cast<uint32_t>(nh))
        return false;
    if (node.first) return Insert(*node.first, item) || Insert(*node.second, item);
    if (node.item) return false;
    if (iw == nw && ih == nh) {
        item.rect = node.rect;
        node.item = &item;
        return true;
    }
    // A square item has already matched above, so it is never marked as turned.
    if (iw == nh && ih == nw) {
        item.rect = node.rect;
        item.rotated = true;
        node.item = &item;
        return true;
    }

    bool cutWidth;
    int32_t d;
    // Once a side equals the longer side, the next cut takes the shorter one and its first piece
    // is an exact match. A 100 x 60 item on a free 256 x 256 page cuts a 100 x 256 column, then
    // 100 x 60 from its top; the rest starts at 101 across and 61 down.
    if (nw == longer) {
        cutWidth = false;
        d = shorter;
    } else if (nh == longer) {
        cutWidth = true;
        d = shorter;
    } else {
        d = longer;
        // A side barely longer than the item is cut along it, so the spare strip stays narrow.
        if (nw > longer && nw * 6 / 10 < longer) {
            cutWidth = true;
        } else if (nh > longer && nh * 6 / 10 < longer) {
            cutWidth = false;
        } else {
            cutWidth = nw >= nh;
        }
    }
    const TRect& r = node.rect;
    if (cutWidth) {
        if (d > nw) return false;
        node.first =
            std::make_unique<TNode>(TNode{TRect(r.left, r.top, r.left + d, r.bottom), {}, {}, nullptr});
        node.second =
            std::make_unique<TNode>(TNode{TRect(r.left + d + 1, r.top, r.right, r.bottom), {}, {}, nullptr});
    } else {
        if (d > nh) return false;
        node.first =
            std::make_unique<TNode>(TNode{TRect(r.left, r.top, r.right, r.top + d), {}, {}, nullptr});
        node.second =
            std::make_unique<TNode>(TNode{TRect(r.left, r.top + d + 1, r.right, r.bottom), {}, {}, nullptr});
    }
    // Only the first piece was cut to suit this item; the second stays free for later ones.
    return Insert(*node.first, item);
}

void CollectPlaced(const TNode& node, std::vector<TImageInfo*>& out) {
    if (node.item) out.push_back(node.item);
    if (node.first) {
        CollectPlaced(*node.first, out);
        CollectPlaced(*node.second, out);
    }
}

std::pair<int32_t, int32_t> SortKey(const TImageInfo* item) {
    const int32_t w = item->rect.Width(), h = item->rect.Height();
    return {std::max(w, h), std::min(w, h)};
}

}  // namespace

int32_t PackAtlasRects(const TRect& page, std::vector<TImageInfo*>& items) {
    std::vector<TImageInfo*> order = items;
    // Stable, so that equal keys place the same way every time.
    std::stable_sort(order.begin(), order.end(),
                     [](const TImageInfo* a, const TImageInfo* b) { return SortKey(a) < SortKey(b); });

    TNode root{page, {}, {}, nullptr};
    std::vector<TImageInfo*> unplaced;
    // Walking the ascending order backwards tries the largest first, and among equal keys the item
    // later in the caller's list.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!Insert(root, **it)) unplaced.push_back(*it);
    }
    items.clear();
    CollectPlaced(root, items);
    const auto placed = static_cast<int32_t>(items.size());
    items.insert(items.end(), unplaced.begin(), unplaced.end());
    return placed;
}

}  // namespace QN50
