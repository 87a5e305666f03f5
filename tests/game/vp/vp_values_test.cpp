// SPDX-License-Identifier: MIT
// The vp layer's parts that need no running engine: sprites and their draw specifications, rectangles,
// the value types and the pixel writer, class identity and casts, messages, preferences, files and the
// string table.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "game/vp/engine_factory.h"
#include "tests/engine/files/file_test_support.h"

namespace {

using namespace QN50;

std::string Str(const TString& text) {
    return text.CStr();
}

// Wraps a newly created engine sprite, so no two tests or cases share a transform, flags or
// children.
std::shared_ptr<vpCSpriteKV> NewSprite(int32_t layer = 0) {
    return std::make_shared<vpCSpriteKV>(TSprite::Create(layer));
}

// The rectangle comes in as position and size but is stored as edges. Each input is cut to 16 bits
// first and the edges are added up afterwards, so an edge itself may go past 65535.
TEST(VpSprite, SourceRectanglesAreSixteenBitAndClearEveryOtherFlag) {
    struct TCase {
        int x, y, width, height;
        TRect expected;
    };
    // Width 70000 keeps 70000 - 65536 = 4464 and height 65536 keeps 0. An x of -1 becomes 65535,
    // and its right edge is 65535 + 1 = 65536, which does not wrap back to 0.
    const TCase cases[] = {
        {10, 20, 30, 40, TRect(10, 20, 40, 60)},
        {0, 0, 70000, 65536, TRect(0, 0, 70000 - 65536, 0)},
        {-1, 5, 1, 1, TRect(65535, 5, 65536, 6)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.x);
        auto sprite = NewSprite();
        std::shared_ptr<vpIDrawSpec> spec = sprite->GetDrawSpec();
        // Both flips are set beforehand to show that SetSourceRect replaces the flag word instead
        // of adding a bit to it.
        spec->GetSpec()->flags = TDrawSpec::kFlipHorizontal | TDrawSpec::kFlipVertical;
        spec->SetSourceRect(c.x, c.y, c.width, c.height);
        const TDrawSpec& engine = sprite->sprite->GetSpec();
        // Compared for equality, not tested as a bit, so a flip left over would fail here.
        EXPECT_EQ(engine.flags, TDrawSpec::kUseSourceRect);
        EXPECT_EQ(engine.sourceRect.left, c.expected.left);
        EXPECT_EQ(engine.sourceRect.top, c.expected.top);
        EXPECT_EQ(engine.sourceRect.right, c.expected.right);
        EXPECT_EQ(engine.sourceRect.bottom, c.expected.bottom);

        // Copying takes the rectangle and the flag word 4 alone.
        auto other = NewSprite();
        // The target starts with flags the source lacks; after the copy neither of them may
        // remain.
        other->GetSpriteRef()->GetSpec().flags = TDrawSpec::kFlipVertical | TDrawSpec::kUseOrigin;
        other->GetDrawSpec()->CopySourceRect(spec);
        EXPECT_EQ(other->GetSpriteRef()->GetSpec().flags, TDrawSpec::kUseSourceRect);
        EXPECT_EQ(other->GetSpriteRef()->GetSpec().sourceRect.right, c.expected.right);
    }
}

// In the transform, rows 0 and 1 hold rotation and scale and row 2 holds the position. The calls
// differ in which entries they overwrite, so their order matters to the result.
TEST(VpSprite, MatrixOperations) {
    auto sprite = NewSprite();
    std::shared_ptr<vpIDrawSpec> spec = sprite->GetDrawSpec();
    sprite->SetPosition(vpV3d(12.0f, -7.0f, 1.0f));
    EXPECT_FLOAT_EQ(sprite->GetPosition().x, 12.0f);
    EXPECT_FLOAT_EQ(sprite->GetPosition().y, -7.0f);

    // SetRotation after SetScale: an identity rotation with scale 1, the position kept.
    spec->SetScale(2.0f);
    sprite->SetRotation(0.0f);
    // A reference to the live transform, not a copy: the checks after the later calls read their
    // results through it.
    const TMat3& m = sprite->GetSpriteRef()->GetSpec().transform;
    EXPECT_FLOAT_EQ(m.rows[0].x, 1.0f);
    EXPECT_FLOAT_EQ(m.rows[0].y, 0.0f);
    EXPECT_FLOAT_EQ(m.rows[1].x, 0.0f);
    EXPECT_FLOAT_EQ(m.rows[1].y, 1.0f);
    EXPECT_FLOAT_EQ(m.rows[2].x, 12.0f);
    EXPECT_FLOAT_EQ(m.rows[2].y, -7.0f);

    // SetScale after a quarter turn writes only the diagonal.
    sprite->SetRotation(std::numbers::pi_v<float> / 2);
    spec->SetScale(3.0f);
    // After the quarter turn the diagonal is about 0, so a scale that multiplied would leave 0.
    // The 3 shows that the value is written over it, while the 1 and -1 beside it stay from the
    // turn.
    EXPECT_FLOAT_EQ(m.rows[0].x, 3.0f);
    EXPECT_NEAR(m.rows[0].y, 1.0f, 1e-6);
    EXPECT_NEAR(m.rows[1].x, -1.0f, 1e-6);
    EXPECT_FLOAT_EQ(m.rows[1].y, 3.0f);

    // Rotate multiplies: two quarter turns from identity are a half turn.
    auto turned = NewSprite();
    turned->Rotate(std::numbers::pi_v<float> / 2);
    turned->Rotate(std::numbers::pi_v<float> / 2);
    // The cosine of a half turn is -1; pi as a float is not exact, hence the tolerance.
    EXPECT_NEAR(turned->GetSpriteRef()->GetSpec().transform.rows[0].x, -1.0f, 1e-6);
    // SetDrawSpec copies the whole matrix, position included.
    turned->SetDrawSpec(sprite);
    // The 3 is the source sprite's diagonal, which replaces the -1 of the half turn.
    EXPECT_FLOAT_EQ(turned->GetSpriteRef()->GetSpec().transform.rows[0].x, 3.0f);
    EXPECT_FLOAT_EQ(turned->GetPosition().x, 12.0f);

    const vpCColourKV tint(0.25f, 0.5f, 0.75f, 1.0f);
    spec->SetColour(&tint);
    EXPECT_FLOAT_EQ(sprite->GetSpriteRef()->GetSpec().tint.g, 0.5f);
}

// A child's layer decides its place among its siblings, and changing it on an attached child moves
// that child at once. The lists are checked on the engine sprites, which the wrappers pass their
// calls on to.
TEST(VpSprite, LayersAreEightBitAndChildrenResort) {
    auto parent = NewSprite();
    auto a = NewSprite(5);
    auto b = NewSprite(10);
    parent->AddChild(a);
    parent->AddChild(b);
    // The lower layer comes first: 5 before 10.
    EXPECT_EQ(parent->GetSpriteRef()->GetChildren().GetFirst(), a->GetSpriteRef());
    // Only the low eight bits survive: 300 - 256 = 44, and 256 becomes 0.
    const std::vector<int> layers = {300, 256, 3};
    const std::vector<int> expected = {44, 0, 3};
    for (size_t i = 0; i < layers.size(); ++i) {
        b->SetLayer(layers[i]);  // the interface takes the layer as an unsigned byte
        EXPECT_EQ(b->GetSpriteRef()->GetLayer(), expected[i]);
    }
    // Layer 3 now sorts b in front of a's 5: the first child is b.
    EXPECT_EQ(parent->GetSpriteRef()->GetChildren().GetFirst(), b->GetSpriteRef());
    // Removal has to undo both directions, the parent's list and the child's link back to its
    // parent; the same holds for RemoveAllChildren below.
    parent->RemoveChild(b);
    EXPECT_EQ(parent->GetSpriteRef()->GetChildren().GetCount(), 1u);
    EXPECT_EQ(b->GetSpriteRef()->GetParent(), nullptr);
    parent->RemoveAllChildren();
    EXPECT_EQ(parent->GetSpriteRef()->GetChildren().GetCount(), 0u);
    EXPECT_EQ(a->GetSpriteRef()->GetParent(), nullptr);

    // The flag set through the wrapper must be the engine sprite's own, so it is read both ways.
    a->SetVisible(false);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_FALSE(a->GetSpriteRef()->IsVisible());
}

TEST(VpSprite, RectanglesAreHalfOpen) {
    // Left, top, right, bottom: the width is 30 - 10 = 20 and the height 50 - 20 = 30.
    vpCRectKV rect(TRect(10, 20, 30, 50));
    EXPECT_EQ(rect.GetWidth(), 20);
    EXPECT_EQ(rect.GetHeight(), 30);
    struct TCase {
        int x, y;
        bool inside;
    };
    // The left and top edges belong to the rectangle and the right and bottom ones do not: x = 29
    // is the last column inside and x = 30 is out. The last two points lie one step before the
    // left and the top edge.
    for (const TCase& c : {TCase{10, 20, true}, TCase{29, 49, true}, TCase{30, 25, false},
                           TCase{15, 50, false}, TCase{9, 25, false}, TCase{15, 19, false}}) {
        const vpPoint point(c.x, c.y);
        EXPECT_EQ(rect.Contains(&point), c.inside) << c.x << "," << c.y;
    }
}

TEST(VpValues, PointsAndVectorsKeepTheirOwnFields) {
    vpPoint a(1, 2);
    vpPoint b(a);
    b.x = 5;
    EXPECT_EQ(a.x, 1);
    // Read as the engine's type, the point must show the value written through the vp type.
    EXPECT_EQ(static_cast<const TPoint&>(b).x, 5);
    a = b;
    EXPECT_EQ(a.x, 5);
    b.y = 9;
    // The assignment copied the values, so the later write to b must not reach a.
    EXPECT_EQ(a.y, 2);
    const vpPoint fromEngine(TPoint(3, 4));
    EXPECT_EQ(fromEngine.y, 4);

    vpV3d v(1, 2, 3);
    vpV3d w = v;
    w.z = 7;
    EXPECT_FLOAT_EQ(v.z, 3);
    EXPECT_FLOAT_EQ(static_cast<const TVec3&>(w).z, 7);
}

// An assignment to the writer means two things: with a cursor it stores a pixel in the buffer,
// without one it sets the writer's own value. Code that fills a locked texture relies on the
// first.
TEST(VpValues, TheColourWriterFillsPixelsInRowOrder) {
    const vpCColour32KV red(255, 0, 0, 255);
    EXPECT_EQ(red.value, 0xFFFF0000u);
    const vpCColour32KV translucentBlue(0, 0, 255, 0x80);
    // Alpha sits in the top byte, followed by red, green and blue, so alpha 0x80 with full blue
    // gives 0x800000FF.
    EXPECT_EQ(translucentBlue.value, 0x800000FFu);

    std::vector<uint32_t> pixels(4, 0);
    vpCColour32KV writer;
    writer.SetCursor(pixels.data());
    writer = red;
    // Writing does not move the cursor, only the increment does. Two increments leave pixel 1 at
    // 0, and the blue lands in pixel 2.
    ++writer;
    ++writer;
    writer = translucentBlue;
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFFFF0000u, 0, 0x800000FFu, 0}));
    // Without a cursor, assignment takes the colour as a value.
    vpCColour32KV plain;
    plain = red;
    EXPECT_EQ(plain.value, red.value);
}

