// SPDX-License-Identifier: MIT
#include "player/elements/im_list.h"

#include "player/elements/image.h"
#include "player/scene/convert.h"
#include "player/scene/db.h"
#include "player/scene/player.h"
#include "shim/canvas/canvas.h"

#include <charconv>

namespace zp {

// Lays a list of images out in a grid of equal cells, draws each fitted to its cell and follows
// the one under the mouse. Changes of size, counts or spacing go through ComputeCells, and HitTest
// and Render both work from the cell size it leaves. The entries are plain pointers to images
// owned by the element tree, each with its own zoom. HitTest sets hovered_, an index into the
// entries, which Render, Process and the mouse and script methods then read. Removing or replacing
// entries leaves that index as it was, so HoveredImage checks it against the present size.
TZPImList::TZPImList(TZPElement* parent) : TZPElement(parent) {
    SetNoMsZPDB(true);
}

namespace {

[[maybe_unused]] const bool kImListRegistered = RegisterElementClass({.Id = TZPClassId::ImList,
                                                                      .Name = "TZPImList",
                                                                      .Props = &TZPImList::Props,
                                                                      .Create = &MakeElement<TZPImList>,
                                                                      .Parents = kUnderScreenOrDrawable});

}  // namespace

const TZPClass& TZPImList::Class() const {
    return ClassOf(TZPClassId::ImList);
}

// Each setter of a grid value recomputes the cells from the values held at that moment, so the
// properties may arrive in any order and the last one gives the final size.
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

// The cells share what the gaps leave over: SizeX 320 with 3 columns and Space 10 gives (320 - 20)
// / 3 = 100. The division drops any remainder.
void TZPImList::ComputeCells() {
    // Zeroed before the early return, so a grid without rows or columns ends with empty cells and
    // Render draws nothing.
    elWidth_ = elHeight_ = 0;
    if (colCount_ == 0 || rowCount_ == 0) return;
    // In 64 bits: the sizes come from files and scripts.
    const int64_t w = (int64_t{sizeX_} - (int64_t{colCount_} - 1) * space_) / colCount_;
    const int64_t h = (int64_t{sizeY_} - (int64_t{rowCount_} - 1) * space_) / rowCount_;
    // Gaps wider than the grid give a negative size, which becomes 0: SizeX 10 with 3 columns and
    // Space 10 gives (10 - 20) / 3 = -3.
    elWidth_ = w < 0 ? 0 : Wrap32(w);
    elHeight_ = h < 0 ? 0 : Wrap32(h);
    SetScrollPos(ScrollPos());
}

void TZPImList::AddElement(TZPImage* image) {
    if (!image) return;
    entries_.push_back({image, 1.0});
    SetScrollPos(static_cast<int32_t>(entries_.size() - 1));
}

void TZPImList::RemoveElement(const TZPImage* image) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].Image != image) continue;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        // Leaving here limits the removal to one entry, and the loop never goes on with indices
        // that the erase has shifted.
        return;
    }
}

void TZPImList::ListAdd(TScriptElement* image) {
    if (auto* i = ElementOf<TZPImage>(image, TZPClassId::Image)) AddElement(i);
}

void TZPImList::ListRemoveElement(TScriptElement* image) {
    if (auto* i = ElementOf<TZPImage>(image, TZPClassId::Image)) RemoveElement(i);
}

void TZPImList::RemoveById(const std::string& id) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].Image->IdText() != id) continue;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// Gives null both for -1 and for an index left beyond the end after the list became shorter.
TZPImage* TZPImList::HoveredImage() const {
    return hovered_ >= 0 && static_cast<size_t>(hovered_) < entries_.size()
               ? entries_[static_cast<size_t>(hovered_)].Image
               : nullptr;
}

