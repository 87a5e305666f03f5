// SPDX-License-Identifier: MIT
// Placing and sizing a window from its description.
#include <optional>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/ui/window.h"
#include "engine/ui/window_style.h"

namespace QN50 {

namespace {

constexpr int32_t kRelativeStart = 40000;  // positions from here on are centre-relative
constexpr int32_t kEdgeStart = 120000;     // positions and sizes from here on are edge-relative
constexpr int32_t kCenter = TWindow::kCenter;
constexpr int32_t kMax = TWindow::kMax;

struct TAxis {
    int32_t pos;
    int32_t size;
};

bool IsCentreRelative(int32_t pos) {
    return pos >= kRelativeStart && pos < kEdgeStart;
}

bool IsEdgeRelative(int32_t pos) {
    return pos >= kEdgeStart;
}

// An edge-relative size with a centre- or edge-relative position: both from the parent's extent.
TAxis ResolveBoth(int32_t pos, int32_t size, int32_t extent) {
    const int32_t d = size - kMax;
    if (IsEdgeRelative(pos)) {
        pos = pos + extent - kMax;
        return {pos, extent + d - pos};
    }
    const int32_t o = pos - kCenter;
    if (o >= 0) return {2 * o - d / 2, extent + d - 2 * o};
    return {-d / 2, extent + d + 2 * o};
}

int32_t ResolvePos(int32_t pos, int32_t size, int32_t extent) {
    if (IsEdgeRelative(pos)) return pos + extent - kMax;
    if (IsCentreRelative(pos)) return (extent - size) / 2 + pos - kCenter;
    return pos;
}

// One axis of the layout; nothing when the axis is to be left as it is.
//   centre, far: the axis's alignment bits; parent: whether the window has one; extent: the parent's
//   width or height.
std::optional<TAxis> LayoutAxis(int32_t pos, int32_t size, bool centre, bool far, bool parent, int32_t extent,
                                bool secondPass) {
    const bool aligned = centre || far;
    // The axis depends on the parent's extent, which is not known yet.
    if (parent && extent == 0 && (size < 0 || size >= kEdgeStart || pos >= kRelativeStart || aligned)) {
        return std::nullopt;
    }
    // Completed by the second pass, once the size is known (for example after fitting).
    if (!secondPass && size == 0 && (aligned || pos >= kRelativeStart)) return std::nullopt;

    if (aligned && size == 0) return TAxis{pos, size};
    if (aligned && !IsCentreRelative(pos)) pos -= centre ? size / 2 : size;
    if (!parent) return TAxis{pos, size};

    if (size >= kEdgeStart) {
        if (pos >= kRelativeStart) return ResolveBoth(pos, size, extent);
        return TAxis{pos, extent + (size - kMax) - pos};
    }
    if (size >= 0) return TAxis{ResolvePos(pos, size, extent), size};
    const int32_t s = -size;
    if (s < kEdgeStart) return TAxis{ResolvePos(pos, s, extent) - s, s};
    if (pos >= kRelativeStart) return ResolveBoth(pos, s, extent);
    // A leftward extent-relative size from an absolute position has no meaning: left alone.
    return std::nullopt;
}

}  // namespace

int32_t TWindow::ResolvePosition(int32_t position, int32_t size, int32_t extent) {
    return ResolvePos(position, size, extent);
}

void TWindow::Init(const TWindowStyle& style) {
    SetFlags(m_flags & ~kInitPending);
    SetName(style.GetString("name", TString()));
    ApplyLayout(style, false);
}

void TWindow::PostChildrenInit(const TWindowStyle& style) {
    if (!(m_flags & kPostInitPending)) {
        Log(FormatString("TWindow[%p:%s:%s]::PostChildrenInit()", static_cast<const void*>(this),
                         GetClassName(), m_name));
    }
    SetFlags(m_flags & ~kPostInitPending);
    if (style.GetBool("fit", false)) FitToChildren();
    ApplyLayout(style, true);
}

void TWindow::ApplyLayout(const TWindowStyle& style, bool secondPass) {
    int32_t align = style.GetInt("align", -1);
    if (align == -1) align = 0;
    const bool parent = m_parent != nullptr;

    const std::optional<TAxis> x =
        LayoutAxis(style.GetInt("x", 0), style.GetInt("w", GetWidth()), align & 0x1, align & 0x2, parent,
                   parent ? m_parent->GetWidth() : 0, secondPass);
    if (x) {
        // A position or size already set is never overwritten.
        SetPosition(m_rect.left != 0 ? m_rect.left : x->pos, m_rect.top);
        SetSize(GetWidth() != 0 ? GetWidth() : x->size, GetHeight());
    }
    const std::optional<TAxis> y =
        LayoutAxis(style.GetInt("y", 0), style.GetInt("h", GetHeight()), align & 0x4, align & 0x8, parent,
                   parent ? m_parent->GetHeight() : 0, secondPass);
    if (y) {
        SetPosition(m_rect.left, m_rect.top != 0 ? m_rect.top : y->pos);
        SetSize(GetWidth(), GetHeight() != 0 ? GetHeight() : y->size);
    }
}

}  // namespace QN50