// A wrapper answers for its own class and also for the classes of the engine sprite it holds, so a
// caller can ask it about either.
TEST(VpIdentity, SpritesAndEffectsAnswerForTheirClasses) {
    auto sprite = NewSprite();
    EXPECT_TRUE(sprite->IsKindOf(vpCSpriteKV::GetClassId()));
    EXPECT_TRUE(sprite->IsKindOf(TSprite::GetClassId()));
    EXPECT_FALSE(sprite->IsKindOf(TFxSprite::GetClassId()));
    EXPECT_STREQ(sprite->GetClassName(), "vpCSpriteKV");

    auto fx = std::make_shared<vpCFxSpriteKV>(TFxSprite::Create(2, TString()));
    EXPECT_TRUE(fx->IsKindOf(vpCFxSpriteKV::GetClassId()));
    EXPECT_TRUE(fx->IsKindOf(TFxSprite::GetClassId()));
    EXPECT_TRUE(fx->IsKindOf(TSprite::GetClassId()));
    // The effect wrapper is not a kind of the plain sprite wrapper, although both hold sprites;
    // GetSprite below is the way to a plain view.
    EXPECT_FALSE(fx->IsKindOf(vpCSpriteKV::GetClassId()));
    EXPECT_TRUE(fx->sprite->IsKindOf(TFxSprite::GetClassId()));
    // The answer goes one way only: the engine sprite knows nothing of its wrapper.
    EXPECT_FALSE(fx->sprite->IsKindOf(vpCFxSpriteKV::GetClassId()));

    // SpriteCast shares ownership through the sprite's own link; a failed test gives nothing.
    std::shared_ptr<TFxSprite> cast = SpriteCast<TFxSprite>(fx->sprite.get());
    EXPECT_EQ(cast, fx->sprite);
    EXPECT_EQ(SpriteCast<TFxSprite>(sprite->GetSpriteRef().get()), nullptr);
    EXPECT_EQ(SpriteCast<TFxSprite>(nullptr), nullptr);
    // The view stands over the same engine sprite, not a copy, so layer 2 from the creation above
    // is seen through it.
    vpSpritePtr view = fx->GetSprite();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetSpriteRef(), fx->sprite);
    EXPECT_EQ(view->GetSpriteRef()->GetLayer(), 2);

    TEmitterLocus locus;
    TEmitterUp up;
    EXPECT_TRUE(locus.IsKindOf(TParticleFunction::GetClassId()));
    EXPECT_FALSE(locus.IsKindOf(TEmitterUp::GetClassId()));
    EXPECT_TRUE(up.IsKindOf(TEmitterUp::GetClassId()));
    // Both functions hold a usable value from construction, before any sprite is drawn; up is -1
    // because y grows down the screen.
    EXPECT_FLOAT_EQ(locus.value.x, 400.0f);
    EXPECT_FLOAT_EQ(up.value.y, -1.0f);
}