TZPElement* TZPImList::HitTest(int32_t layer, int32_t x, int32_t y, int32_t, uint8_t) {
    if (layer != Order()) return nullptr;
    int64_t index = -1;
    TZPElement* hit = nullptr;
    const int64_t pitchX = int64_t{elWidth_} + space_, pitchY = int64_t{elHeight_} + space_;
    // A grid without columns or rows has no cells to hit.
    if (x >= X() && x < int64_t{X()} + sizeX_ && y >= Y() && y < int64_t{Y()} + sizeY_ && pitchX != 0 &&
        pitchY != 0 && colCount_ != 0 && rowCount_ != 0) {
        // The pitch is a cell plus its gap, so a gap belongs to the cell before it: with cells of
        // 100 and Space 10, an offset of 105 is still column 0 and 110 is column 1.
        const int64_t column = (int64_t{x} - X()) / pitchX, row = (int64_t{y} - Y()) / pitchY;
        // Entries run row by row: column 2 of row 1 in a grid of 3 columns is entry 5 when the
        // first visible row is 0.
        index = column + int64_t{firstRow_} * colCount_ + row * colCount_;
        // A cell with no entry still counts as a hit on the list, but nothing is hovered.
        if (index < 0 || index >= static_cast<int64_t>(entries_.size())) index = -1;
        hit = this;
    }
    if (index != hovered_) {
        // MouseOut has to run while hovered_ still names the old entry and MouseIn after it names
        // the new one, because both do nothing when it is -1.
        MouseOut();
        hovered_ = static_cast<int32_t>(index);
        MouseIn();
    }
    return hit;
}

void TZPImList::Render(int32_t layer, uint32_t, double x, double y) {
    if (layer != Order()) return;
    if (!Loaded()) LoadResources();
    shim::canvas::ICanvas* canvas = Player().Canvas();
    if (!canvas || elWidth_ <= 0 || elHeight_ <= 0) return;
    canvas->SetAntialias(true);
    // The hovered entry is drawn in a second pass, on top of the others.
    for (int pass = 0; pass < 2; ++pass) {
        for (int64_t c = 0; c < rowCount_; ++c) {
            for (int64_t d = 0; d < colCount_; ++d) {
                const int64_t index = d + (c + firstRow_) * colCount_;
                // This leaves only the current row. Later rows start at higher indices and stop at
                // their first cell.
                if (index >= static_cast<int64_t>(entries_.size())) break;
                // The first pass skips the hovered entry and the second draws nothing else.
                if ((index == hovered_) != (pass == 1)) continue;
                const TEntry& entry = entries_[static_cast<size_t>(index)];
                const auto picture = entry.Image->Picture().Texture(Player());
                if (!picture) continue;
                const double pw = picture->PatternWidth(), ph = picture->PatternHeight();
                double f = elWidth_ / pw;
                // The smaller of the two ratios keeps the whole picture in its cell: for a cell of
                // 100 by 50 and a picture of 200 by 200, f is first 0.5, then 50 / 200 = 0.25.
                if (elHeight_ < ph * f) f = elHeight_ / ph;
                const double cx = x + RX() + double(d) * (elWidth_ + space_) + elWidth_ / 2.0;
                const double cy = y + RY() + double(c) * (elHeight_ + space_) + elHeight_ / 2.0;
                // Zoom works about the cell's centre, so a growing entry spreads evenly over its
                // neighbours. The image's own angle, colour and draw effect are used, but its
                // Scale is not.
                DrawPictureCentred(*canvas, *picture, entry.Image->Anim(), cx, cy, f * entry.Zoom,
                                   f * entry.Zoom, entry.Image->Angle(), entry.Image->Colour(),
                                   entry.Image->DrawFx());
            }
        }
    }
}

void TZPImList::Process() {
    for (size_t i = 0; i < entries_.size(); ++i) {
        double& zoom = entries_[i].Zoom;
        if (static_cast<int32_t>(i) == hovered_) {
            // The limit is tested before the step, so the zoom may end a little above it: with
            // Scale 1.12 it goes 1.05, 1.10, 1.15. A Scale of 1 or less gives no growth from 1.
            if (zoom < scale_) zoom += 0.05;
        } else if (zoom > 1) {
            // Shrinking is twice as fast as growing and is clamped at the fitted size: 1.15 goes
            // to 1.05, then 0.95 becomes 1.
            zoom -= 0.1;
            if (zoom < 1) zoom = 1.0;
        }
    }
}

void TZPImList::MouseIn() {
    if (hovered_ != -1) TZPElement::MouseIn();
}

void TZPImList::MouseOut() {
    if (hovered_ != -1) TZPElement::MouseOut();
}

