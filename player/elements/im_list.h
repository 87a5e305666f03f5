// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/element.h"

namespace zp {

class TZPImage;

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
    // The entry under the mouse; -1 when none.
    int32_t Hovered() const { return hovered_; }

    struct TEntry {
        TZPImage* Image = nullptr;  // owned by the element tree
        double Zoom = 1.0;
    };
    const std::vector<TEntry>& Entries() const { return entries_; }
    // Appends an entry (the same image may be listed twice) and writes ScrollPos with its index.
    void AddElement(TZPImage* image);
    // Removes the first entry holding the image, or whose image's Id is `id` (with its case).
    void RemoveElement(const TZPImage* image);
    void RemoveById(const std::string& id);
    // ListAdd and ListDel: the same for an image given by a script.
    void ListAdd(TScriptElement* image) override;
    void ListRemoveById(const std::string& id) override { RemoveById(id); }
    void ListRemoveElement(TScriptElement* image) override;

    // The list itself is hit anywhere inside the grid in its layer; the entry under the point becomes the
    // hovered one, with MouseOut for the entry left and MouseIn for the one entered.
    TZPElement* HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) override;
    // The listed pictures fitted into their cells, the hovered one last.
    void Render(int32_t layer, uint32_t tint, double x, double y) override;
    // Only the zoom of the entries moves: neither exProcess nor the children run.
    void Process() override;
    void MouseIn() override;
    void MouseOut() override;
    // The hovered image's MouseDown, then the list's own.
    void MouseDown() override;
    void LoadResources() override;
    void FreeResources() override;
    // ELEMENTS: the keys of the listed images, each followed by ";". SELEL: the hovered image.
    bool GetVar(const std::string& name, TVar& out) override;
    bool SetVar(const std::string& name, TVar& value) override;

private:
    void ComputeCells();
    TZPImage* HoveredImage() const;
    // ELEMENTS written: the list becomes the images of the keys in the text.
    void SetElements(const std::string& text);

    std::vector<TEntry> entries_;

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