TEST(VpMessage, MessagesIdentifyAsEngineMessages) {
    // Covers a view over a message that exists already and a message the vp layer builds itself.
    // The view reports the engine message's class name, not one of its own.
    TMessage delivered(kButtonPress, "play", 3);
    vpCMessageKV view(&delivered);
    EXPECT_EQ(Str(view.GetName()), "play");
    EXPECT_TRUE(view.IsKindOf(TMessage::GetClassId()));
    EXPECT_STREQ(view.GetClassName(), delivered.GetClassName());

    // This window is made without an engine window, while windowView below stands for one; the
    // target checks depend on that difference.
    vpCWindowKV window;
    TWindow viewed;
    vpCWindowKV windowView(&viewed);
    vpCMessageKV own(kUserMessageBase, "ShowHint", &window);
    EXPECT_EQ(Str(own.GetName()), "ShowHint");
    EXPECT_EQ(own.GetType(), kUserMessageBase);
    EXPECT_EQ(own.GetParameter(), 0);
    // A game window wraps nothing; a view names the window it stands for.
    EXPECT_EQ(own.GetTarget(), nullptr);
    // The target is the engine window behind the view, not the address of the view.
    EXPECT_EQ(vpCMessageKV(0, "x", &windowView).GetTarget(), &viewed);
    EXPECT_EQ(vpCMessageKV(0, "x", nullptr).GetTarget(), nullptr);
}

