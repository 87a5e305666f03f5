// SPDX-License-Identifier: MIT
// Image lists: cells from the grid, the hovered entry with its mouse events and clicks, the zoom, the
// pictures fitted into their cells, and the ELEMENTS and SELEL names.
#include "player/elements/im_list.h"
#include "player/elements/image.h"
#include "player/elements/screen.h"

#include "tests/player/elements/element_fixture.h"

namespace zp::test {
namespace {

class ImListTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        Picture("wide.bmp", 64, 32, 0xFFFFFFFF);
        Picture("tall.bmp", 32, 64, 0xFFFFFFFF);
        screen = Make<TZPScreen>(doc, "Main", 1);
        list = Make<TZPImList>(screen, "List", 2);
        doc->SetEventSource(evInit, "INS := 0; OUTS := 0; DOWNS := 0; LAST := 0");
        doc->Init();
    }
    TZPImage* Item(int32_t key, const char* picture = "wide.bmp") {
        auto* image = Make<TZPImage>(screen, "Item" + std::to_string(key), key);
        image->SetImImage(picture);
        image->SetEventSource(evMouseDown, "ZPDB.DOWNS := ZPDB.DOWNS + 1; ZPDB.LAST := KEY");
        return image;
    }
    void Grid(int32_t x, int32_t y, int32_t sizeX, int32_t sizeY, int32_t cols, int32_t rows, int32_t space) {
        list->SetX(x);
        list->SetY(y);
        Set(list, "SizeX", TValue::Integer(sizeX));
        Set(list, "SizeY", TValue::Integer(sizeY));
        Set(list, "ColCount", TValue::Integer(cols));
        Set(list, "RowCount", TValue::Integer(rows));
        Set(list, "Space", TValue::Integer(space));
    }
    TZPScreen* screen = nullptr;
    TZPImList* list = nullptr;
};

TEST_F(ImListTest, CellsAndHitsFollowTheGrid) {
    Grid(100, 200, 300, 300, 3, 3, 10);
    EXPECT_EQ(list->ElWidth(), 93);
    EXPECT_EQ(list->ElHeight(), 93);
    Set(list, "ElWidth", TValue::Integer(5));  // computed: writes do nothing
    EXPECT_EQ(list->ElWidth(), 93);
    for (int32_t key = 10; key < 15; ++key) list->AddElement(Item(key));
    EXPECT_EQ(Var(list, "ScrollPos").AsText(), "0");

    struct Case {
        int32_t x, y;
        bool hit;
        int32_t hovered;
    } cases[] = {
        {100 + 103, 205, true, 1},  // column 1
        {100 + 102, 205, true, 0},  // the gap after column 0 still counts to it
        {150, 200 + 103, true, 3},  // row 1
        {100 + 150, 200 + 150, true, 4},
        {100 + 250, 200 + 150, true, -1},  // an empty cell: the list, with no entry
        {99, 205, false, -1},
        {100 + 300, 205, false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list->HitTest(0, c.x, c.y, 0, 0) == list, c.hit) << c.x << "," << c.y;
        EXPECT_EQ(list->Hovered(), c.hovered) << c.x << "," << c.y;
    }
    // Only in its layer; the hovered entry stays.
    list->HitTest(0, 150, 205, 0, 0);
    list->SetOrder(3);
    EXPECT_EQ(list->HitTest(0, 150, 205, 0, 0), nullptr);
    EXPECT_EQ(list->Hovered(), 0);
    // No grid without columns.
    Set(list, "ColCount", TValue::Integer(0));
    EXPECT_EQ(list->HitTest(3, 150, 205, 0, 0), nullptr);
    EXPECT_EQ(list->Hovered(), -1);
}

TEST_F(ImListTest, HoveringRunsOutBeforeInAndClicksGoToTheHoveredImage) {
    Grid(0, 0, 300, 300, 3, 3, 10);
    for (int32_t key = 10; key < 15; ++key) list->AddElement(Item(key));
    list->SetEventSource(evMouseIn, "ZPDB.INS := ZPDB.INS + 1; ZPDB.LAST := SELEL.KEY");
    list->SetEventSource(evMouseOut, "ZPDB.OUTS := ZPDB.OUTS + 1; ZPDB.LAST := SELEL.KEY");
    list->HitTest(0, 5, 5, 0, 0);
    EXPECT_EQ(Var(doc, "INS").AsText(), "1");
    EXPECT_EQ(Var(doc, "OUTS").AsText(), "0");  // nothing was hovered before
    EXPECT_EQ(Var(doc, "LAST").AsText(), "10");
    list->HitTest(0, 6, 6, 0, 0);  // the same entry: nothing runs
    EXPECT_EQ(Var(doc, "INS").AsText(), "1");
    list->HitTest(0, 110, 5, 0, 0);
    EXPECT_EQ(Var(doc, "OUTS").AsText(), "1");
    EXPECT_EQ(Var(doc, "INS").AsText(), "2");
    EXPECT_EQ(Var(doc, "LAST").AsText(), "11");
    list->MouseDown();
    EXPECT_EQ(Var(doc, "DOWNS").AsText(), "1");
    EXPECT_EQ(Var(doc, "LAST").AsText(), "11");
    // Into the empty sixth cell: the entry is left, SELEL is 0 and a click reaches no image.
    list->HitTest(0, 250, 150, 0, 0);
    EXPECT_EQ(Var(doc, "OUTS").AsText(), "2");
    EXPECT_EQ(Var(list, "SELEL").AsText(), "0");
    list->MouseDown();
    EXPECT_EQ(Var(doc, "DOWNS").AsText(), "1");
}

