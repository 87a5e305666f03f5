// SPDX-License-Identifier: MIT
#include "player/elements/anim.h"
#include "player/elements/im_list.h"
#include "player/elements/image.h"
#include "player/elements/screen.h"
#include "player/elements/shape.h"
#include "player/elements/text.h"
#include "tests/player/scene/scene_test_support.h"

namespace zp::test {
namespace {

// Joins the property names in table order. Each name is followed by a space, the last one too, so
// an expected list must also end with a space to compare equal.
std::string Names(const TZPClass& cls) {
    std::string out;
    for (const TZPProp& p : cls.Props) out += std::string(p.Name) + " ";
    return out;
}

// The published order is the layout of the scene file: one slip and every file reads wrongly.
TEST(ClassTable, ClassesPublishTheirPropertiesInFileOrder) {
    // The fragments below are glued together without separators, so each one carries its own
    // trailing space. A fragment without it would merge two names into one and fail the
    // comparison.
    const std::string base = "Key Id X Y Vis ";
    const std::string events =
        "exVarRS exInit exAfterLoad exMouseIn exMouseOut exMouseMove exMouseDown exMouseUp "
        "exUpdate exProcess ";
    // Used for two classes: TZPShape publishes exactly this list, and TZPShapeEff publishes the
    // same list followed by six names of its own. A change to the shape properties therefore shows
    // up in both rows.
    const std::string shape =
        base + "hxDrawFx hxColor hxTrans MousedNotVis " + events +
        "MousedVis NoMsZPDB Order rX rY SizeX SizeY Tag NotSave Crop ShapeType Par1 Par2 Par3 "
        "Masked obMask ";
    // Each class enters itself from its own file; every one must have, at its place in the table.
    const char* const order[] = {"TZPDB",     "TZPScreen", "TZPImage",  "TZPExScreen",
                                 "TZPAnim",   "TZPAnKey",  "TZPExAnim", "TZPEffect",
                                 "TZPImList", "TZPShape",  "TZPText",   "TZPShapeEff"};
    // The position in the table is the numeric class id, so name, position and id are checked
    // against each other. The loop bound is kClassCount, which means order needs a name for every
    // id: a new class has to be added there at its own position. The assertion comes first because
    // the next lines dereference the entry.
    for (int i = 0; i < kClassCount; ++i) {
        ASSERT_NE(ClassTable()[i], nullptr) << order[i];
        EXPECT_EQ(ClassTable()[i]->Name, order[i]);
        EXPECT_EQ(static_cast<int>(ClassTable()[i]->Id), i);
    }
    // Rows are looked up by id, so their order here does not matter, but the order of names inside
    // a row does. Only the rows listed are compared, so a new class needs a row of its own.
    const std::pair<TZPClassId, std::string> expected[] = {
        {TZPClassId::DB, base +
                             "CurKey InitScreen exVarRS exInit exAfterLoad exMouseDown exMouseUp exUpdate "
                             "exProcess FileRS FileFonts hxTransLev DefLang Lang LoadingScreen NotSave "
                             "exLoadImProcess IniFile SoundFile exKeyDown exExit exMouseMove MaxMem exCheat "
                             "Cheats SaveErr exSetScreen AlwaysLoadIm Version exMouseIn exMouseOut Tag "
                             "exChangeRes LastRSVersion exProgStart exKeyChar "},
        {TZPClassId::Screen,
         base + "ImBack SizeX SizeY hxDrawFx Agro Modal exInit exAfterLoad exUpdate exProcess "
                "Order exVarRS exShow Tag AllwaysLoad NotSave exRender AutoInit "},
        {TZPClassId::Image,
         base + "imImage hxDrawFx PosHor PosVert Scale Angle hxColor hxTrans MousedNotVis " + events +
             "MousedVis Anim NoMsZPDB Order rX rY ScaleX ScaleY Interpol InterpolSc "
             "MsKeep Tag TextId NotSave "},
        {TZPClassId::ExScreen,
         base + "PosHor PosVert obScreen " + events + "Modal exShow Tag NotSave Processing "},
        {TZPClassId::Anim, base + "ImBack SizeX SizeY hxDrawFx Agro Modal Pos Morph Rep ShowAn Active exStop "
                                  "exStart exAnim exInit exUpdate Order Angle exVarRS Interpol Tag NotSave "
                                  "exProcess "},
        {TZPClassId::AnKey, base + "Count Morph NotSave Tag "},
        {TZPClassId::ExAnim, base + "PosHor PosVert obAnim Pos Rep Active exVarRS Tag NotSave "},
        {TZPClassId::Effect, base +
                                 "EffectFN DAnim Active exInit exAfterLoad exUpdate exProcess hxColor Order "
                                 "exVarRS Tag NotSave exStart "},
        {TZPClassId::ImList,
         base + "RowCount ColCount Space ScrollPos SizeX SizeY ElWidth ElHeight Scale exInit "
                "exAfterLoad exUpdate exProcess Order exVarRS Tag NotSave exMouseIn exMouseOut "
                "exMouseDown "},
        {TZPClassId::Shape, shape},
        {TZPClassId::Text,
         base + "hxDrawFx hxColor1 hxTrans1 hxColor2 hxTrans2 MousedNotVis " + events +
             "MousedVis NoMsZPDB Order rX rY SizeX SizeY Font PosHor PosVert TextId AutoEnter "
             "EnEnter AutoScale Interval Text Scale Tag NotSave hxShadColor Emboss Shadow Uni "},
        {TZPClassId::ShapeEff, shape + "Angle Scale obPicture PictX PictY AutoRender Filter "},
    };
    // Whole lists are compared as one string, so a missing, additional or moved property fails,
    // and the message shows both lists in full.
    for (const auto& [id, names] : expected) EXPECT_EQ(Names(ClassOf(id)), names) << ClassOf(id).Name;
}

// Each row asks for one parent and child pair. The same child can be allowed in one place and
// refused in another: TZPImage is made under a TZPShapeEff but not under a TZPText or directly
// under the document. Names are matched with their case, so "tzpimage" gives null just like a name
// that is not allowed.
TEST_F(SceneTest, TheFactoryFollowsTheAllowedParentsByExactClass) {
    TZPElement* screen = Make<TZPScreen>(doc);
    TZPElement* image = Make<TZPImage>(screen);
    TZPElement* shapeEff = Make<TZPShapeEff>(screen);
    TZPElement* anim = Make<TZPAnim>(screen);
    TZPElement* text = Make<TZPText>(screen);
    const struct {
        TZPElement* parent;
        const char* className;
        bool made;
    } cases[] = {
        {doc, "TZPScreen", true},     {doc, "TZPImage", false},      {doc, "TZPAnim", true},
        {doc, "TZPDB", false},        {screen, "TZPShapeEff", true}, {image, "TZPShapeEff", false},
        {shapeEff, "TZPImage", true}, {shapeEff, "TZPText", true},   {text, "TZPText", true},
        {text, "TZPImage", false},    {anim, "TZPAnKey", true},      {screen, "TZPAnKey", false},
        {screen, "tzpimage", false},  {screen, "TZPElement", false}, {screen, "TZPScreen", false},
    };
    for (const auto& c : cases) {
        TZPElement* e = CreateElement(c.parent, c.className);
        EXPECT_EQ(e != nullptr, c.made) << c.className << " under " << c.parent->ClassName();
        // Refused rows return null, so the name is read only when an element was made.
        if (e) {
            EXPECT_EQ(e->ClassName(), c.className);
        }
    }
    // The flag byte of a record with variables is not part of the name.
    TZPElement* flagged = CreateElement(screen, std::string("\0TZPImage", 9));
    // The length 9 counts the leading zero byte and the eight letters of the name. Without it the
    // string would end at the zero byte and be empty.
    ASSERT_NE(flagged, nullptr);
    EXPECT_TRUE(flagged->IsClass(TZPClassId::Image));
    // IsKindOf also accepts an ancestor class: a TZPShapeEff counts as a TZPShape, while a screen
    // does not.
    EXPECT_TRUE(shapeEff->IsKindOf("TZPShape"));
    EXPECT_FALSE(screen->IsKindOf("TZPShape"));
}

// Setters that only store still store by their property's rules: thousandths, colour bytes, clamps, widths.
TEST_F(SceneTest, PropertiesStoreByTheirOwnRules) {
    // These elements are shared by all the rows below and are never reset, so a row can depend on
    // values stored by earlier ones.
    TZPElement* screen = Make<TZPScreen>(doc);
    TZPElement* image = Make<TZPImage>(screen);
    TZPElement* anim = Make<TZPAnim>(screen);
    TZPElement* key = Make<TZPAnKey>(anim);
    TZPElement* list = Make<TZPImList>(screen);
    TZPElement* shape = Make<TZPShape>(screen);
    // Some results by number: 300 in HXTRANS keeps its low byte, 300 - 256 = 44, and a later
    // HXCOLOR leaves that 44 alone. COUNT keeps 16 bits, so 65537 reads 1. Halves go to the even
    // neighbour: RX 2.5 gives X 2, and 3.5 gives 4. ELWIDTH stays 0 until size, columns, space and
    // rows have all been set; then 300 less two gaps of 10, over 3 columns, is 93.3, read as 93.
    const struct {
        TZPElement* e;
        const char* name;
        TValue set;
        const char* read;  // the name read back
        TValue expect;
    } cases[] = {
        {image, "SCALE", TValue::Float(1.2345), "SCALE", TValue::Float(1.235)},
        {image, "SCALE", TValue::Float(1.2344), "SCALE", TValue::Float(1.234)},
        {image, "ANGLE", TValue::Float(-90.0004), "ANGLE", TValue::Float(-90.0)},
        {image, "HXCOLOR", TValue::Integer(0x12345678), "HXCOLOR", TValue::Integer(0x345678)},
        {image, "HXTRANS", TValue::Integer(300), "HXTRANS", TValue::Integer(44)},
        {image, "HXCOLOR", TValue::Integer(0x00FF00), "HXTRANS", TValue::Integer(44)},
        {image, "ANIM", TValue::String("abc"), "ANIM", TValue::Integer(0)},
        {image, "ANIM", TValue::String("12"), "ANIM", TValue::Integer(12)},
        {image, "ANIM", TValue::String("1.5"), "ANIM", TValue::Integer(0)},
        {image, "ANIM", TValue::Float(2.5), "ANIM", TValue::Integer(2)},
        {image, "RX", TValue::Float(2.5), "X", TValue::Integer(2)},
        {image, "RX", TValue::Float(3.5), "X", TValue::Integer(4)},
        {image, "X", TValue::Float(7.5), "RX", TValue::Float(8.0)},
        {image, "POSHOR", TValue::Integer(1), "POSHOR", TValue::Integer(1)},
        {image, "INTERPOL", TValue::Boolean(false), "INTERPOL", TValue::Integer(0)},
        {anim, "POS", TValue::Integer(-3), "POS", TValue::Integer(0)},
        {anim, "ANGLE", TValue::Float(45), "ANGLE", TValue::Float(0)},
        {key, "COUNT", TValue::Integer(65537), "COUNT", TValue::Integer(1)},
        {list, "SIZEX", TValue::Integer(300), "ELWIDTH", TValue::Integer(0)},
        {list, "COLCOUNT", TValue::Integer(3), "ELWIDTH", TValue::Integer(0)},
        {list, "SPACE", TValue::Integer(10), "ELWIDTH", TValue::Integer(0)},
        {list, "ROWCOUNT", TValue::Integer(2), "ELWIDTH", TValue::Integer(93)},
        {list, "ELWIDTH", TValue::Integer(5), "ELWIDTH", TValue::Integer(93)},
        {list, "SCROLLPOS", TValue::Integer(4), "SCROLLPOS", TValue::Integer(0)},
        {shape, "SHAPETYPE", TValue::String("1"), "SHAPETYPE", TValue::Integer(1)},
        {shape, "SIZEX", TValue::Float(99.5), "SZX", TValue::Integer(100)},
    };
    // Rows must run in the listed order: the four list rows that lead up to the width of 93 build
    // on each other, and so does the HXTRANS check after HXCOLOR.
    for (const auto& c : cases) {
        TVar v{c.name, c.set};
        // SetVar has to accept the name even where the value is not kept, as with ELWIDTH 5, which
        // still reads 93. A refusal ends the test, while a wrong value below only marks its row as
        // failed.
        ASSERT_TRUE(c.e->SetVar(c.name, v)) << c.name;
        // The name read back can differ from the one set, which shows that two names share one
        // stored value: SIZEX 99.5 is read as SZX 100, and X 7.5 is read as RX 8.
        EXPECT_EQ(Var(c.e, c.read), c.expect) << c.e->ClassName() << "." << c.name << " -> " << c.read;
    }
}

}  // namespace
}  // namespace zp::test