class VpStorage : public qntest::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        // The user folder is made inside the temporary tree and set as a root, so what the tests
        // store stays within that tree.
        std::filesystem::create_directories(m_root / "user");
        SetFileSystemRoots((m_root / "user").c_str(), "", "");
        // Both settings are in place before a test creates its database.
        SetConfig("encryptionkey", "vp-test-key");
        SetConfig("installkey", "/games/vp");
    }
    void TearDown() override {
        ClearMemoryFiles();
        TempTree::TearDown();
    }
};

TEST_F(VpStorage, PreferencesFollowTheUserIndexRules) {
    {
        // Held in a block of its own, so the database is closed before the second one is opened on
        // the same data.
        std::shared_ptr<vpIPrefsDB> prefs = vpGetEngineFactory()->CreatePrefsDB();
        EXPECT_EQ(prefs->GetNumUsers(), 0);
        EXPECT_EQ(prefs->GetCurrentUser(), -1);
        // Writing for user 1 makes users 0 and 1.
        prefs->SetString("name", "Bo", 1, true);
        EXPECT_EQ(prefs->GetNumUsers(), 2);
        // A number is stored so that it can be read back as text too: 5 returns as "5".
        prefs->SetInt("Level", 5, 1, false);
        EXPECT_EQ(Str(prefs->GetString("Level", "", 1)), "5");
        EXPECT_EQ(prefs->GetInt("missing", 42, 1), 42);
        EXPECT_EQ(Str(prefs->GetString("missing", "dflt", 0)), "dflt");
        prefs->SetCurrentUser(1);
        EXPECT_EQ(prefs->GetCurrentUser(), 1);
        // -2 means the current user.
        EXPECT_EQ(Str(prefs->GetString("name", "", -2)), "Bo");
        // Although -2 stands for the current user when reading, setting it as the current user
        // leaves none, which reads as -1.
        prefs->SetCurrentUser(-2);
        EXPECT_EQ(prefs->GetCurrentUser(), -1);
        // User -1 holds values that belong to no numbered user, so this one outlasts the deletion
        // of user 0 below.
        prefs->SetInt("fullscreen", 0, -1, true);
        // Out of range: nothing changes.
        prefs->DeleteUser(7);
        EXPECT_EQ(prefs->GetNumUsers(), 2);
        prefs->DeleteUser(0);
        EXPECT_EQ(prefs->GetNumUsers(), 1);
        // The users after a deleted one move down by one: "Bo" was written for user 1 and is now
        // found at index 0.
        EXPECT_EQ(Str(prefs->GetString("name", "", 0)), "Bo");
    }
    // Deleting the vp object closes the database; a new one reads what was committed.
    std::shared_ptr<vpIPrefsDB> again = vpGetEngineFactory()->CreatePrefsDB();
    EXPECT_EQ(again->GetNumUsers(), 1);
    // The default asked for is 1, so a 0 can only come from the stored value.
    EXPECT_EQ(again->GetInt("fullscreen", 1, -1), 0);
}

