// SPDX-License-Identifier: MIT
#include "player/im_list.h"

#include "player/convert.h"

namespace zp {

// Works out the cell size of a grid from its outer size, row and column counts and spacing, and
// offers these numbers as properties. Each setter of an input stores its value and calls
// ComputeCells, so the cell size follows whatever the order of the writes. A recalculation for a
// grid with rows and columns ends by putting the scroll back to the first row. The cell size
// itself is derived, so its properties can be read but drop what is written.
TZPImList::TZPImList(TZPElement* parent) : TZPElement(parent) {
    SetNoMsZPDB(true);
}

const TZPClass& TZPImList::Class() const {
    return ClassOf(TZPClassId::ImList);
}

void TZPImList::SetSizeX(int32_t v) {
    sizeX_ = v;
    ComputeCells();
}

void TZPImList::SetSizeY(int32_t v) {
    sizeY_ = v;
    ComputeCells();
}

void TZPImList::SetRowCount(int32_t v) {
    rowCount_ = v;
    ComputeCells();
}

void TZPImList::SetColCount(int32_t v) {
    colCount_ = v;
    ComputeCells();
}

void TZPImList::SetSpace(int32_t v) {
    space_ = v;
    ComputeCells();
}

void TZPImList::SetScrollPos(int32_t) {
    if (colCount_ != 0) firstRow_ = 0;
}

void TZPImList::ComputeCells() {
    // Cleared before the test, so a grid without rows or columns has cells of 0 and the divisions
    // below are not reached.
    elWidth_ = elHeight_ = 0;
    if (colCount_ == 0 || rowCount_ == 0) return;
    // In 64 bits: the sizes come from files and scripts.
    const int64_t w = (int64_t{sizeX_} - (int64_t{colCount_} - 1) * space_) / colCount_;
    // A height of 320 with 3 rows and a spacing of 10 gives (320 - 20) / 3 = 100.
    const int64_t h = (int64_t{sizeY_} - (int64_t{rowCount_} - 1) * space_) / rowCount_;
    // Gaps wider than the box make w negative, which is kept as 0.
    elWidth_ = w < 0 ? 0 : Wrap32(w);
    elHeight_ = h < 0 ? 0 : Wrap32(h);
    SetScrollPos(ScrollPos());
}

std::vector<TZPProp> TZPImList::Props() {
    std::vector<TZPProp> own{
        props::Access<&TZPImList::RowCount, &TZPImList::SetRowCount>("RowCount"),
        props::Access<&TZPImList::ColCount, &TZPImList::SetColCount>("ColCount"),
        props::Access<&TZPImList::Space, &TZPImList::SetSpace>("Space"),
        props::Access<&TZPImList::ScrollPos, &TZPImList::SetScrollPos>("ScrollPos"),
        props::Access<&TZPImList::GetSizeX, &TZPImList::SetSizeX>("SizeX"),
        props::Access<&TZPImList::GetSizeY, &TZPImList::SetSizeY>("SizeY"),
        props::Access<&TZPImList::ElWidth, &TZPImList::IgnoreWrite>("ElWidth"),
        props::Access<&TZPImList::ElHeight, &TZPImList::IgnoreWrite>("ElHeight"),
        props::Field<&TZPImList::scale_>("Scale"),
        props::Event<evInit>("exInit"),
        props::Event<evAfterLoad>("exAfterLoad"),
        props::Event<evUpdate>("exUpdate"),
        props::Event<evProcess>("exProcess"),
        props::Order(),
        props::Event<evVarRS>("exVarRS"),
        props::Tag(),
        props::NotSave(),
        props::Event<evMouseIn>("exMouseIn"),
        props::Event<evMouseOut>("exMouseOut"),
        props::Event<evMouseDown>("exMouseDown"),
    };
    return props::WithBase(std::move(own));
}

}  // namespace zp
