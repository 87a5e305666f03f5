// SPDX-License-Identifier: MIT
#pragma once

#include "player/element.h"

namespace zp {

// A grid of cells showing a list of image elements (an inventory, a selection panel).
class TZPImList : public TZPElement {
public:
    explicit TZPImList(TZPElement* parent);
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    void SetSizeX(int32_t v) override;
    void SetSizeY(int32_t v) override;
    int32_t GetSizeX() const override { return sizeX_; }
    int32_t GetSizeY() const override { return sizeY_; }

    int32_t RowCount() const { return rowCount_; }
    void SetRowCount(int32_t v);
    int32_t ColCount() const { return colCount_; }
    void SetColCount(int32_t v);
    int32_t Space() const { return space_; }
    void SetSpace(int32_t v);
    // Reads as the first visible row times ColCount; a write leaves the first visible row at 0.
    int32_t ScrollPos() const { return firstRow_ * colCount_; }
    void SetScrollPos(int32_t v);
    // The cell size, computed from the grid; writes are ignored.
    int32_t ElWidth() const { return elWidth_; }
    int32_t ElHeight() const { return elHeight_; }
    void IgnoreWrite(int32_t) {}
    // Zoom limit of the hovered entry.
    double Scale() const { return scale_; }
    int32_t Hovered() const { return hovered_; }

private:
    void ComputeCells();

    int32_t rowCount_ = 0;
    int32_t colCount_ = 0;
    int32_t space_ = 0;
    int32_t sizeX_ = 0;
    int32_t sizeY_ = 0;
    int32_t elWidth_ = 0;
    int32_t elHeight_ = 0;
    int32_t firstRow_ = 0;
    int32_t hovered_ = -1;
    double scale_ = 0;
};

}  // namespace zp