void TZPImList::MouseDown() {
    TZPImage* image = HoveredImage();
    // A press on an empty cell runs neither the image's handler nor the list's.
    if (!image) return;
    image->MouseDown();
    TZPElement::MouseDown();
}

void TZPImList::LoadResources() {
    if (Loaded()) return;
    TZPElement::LoadResources();
    for (size_t i = 0; i < entries_.size(); ++i) entries_[i].Image->LoadResources();
}

void TZPImList::FreeResources() {
    TZPElement::FreeResources();
    for (size_t i = 0; i < entries_.size(); ++i) entries_[i].Image->FreeResources();
}

bool TZPImList::GetVar(const std::string& name, TVar& out) {
    // The base class answers first, so a name it knows is never taken as one of the list's own.
    if (TZPElement::GetVar(name, out)) return true;
    if (name == "ELEMENTS") {
        std::string keys;
        for (const TEntry& entry : entries_) {
            // Keys 12 and 7 read as "12;7;", a form SetElements accepts back, since the empty part
            // after the last separator is skipped.
            keys += std::to_string(entry.Image->Key());
            keys += ';';
        }
        out.Name = name;
        out.Value = TValue::String(std::move(keys));
        return true;
    }
    if (name == "SELEL") {
        const TZPImage* image = HoveredImage();
        out.Name = name;
        // With nothing hovered a script reads the integer 0 instead of a reference.
        out.Value = image ? image->RefValue() : TValue::Integer(0);
        return true;
    }
    return false;
}

bool TZPImList::SetVar(const std::string& name, TVar& value) {
    if (TZPElement::SetVar(name, value)) return true;
    if (name != "ELEMENTS") return false;
    SetElements(value.Value.AsText());
    return true;
}

// Builds the list anew, so zooms start again at 1. Parts that are not the key of an image are
// passed over: " 12; 7 ;x" lists images 12 and 7 if the document has them.
void TZPImList::SetElements(const std::string& text) {
    entries_.clear();
    const TZPDB* doc = Document();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string_view part(text.data() + start, end - start);
        while (!part.empty() && static_cast<unsigned char>(part.front()) <= ' ') part.remove_prefix(1);
        while (!part.empty() && static_cast<unsigned char>(part.back()) <= ' ') part.remove_suffix(1);
        int32_t key = 0;
        const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), key);
        // The parser stops at the first character that is not part of the number, so the end
        // pointer is compared to refuse "12a". A key too large for 32 bits is refused through ec.
        if (!part.empty() && ec == std::errc() && ptr == part.data() + part.size() && doc) {
            TZPElement* e = doc->ElementByKey(key);
            // The class test has to come before the cast, which checks nothing itself.
            if (e && e->IsClass(TZPClassId::Image)) AddElement(static_cast<TZPImage*>(e));
        }
        // After the last part end is the text's size, so start passes it and the loop ends.
        start = end + 1;
    }
}

std::vector<TZPProp> TZPImList::Props() {
    return props::WithBase({
        props::Access<&TZPImList::RowCount, &TZPImList::SetRowCount>("RowCount"),
        props::Access<&TZPImList::ColCount, &TZPImList::SetColCount>("ColCount"),
        props::Access<&TZPImList::Space, &TZPImList::SetSpace>("Space"),
        props::Access<&TZPImList::ScrollPos, &TZPImList::SetScrollPos>("ScrollPos"),
        props::Access<&TZPImList::GetSizeX, &TZPImList::SetSizeX>("SizeX"),
        props::Access<&TZPImList::GetSizeY, &TZPImList::SetSizeY>("SizeY"),
        props::Access<&TZPImList::ElWidth, &TZPImList::IgnoreWrite>("ElWidth"),
        props::Access<&TZPImList::ElHeight, &TZPImList::IgnoreWrite>("ElHeight"),
        props::Field<&TZPImList::scale_>("Scale"),
        props::Event<evInit>(),
        props::Event<evAfterLoad>(),
        props::Event<evUpdate>(),
        props::Event<evProcess>(),
        props::Order(),
        props::Event<evVarRS>(),
        props::Tag(),
        props::NotSave(),
        props::Event<evMouseIn>(),
        props::Event<evMouseOut>(),
        props::Event<evMouseDown>(),
    });
}

}  // namespace zp
