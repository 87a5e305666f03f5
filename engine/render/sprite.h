// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/class_id.h"
#include "engine/base/list.h"
#include "engine/base/math.h"
#include "engine/render/draw_spec.h"
#include "engine/render/texture.h"

namespace QN50 {

class TSprite;
using TSpritePtr = std::shared_ptr<TSprite>;

// A node of the 2-D scene graph: an optional texture drawn with the sprite's own draw specification, a
// layer, a visible flag and children drawn relative to it. Children are kept in ascending layer order
// (siblings of equal layer in the order they were added); those with a negative layer are drawn behind the
// sprite, the others in front of it. The parent's list owns the children; a child's parent link does not
// keep the parent alive. Callers keep the tree free of cycles.
//
// Depth arguments: 0 means the sprite alone, each level passes depth - 1 to its children, and a negative
// depth sets no limit. Points and rectangles are in the space the parent spec maps to; rectangles have
// exclusive right and bottom edges.
//
// Always held by shared pointer (Create). The number of live sprites is published as the setting
// "current_sprite_count". Main thread only; nothing is locked.
class TSprite : public std::enable_shared_from_this<TSprite> {
public:
    // A new sprite with the layer and, when not null, the texture.
    static TSpritePtr Create(int32_t layer, const TTexturePtr& texture = nullptr);

    explicit TSprite(int32_t layer);
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    // Class identity (engine/base/class_id.h); IsExactly is the same test as IsKindOf.
    QN_ROOT_CLASS_IDENTITY(TSprite, IsExactly, GetClassId);
    virtual ~TSprite();

    // Draws the subtree under the parent spec (nothing when invisible).
    virtual void Draw(const TDrawSpec& parent, int32_t depth);
    // False (nothing changes) when the sprite is not a child of this one.
    virtual bool RemoveChild(const TSpritePtr& child);
    // The box around the texture's corners and the children's boxes, whether visible or not; a sprite
    // with neither has the inverted box (10000000, 10000000, -10000000, -10000000). Written to `out`
    // (when not null) and returned.
    virtual TRect GetBounds(TRect* out, const TDrawSpec& parent, int32_t depth);
    // Whether the point lies on the visible subtree: inside its bounds and, unless the threshold is
    // negative, on a drawn pixel whose alpha is at least the threshold. The pixel test renders the
    // subtree into a small render target, so it answers false inside a frame or a render-target block.
    virtual bool HitTest(const TPoint& point, const TDrawSpec& parent, int32_t alphaThreshold, int32_t depth);
    // Null removes the texture.
    virtual void SetTexture(const TTexturePtr& texture);
    // Stable sort by ascending layer.
    virtual void SortChildren();
    // Draws the texture with the spec; nothing without one.
    virtual void DrawSelf(const TDrawSpec& spec);

    // Appends the child (taking it from its old parent) and, unless noSort, sorts the children. Adding a
    // sprite that is already a child of this one changes nothing.
    void AddChild(const TSpritePtr& child, bool noSort = false);
    void RemoveAllChildren();
    // Re-sorts the parent's children unless noSort (nothing happens when the layer does not change).
    void SetLayer(int32_t layer, bool noSort = false);
    void SetVisible(bool visible) { m_visible = visible; }

    // Owners move, turn and fade sprites by editing the spec.
    TDrawSpec& GetSpec() { return m_spec; }
    const TDrawSpec& GetSpec() const { return m_spec; }
    int32_t GetLayer() const { return m_layer; }
    bool IsVisible() const { return m_visible; }
    const TTexturePtr& GetTexture() const { return m_texture; }
    TSprite* GetParent() const { return m_parent; }
    TKvLinkList<TSpritePtr>& GetChildren() { return *m_children; }
    const TKvLinkList<TSpritePtr>& GetChildren() const { return *m_children; }

    // The live sprite count.
    static int32_t GetLiveCount();

protected:
    // The own spec under the parent's.
    TDrawSpec Combined(const TDrawSpec& parent) const { return TDrawSpec::Concat(m_spec, parent); }

private:
    bool PixelTest(const TPoint& point, const TDrawSpec& parent, int32_t alphaThreshold, int32_t depth);

    TSprite* m_parent = nullptr;
    bool m_visible = true;
    int32_t m_layer;
    TTexturePtr m_texture;
    TDrawSpec m_spec;
    std::unique_ptr<TKvLinkList<TSpritePtr>> m_children;
};

}  // namespace QN50
