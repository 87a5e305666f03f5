// SPDX-License-Identifier: MIT
#include "player/elements/anim.h"
#include "player/elements/image.h"
#include "player/elements/screen.h"
#include "player/elements/shape.h"
#include "player/scene/byte_stream.h"
#include "player/scene/file_util.h"
#include "tests/player/scene/scene_test_support.h"
#include "tools/scene_writer.h"

namespace zp::test {
namespace {

using tools::EncodeScene;
using tools::EncodeTree;
using tools::ParseSceneDescription;
using tools::TSceneDesc;

// A scene with an element of every class, values away from their defaults and variables of every type.
const char* const kEveryClass = R"(<scene codepage="UTF-8">
  <TZPDB Id="Every" FileRS="save.dat" Lang="rus.lng" hxTransLev="12" Version="3" LastRSVersion="2"
         InitScreen="@Main" SaveErr="true" Cheats="ab;b" MaxMem="30000000">
    <exInit>// comment to the line end
A := 1;</exInit>
    <exKeyDown>K := KEYDOWNED</exKeyDown>
    <var name="LEVEL" type="I">-4</var>
    <var name="RATE" type="E">2.5</var>
    <var name="NAME" type="S">Ann</var>
    <var name="HOME" type="O">@Main</var>
    <var name="SMALL" type="W">65535</var>
    <TZPScreen Id="Main" ImBack="back.jpg" SizeX="1024" SizeY="768" Agro="5" Modal="yes" AllwaysLoad="1"
               Order="2" AutoInit="false" exRender="R := 1">
      <TZPImage Id="Ball" imImage="ball.png" X="10" Y="-20" rX="10.25" rY="-20" PosHor="phCenter"
                PosVert="pvBottom" Scale="1.5" Angle="-30.125" hxColor="$123456" hxTrans="128" Anim="-1"
                ScaleX="0.5" ScaleY="2" Interpol="false" MsKeep="1" TextId="Game.Ball" Order="3">
        <TZPText Id="Label" Text="Hello" Font="Big" PosHor="2" Interval="1.5" hxColor2="$FF0000"
                 hxTrans2="200" EnEnter="true" Uni="1"/>
      </TZPImage>
      <TZPExScreen Id="Panel" obScreen="@Main" PosVert="pvCenter" Processing="false"/>
      <TZPAnim Id="Walk" SizeX="64" SizeY="32" Rep="1" ShowAn="1" exStop="S := 1" Interpol="yes">
        <TZPAnKey Id="K1" Count="4" Morph="1">
          <TZPImage Id="Frame" imImage="walk.png"/>
        </TZPAnKey>
      </TZPAnim>
      <TZPExAnim Id="Copy" obAnim="@Walk" Pos="3" Active="true"/>
      <TZPEffect Id="Sparks" EffectFN="sparks.par" DAnim="1.5" hxColor="$FF00FF" exStart="GO := 1"/>
      <TZPImList Id="Bag" RowCount="2" ColCount="3" Space="10" SizeX="300" SizeY="100" Scale="1.5"
                 ElWidth="93" ElHeight="45"/>
      <TZPShape Id="Box" SizeX="50" ShapeType="stCircle" Par1="90" Par3="2" Masked="1" obMask="@Stencil" Crop="1"/>
      <TZPShapeEff Id="Stencil" Filter="flLens" Par1="1.5" Angle="90" Scale="2" PictX="5" AutoRender="0">
        <var name="FLAG" type="I">1</var>
      </TZPShapeEff>
    </TZPScreen>
    <TZPAnim Id="TopLevel"/>
  </TZPDB>
</scene>)";

// A hand-made record: class name, value count, then the rest as given.
std::string Record(const std::string& className, int32_t count, const std::string& rest = {}) {
    // The count covers the values alone, not variables or child records, and it is written as
    // given, so tests can make it disagree with what follows. There is no size in front: the
    // document's own record is passed to the loader like this, and child records go through Sized.
    TZPWriter w;
    w.String(className);
    w.Int32(count);
    w.Bytes(rest);
    return w.Take();
}

// Puts the length in bytes in front of a child record. With it a reader can step over a record it
// does not want and find the next sibling after a damaged one.
std::string Sized(const std::string& record) {
    TZPWriter w;
    w.Int32(static_cast<int32_t>(record.size()));
    w.Bytes(record);
    return w.Take();
}

// Key, Id: the first two values of any record.
std::string KeyAndId(int32_t key, const std::string& id) {
    // These two count towards the value count, so a record holding nothing else is written with a
    // count of 2.
    TZPWriter w;
    w.Int32(key);
    w.String(id);
    return w.Take();
}

// Searches depth first, an element before its children, and returns the first match in document
// order, or null when the id is not in this subtree. The comparison is exact, case included.
TZPElement* ById(TZPElement* e, const std::string& id) {
    if (e->IdText() == id) return e;
    for (int i = 0; i < e->ChildCount(); ++i)
        if (TZPElement* found = ById(e->Child(i), id)) return found;
    return nullptr;
}

TEST_F(SceneTest, EveryClassRoundTripsThroughWriterAndReader) {
    const std::string bytes = Encode(kEveryClass);
    doc->LoadSceneBytes(bytes, "every");
    EXPECT_EQ(doc->LoadReport().Damaged, 0);
    EXPECT_EQ(doc->LoadReport().Skipped, 0);
    // What the player holds, written back, is the file it read.
    EXPECT_EQ(EncodeTree(*doc), bytes);

    for (const char* id : {"Main", "Ball", "Label", "Panel", "Walk", "K1", "Frame", "Copy", "Sparks", "Bag",
                           "Box", "Stencil", "TopLevel"})
        EXPECT_NE(ById(doc, id), nullptr) << id;
    auto* ball = static_cast<TZPImage*>(ById(doc, "Ball"));
    EXPECT_EQ(ball->Scale(), 1.5);
    EXPECT_EQ(ball->Angle(), -30.125);
    // The top byte is hxTrans, 128 = 0x80, and the lower three are hxColor, 0x123456.
    EXPECT_EQ(ball->Colour(), 0x80123456u);
    EXPECT_EQ(ball->PosHor(), TZPPosHor::phCenter);
    EXPECT_EQ(ball->RX(), 10.25);
    EXPECT_EQ(ball->Anim(), -1);
    EXPECT_EQ(ball->Order(), 3);
    // The highest order in the tree is Ball's 3, above the 2 of its screen, and it must reach the
    // document during loading.
    EXPECT_EQ(doc->LayerHigh(), 3);
    TZPElement* main = ById(doc, "Main");
    // The description names the screen as "@Main"; the file holds its key instead.
    EXPECT_EQ(doc->InitScreen(), main->Key());
    EXPECT_EQ(doc->ElementByKey(main->Key()), main);
    // The thirteen ids looked up above and the document itself make 14 elements, so the counter
    // ends at the last key given out.
    EXPECT_EQ(doc->CurKey(), 14);  // keys were given in document order
    // Scripts keep their line breaks and are compiled when set.
    EXPECT_EQ(doc->Event(evInit).Source, "// comment to the line end\nA := 1;");
    EXPECT_FALSE(doc->Event(evInit).Compiled.empty());
    EXPECT_FALSE(doc->ExKeyDown().Compiled.empty());

    // The document's variables, the O one a reference once the scene is read.
    EXPECT_TRUE(doc->HasFileVars());
    EXPECT_EQ(Var(doc, "LEVEL"), TValue::Integer(-4));
    EXPECT_EQ(Var(doc, "RATE"), TValue::Float(2.5));
    EXPECT_EQ(Var(doc, "NAME"), TValue::String("Ann"));
    EXPECT_EQ(Var(doc, "HOME"), main->RefValue());
    EXPECT_EQ(Var(doc, "SMALL"), TValue::Word(65535));
    // A record with variables makes its reading the initial state.
    EXPECT_EQ(doc->InitialVars().Count(), 5);
    // The screen has no variables of its own, so its record is not flagged; the document's flag
    // does not pass down.
    EXPECT_FALSE(main->HasFileVars());
}

TEST_F(SceneTest, RecordsReadAsTheirLayoutSays) {
    TZPWriter w;
    // A record flagged for variables: one W variable of the bytes 01 00 00 00 02 00 01 00, one of an unknown
    // type (no value), and a name already taken (dropped).
    w.Int32(3);
    w.String("SMALL");
    w.Byte('W');
    // The value is the 16-bit word at offset 4: 02 00, low byte first, gives 2. The length is
    // passed explicitly because the bytes contain zeros, at which a C string would end.
    w.Bytes(std::string("\x01\x00\x00\x00\x02\x00\x01\x00", 8));
    w.String("NOTHING");
    w.Byte('Z');
    w.String("SMALL");
    w.Byte('I');
    w.Int32(9);
    // A zero byte before the class name marks a record whose values are followed by variables. The
    // length of 10 is that byte plus the nine letters; without it the string would end at once.
    const std::string flagged = Record(std::string("\0TZPScreen", 10), 2, KeyAndId(5, "Flagged") + w.Data());
    // Fewer values than the class publishes: the rest keep what a new screen has.
    TZPWriter few;
    // Key and Id are the first two of the seven values that this record declares; SizeX is the
    // seventh.
    few.Bytes(KeyAndId(6, "Few"));
    few.Int32(30);   // X
    few.Int32(40);   // Y
    few.Int32(0);    // Vis
    few.String("");  // ImBack
    few.Int32(640);  // SizeX
    // Five children, of which two are kept. The other three are an image where the document does
    // not take one, a class name in the wrong case and an unknown class; together they make the 3
    // skipped records checked below.
    const std::string scene =
        Record("TZPDB", 0,
               Sized(Record("TZPImage", 0)) +                             // not allowed under the document
                   Sized(flagged) +                                       //
                   Sized(Record("tzpscreen", 2, KeyAndId(7, "Lower"))) +  // class names match exactly
                   Sized(Record("TZPScreen", 7, few.Data())) +            //
                   Sized(Record("TZPNothing", 0)));
    doc->LoadSceneBytes(scene, "layout");
    ASSERT_EQ(doc->ChildCount(), 2);
    TZPElement* flaggedScreen = doc->Child(0);
    EXPECT_EQ(flaggedScreen->IdText(), "Flagged");
    EXPECT_TRUE(flaggedScreen->HasFileVars());
    EXPECT_EQ(flaggedScreen->Vars().Count(), 2);
    EXPECT_EQ(Var(flaggedScreen, "SMALL"), TValue::Word(2));
    EXPECT_TRUE(Var(flaggedScreen, "NOTHING").IsEmpty());
    auto* fewScreen = static_cast<TZPScreen*>(doc->Child(1));
    EXPECT_EQ(fewScreen->X(), 30);
    EXPECT_FALSE(fewScreen->Vis());
    EXPECT_EQ(fewScreen->GetSizeX(), 640);
    // DrawFx and AutoInit come after the seventh value, so these are the settings a new screen
    // starts with.
    EXPECT_EQ(fewScreen->DrawFx(), 1u);
    EXPECT_TRUE(fewScreen->AutoInit());
    EXPECT_FALSE(fewScreen->HasFileVars());
    EXPECT_EQ(doc->LoadReport().Skipped, 3);
    // Skipping is not damage: the size in front of each child lets the reader pass over an
    // unwanted one and go on with the next.
    EXPECT_EQ(doc->LoadReport().Damaged, 0);
    EXPECT_TRUE(Logged("layout: 3 record(s) skipped"));
}

// Damage ends the record where it is and nothing beyond it: siblings after a damaged record read normally.
TEST_F(SceneTest, DamagedRecordsLoseOnlyThemselves) {
    // The sibling that has to survive each damaged record placed before it.
    const std::string after = Sized(Record("TZPScreen", 2, KeyAndId(9, "After")));
    TZPWriter extra;  // an animation key with three values more than its class publishes, then a child
    extra.Bytes(KeyAndId(20, "Key"));
    for (int i = 0; i < 3; ++i) extra.Int32(0);  // X Y Vis
    extra.Int32(4);                              // Count
    extra.Int32(1);                              // Morph
    extra.Int32(0);                              // NotSave
    extra.String("tag");                         // Tag
    // The nine values from Key to Tag are what the class publishes. These three make 12, the count
    // given to the record below, and they have no property to tell their types.
    extra.String("surplus");
    extra.Int32(7);
    extra.Double(1.5);
    extra.Bytes(Sized(Record("TZPImage", 2, KeyAndId(21, "Lost"))));
    TZPWriter tooLong;  // a child whose size runs past its parent's record
    tooLong.Bytes(KeyAndId(30, "Holder"));
    // The image record behind this size is 4 + 8 + 4 = 16 bytes long, so 1000 reaches far beyond
    // the end of the holder.
    tooLong.Int32(1000);
    tooLong.Bytes(Record("TZPImage", 0));
    TZPWriter badString;  // an Id whose length runs past the record
    badString.Int32(40);
    // Stands where the length of the Id belongs and claims 1073741824 characters with none
    // following. The reader has to compare a length with what is left of the record before it
    // takes the bytes.
    badString.Int32(1 << 30);
    const struct {
        const char* what;
        std::string damaged;  // a child record of the document
    } cases[] = {
        {"surplus values",
         Sized(Record("TZPAnim", 2, KeyAndId(19, "Anim") + Sized(Record("TZPAnKey", 12, extra.Data()))))},
        {"child size past the parent", Sized(Record("TZPScreen", 2, tooLong.Data()))},
        {"string length past the record", Sized(Record("TZPScreen", 2, badString.Data()))},
        {"negative value count", Sized(Record("TZPScreen", -1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new player for each case hides the fixture's, so keys and reports from one case cannot
        // satisfy the checks of the next.
        TZPPlayer player;
        TZPDB& fresh = player.NewDocument();
        fresh.LoadSceneBytes(Record("TZPDB", 0, c.damaged + after), c.what);
        ASSERT_GE(fresh.ChildCount(), 1);
        // Looks at the last child because the damaged record may still leave an element in front
        // of it, as the first case does.
        EXPECT_EQ(fresh.Child(fresh.ChildCount() - 1)->IdText(), "After");
        EXPECT_EQ(fresh.ElementByKey(9), fresh.Child(fresh.ChildCount() - 1));
        // Key 21 belongs to the image behind the surplus values. Their types are unknown, so the
        // reader cannot tell where that child starts and gives it up.
        EXPECT_EQ(fresh.ElementByKey(21), nullptr);
    }
    // The surplus values keep what was read before them.
    TZPDB& again = player->NewDocument();
    // Loads the first case without its sibling, so the report covers this damage alone.
    again.LoadSceneBytes(Record("TZPDB", 0, cases[0].damaged), "surplus");
    auto* key = static_cast<TZPAnKey*>(again.ElementByKey(20));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Count(), 4);
    EXPECT_EQ(key->Tag(), "tag");
    // The child behind the surplus values is lost, while the key keeps the values read before
    // them.
    EXPECT_EQ(key->ChildCount(), 0);
    EXPECT_EQ(again.LoadReport().Damaged, 1);
    EXPECT_TRUE(Logged("surplus: 1 damaged record(s)"));
}

TEST_F(SceneTest, AByteValueOutOfItsRangeEndsTheRecord) {
    TZPWriter values;
    // The values run in the order in which the class publishes them: Key and Id, X Y Vis, CurKey,
    // InitScreen, seven strings, FileRS, FileFonts and hxTransLev, 17 in all. A property added in
    // between would shift the last one and break this test.
    values.Bytes(KeyAndId(3, "Doc"));
    for (int i = 0; i < 3; ++i) values.Int32(0);  // X Y Vis
    values.Int32(0);                              // CurKey
    values.Int32(0);                              // InitScreen
    for (int i = 0; i < 7; ++i) values.String("");
    values.String("");  // FileRS
    values.String("");  // FileFonts
    // One more than the 255 a byte can hold. The value is refused and not cut down to fit, so the
    // property stays at 0 and the report names it.
    values.Int32(256);  // hxTransLev: a byte
    doc->LoadSceneBytes(Record("TZPDB", 17, values.Data()), "range");
    EXPECT_EQ(doc->IdText(), "Doc");
    EXPECT_EQ(doc->HxTransLev(), 0);
    EXPECT_EQ(doc->LoadReport().Damaged, 1);
    EXPECT_NE(doc->LoadReport().FirstDamage.find("hxTransLev"), std::string::npos);
}

TEST_F(SceneTest, ATruncatedFileKeepsWhatWasRead) {
    const std::string bytes = Encode(kEveryClass);
    // The cuts include an empty file and one ending inside the four bytes that give the length of
    // the document's class name. For the short ones the test asks no more than that loading
    // returns.
    for (size_t cut : {size_t{0}, size_t{3}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
        TZPPlayer player;
        TZPDB& fresh = player.NewDocument();
        fresh.LoadSceneBytes(std::string_view(bytes).substr(0, cut), "cut");
        // Of the five cuts, just the one missing its last byte passes this condition. Ball lies
        // early in the file and must be there in that case.
        if (cut > bytes.size() / 2) {
            EXPECT_NE(ById(&fresh, "Ball"), nullptr) << cut;
        }
    }
}

TEST_F(SceneTest, NestingBeyondTheLimitIsCutOff) {
    // Images inside images, far deeper than any scene.
    std::string record = Record("TZPImage", 0);
    // Each turn wraps the record so far in one more image, so the chain has kMaxTreeDepth + 51
    // images below the document and the screen.
    for (int i = 0; i < kMaxTreeDepth + 50; ++i) record = Record("TZPImage", 0, Sized(record));
    doc->LoadSceneBytes(Record("TZPDB", 0, Sized(Record("TZPScreen", 0, Sized(record)))), "deep");
    int depth = 0;
    // Counts steps from parent to child, so a tree of kMaxTreeDepth levels gives one less than
    // that.
    for (TZPElement* e = doc; e->ChildCount() > 0; e = e->Child(0)) ++depth;
    EXPECT_EQ(depth, kMaxTreeDepth - 1);
    // The cut is reported once, at the record that goes too deep; the levels inside it are not
    // read and add nothing to the count.
    EXPECT_EQ(doc->LoadReport().Damaged, 1);
}

TEST_F(SceneTest, AGeneratedSceneOfFiveThousandElementsLoads) {
    TSceneDesc desc;
    desc.Root.ClassName = "TZPDB";
    // Ten screens with 499 elements each, and the document: 10 * 500 + 1 = 5001 keys.
    for (int s = 0; s < 10; ++s) {
        tools::TElementDesc screen;
        screen.ClassName = "TZPScreen";
        screen.Props = {{"Id", "S" + std::to_string(s)}};
        for (int i = 0; i < 499; ++i) {
            tools::TElementDesc image;
            image.ClassName = i % 2 ? "TZPImage" : "TZPText";
            image.Props = {{"X", std::to_string(i)}, {"exProcess", "N := N + 1"}};
            screen.Children.push_back(std::move(image));
        }
        desc.Root.Children.push_back(std::move(screen));
    }
    std::string bytes, error;
    ASSERT_TRUE(EncodeScene(desc, bytes, error)) << error;
    const std::string path = folder + "/big.zpv";
    ASSERT_TRUE(WriteFileAtomic(path, bytes));
    ASSERT_TRUE(doc->LoadSceneFile(path));
    // Loading from a file must switch the flag off again when it is done.
    EXPECT_FALSE(player->BulkUpdate);
    EXPECT_EQ(doc->ChildCount(), 10);
    EXPECT_EQ(doc->CurKey(), 5001);
    int count = 0;
    // Adds 1 for each key that finds an element. Reaching 5001 means that the numbering has no
    // gaps from 1 upwards.
    for (int key = 1; key <= 5001; ++key) count += doc->ElementByKey(key) != nullptr;
    EXPECT_EQ(count, 5001);
    // The last key goes to the last child of the last screen, made with i = 498, which is also its
    // X.
    EXPECT_EQ(doc->ElementByKey(5001)->X(), 498);
    EXPECT_EQ(doc->LoadReport().Damaged, 0);
}

TEST_F(SceneTest, AMissingSceneFileLeavesTheDocumentEmpty) {
    EXPECT_FALSE(doc->LoadSceneFile(folder + "/none.zpv"));
    EXPECT_EQ(doc->ChildCount(), 0);
    EXPECT_TRUE(Logged("none.zpv cannot be read"));
}

TEST(SceneWriter, RefusesWhatTheClassesDoNotHave) {
    // The cases pair names the classes lack with values that do not fit: 256 is too big for a byte
    // and 70000 for a W, whose highest value is 65535. obScreen appears twice because TZPScreen
    // lacks the property, while TZPExScreen has it but the id it names does not exist.
    const struct {
        const char* xml;
        const char* error;
    } cases[] = {
        {"<scene><TZPDB><TZPScreen Nope='1'/></TZPDB></scene>", "TZPScreen has no property Nope"},
        {"<scene><TZPDB><TZPScreen Modal='maybe'/></TZPDB></scene>", "TZPScreen.Modal"},
        {"<scene><TZPDB><TZPImage PosHor='phUp'/></TZPDB></scene>", "TZPImage.PosHor"},
        {"<scene><TZPDB><TZPImage hxTrans='256'/></TZPDB></scene>", "TZPImage.hxTrans"},
        {"<scene><TZPDB><TZPScreen obScreen='@Nobody'/></TZPDB></scene>", "no property obScreen"},
        {"<scene><TZPDB><TZPExScreen obScreen='@Nobody'/></TZPDB></scene>", "TZPExScreen.obScreen"},
        {"<scene><TZPDB><TZPThing/></TZPDB></scene>", "\"TZPThing\" is no class"},
        {"<scene><TZPDB><var name='A' type='W'>70000</var></TZPDB></scene>", "TZPDB.A"},
    };
    for (const auto& c : cases) {
        TSceneDesc desc;
        std::string error, bytes;
        // Parsing accepts these descriptions, since classes, properties and values are checked
        // when the scene is encoded.
        ASSERT_TRUE(ParseSceneDescription(c.xml, ".", desc, error)) << error;
        EXPECT_FALSE(EncodeScene(desc, bytes, error)) << c.xml;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    TSceneDesc desc;
    std::string error;
    // The root is checked earlier: a scene that starts with something other than the document
    // already fails in the parser.
    EXPECT_FALSE(ParseSceneDescription("<scene><TZPScreen/></scene>", ".", desc, error));
}

TEST_F(SceneTest, TheWriterTakesTheNestingThePlayerReadsAndRefusesDeeper) {
    // The document, a screen and images below it, 256 levels in all, the deepest with a script given as a
    // child element.
    auto nested = [](int levels, const std::string& open, const std::string& close) {
        std::string xml = "<scene><TZPDB><TZPScreen>";
        // Starts at 2 because the document and the screen are the first two levels; for 256 levels
        // this adds 254 images.
        for (int i = 2; i < levels; ++i) xml += open;
        // A script given as a child element is not a level of the tree. It sits one deeper than
        // the last image in the XML, and the limit must not count it.
        xml += "<exInit>N := 1</exInit>";
        for (int i = 2; i < levels; ++i) xml += close;
        return xml + "</TZPScreen></TZPDB></scene>";
    };
    TSceneDesc desc;
    std::string error, bytes;
    ASSERT_TRUE(ParseSceneDescription(nested(kMaxTreeDepth, "<TZPImage>", "</TZPImage>"), ".", desc, error))
        << error;
    ASSERT_TRUE(EncodeScene(desc, bytes, error)) << error;
    doc->LoadSceneBytes(bytes, "deepest");
    int depth = 0;
    for (TZPElement* e = doc; e->ChildCount() > 0; e = e->Child(0)) ++depth;
    // Again steps and not levels, so the document at the limit gives one less, and nothing of it
    // was cut off.
    EXPECT_EQ(depth, kMaxTreeDepth - 1);
    EXPECT_EQ(doc->LoadReport().Damaged, 0);

    // One level more, and far more (TinyXML itself would run out of stack on these), are refused with a
    // message naming the limit.
    for (const std::string& xml :
         {nested(kMaxTreeDepth + 1, "<TZPImage>", "</TZPImage>"), nested(50000, "<TZPImage>", "</TZPImage>"),
          nested(50000, "<a>", "</a>")}) {
        // Clears the message of the previous description, so the text found below comes from this
        // one.
        error.clear();
        EXPECT_FALSE(ParseSceneDescription(xml, ".", desc, error)) << xml.size();
        EXPECT_NE(error.find("elements nest deeper than 256 levels, the most a scene file holds"),
                  std::string::npos)
            << error;
    }
}

TEST(SceneWriter, ConvertsTextToTheScenesCodePage) {
    TSceneDesc desc;
    std::string error, bytes;
    // The id is four Cyrillic letters in UTF-8, two bytes each. This scene element names no code
    // page, unlike the large description above, and the writer then encodes the text in 1251.
    ASSERT_TRUE(ParseSceneDescription("<scene><TZPDB Id='\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0'/></scene>", ".",
                                      desc, error));
    ASSERT_TRUE(EncodeScene(desc, bytes, error)) << error;
    TZPPlayer player;
    TZPDB& doc = player.NewDocument();
    doc.LoadSceneBytes(bytes, "cp1251");
    // One byte for each letter: D0 98 became C8 and D0 B3 became E3. The player hands out the
    // bytes as they stand in the file and does not turn them back into UTF-8.
    EXPECT_EQ(doc.IdText(), "\xC8\xE3\xF0\xE0");  // "Igra" in code page 1251
}

}  // namespace
}  // namespace zp::test