TEST_F(VpStorage, FilesAndTheStringTable) {
    Write("assets/data/five.bin", "12345");
    Write("assets/strings.xml",
          "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
          "<Row><Cell><Data>hello</Data></Cell><Cell><Data>Hello %1% and %2%!</Data></Cell></Row>\n"
          "</Table></Worksheet></Workbook>\n");
    // Scanned only after both files are written, so that the scan finds them.
    ScanFolder("assets", "");

    std::shared_ptr<vpIFile> file = vpGetEngineFactory()->CreateFile();
    // The zeros do two jobs: they show that reading an unopened file leaves the buffer alone, and
    // they end the string after the three bytes read later.
    char buffer[8] = {};
    EXPECT_EQ(file->GetLength(), 0);
    file->Read(buffer, 4);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(file->Open("data/none.bin", 0));
    // A failed open leaves the object as it was, and the same object can then open another file.
    EXPECT_EQ(file->GetLength(), 0);
    EXPECT_TRUE(file->Open("data/five.bin", 0));
    EXPECT_EQ(file->GetLength(), 5);
    file->Read(buffer, 3);
    EXPECT_STREQ(buffer, "123");

    TStringTable table;
    EXPECT_TRUE(table.Load("strings.xml"));
    // Works on the table through a pointer, so the table is declared first and outlives it.
    vpCStringTableKV strings(&table);
    // Placeholders without a value become nothing, and the spaces around %1% both stay, hence the
    // double space.
    EXPECT_EQ(Str(strings.GetString("hello")), "Hello  and !");
    // An unknown name gives this marker text instead of an empty string.
    EXPECT_EQ(Str(strings.GetString("nothing")), "#####");
}

}  // namespace