TEST_F(ImListTest, TheHoveredEntryZoomsUpAndBackToExactlyOne) {
    Grid(0, 0, 300, 100, 3, 1, 0);
    list->AddElement(Item(10));
    list->AddElement(Item(11));
    Set(list, "Scale", TValue::Float(1.5));
    list->HitTest(0, 5, 5, 0, 0);
    for (int tick = 0; tick < 20; ++tick) list->Process();
    const double top = list->Entries()[0].Zoom;
    EXPECT_GE(top, 1.5);
    EXPECT_LT(top, 1.55);
    EXPECT_DOUBLE_EQ(list->Entries()[1].Zoom, 1.0);
    list->HitTest(0, 250, 5, 0, 0);
    list->Process();
    EXPECT_NEAR(list->Entries()[0].Zoom, top - 0.1, 1e-9);
    for (int tick = 0; tick < 10; ++tick) list->Process();
    EXPECT_EQ(list->Entries()[0].Zoom, 1.0);
}

TEST_F(ImListTest, PicturesAreFittedIntoTheirCellsAndTheHoveredOneDrawsLast) {
    Grid(10, 20, 130, 40, 3, 1, 5);  // cells of 40 x 40 at x 10, 55 and 100
    list->AddElement(Item(10, "wide.bmp"));
    list->AddElement(Item(11, "tall.bmp"));
    list->AddElement(Item(12, "wide.bmp"));
    list->HitTest(0, 12, 25, 0, 0);
    list->Render(0, 0xFFFFFFFF, 0, 0);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].quad, shim::canvas::RectQuad(65, 20, 20, 40));   // 32 x 64 fitted to 20 x 40
    EXPECT_EQ(drawn[1].quad, shim::canvas::RectQuad(100, 30, 40, 20));  // 64 x 32 fitted to 40 x 20
    EXPECT_EQ(drawn[2].quad, shim::canvas::RectQuad(10, 30, 40, 20));   // the hovered one, last
    EXPECT_TRUE(drawn[2].antialias);
    // Another layer, or cells of no size: nothing.
    canvas.ClearCalls();
    list->Render(1, 0xFFFFFFFF, 0, 0);
    Set(list, "RowCount", TValue::Integer(0));
    list->Render(0, 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(ImListTest, ElementsListsTheKeysAndTakesThemBack) {
    list->AddElement(Item(12));
    list->AddElement(Item(15));
    EXPECT_EQ(Var(list, "ELEMENTS").AsText(), "12;15;");
    Item(20);
    Make<TZPScreen>(doc, "NotAnImage", 21);
    Set(list, "ELEMENTS", TValue::String(" 20 ; x;21;;99;15"));
    EXPECT_EQ(Var(list, "ELEMENTS").AsText(), "20;15;");
    // The built-ins: ListDel by Id (with its case) and by element, ListAdd of images only.
    ASSERT_TRUE(Run(doc, "ListDel(ZPDB.MAIN.LIST, 'item20')"));
    EXPECT_EQ(Var(list, "ELEMENTS").AsText(), "20;15;");
    ASSERT_TRUE(Run(doc,
                    "ListDel(ZPDB.MAIN.LIST, 'Item20'); ListAdd(ZPDB.MAIN.LIST, ZPDB.MAIN.ITEM12); "
                    "ListAdd(ZPDB.MAIN.LIST, ZPDB.MAIN)"));
    EXPECT_EQ(Var(list, "ELEMENTS").AsText(), "15;12;");
    ASSERT_TRUE(Run(doc, "ListDel(ZPDB.MAIN.LIST, ZPDB.MAIN.ITEM15)"));
    EXPECT_EQ(Var(list, "ELEMENTS").AsText(), "12;");
    Set(list, "ELEMENTS", TValue::String(""));
    EXPECT_EQ(Var(list, "ELEMENTS").AsText(), "");
}

}  // namespace
}  // namespace zp::test
