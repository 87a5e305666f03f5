// SPDX-License-Identifier: MIT
// Frame-animation files: the XML description with its inheritance rules, timelines and messages, the
// older binary ".anm" file behind "animreadoldscript", and what the animated texture makes of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/render/animated_texture.h"
#include "engine/render/draw_spec.h"
#include "engine/render/texture_atlas.h"
#include "tests/engine/render/animation_test_support.h"

namespace QN50 {
namespace {

using AnimFileTest = test::AnimationAssetTest;

// Writes descriptions and sheets through the fixture, loads them with TAnimatedTexture::Get and
// checks the resulting state, frames, timelines and log lines. XML input is given as text, while
// Anm lays out the binary form from the frames of TwoFrames. Files are written before they are
// loaded, and "animreadoldscript" has to be on before a ".anm" file can be read. Where a test
// looks at the state straight after Get, it passes true as the second argument. The sequence below
// packs the odd cases together: omitted attributes, a short xform, a repeated keyframe name and
// jumps that lead nowhere.
const char* kWalk = R"XML(<sequence name="walk" source="walk.fla">
  <img regx="3" regy="4" w="24" h="8" name="walk.png"/>
  <framelist>
    <frame name="a" x="0" y="0" w="8" h="8" regx="2" regy="3" xform="1 0 0 2 5 6" alpha="0.5">
      <anchor name="hand" x="1" y="2"/><anchor name="foot" x="3" y="4"/>
    </frame>
    <frame name="b" x="8" y="0" w="8" h="6"/>
    <frame name="c" x="16" y="0" w="6" h="8" regx="1" regy="1" xform="2 0"/>
  </framelist>
  <timeline name="loop" frametime="40" totaltime="120">
    <keyframe frame="1" name="start"/>
    <keyframe frame="2" time="Pause"/>
    <keyframe frame="3" jumpto="start"/>
    <keyframe frame="1" name="start"/>
  </timeline>
  <timeline name="hold" frametime="30">
    <keyframe frame="2" time="pause"/>
    <keyframe frame="1" jumpto="nowhere"/>
    <keyframe jumpto="1" lua="x()"/>
    <keyframe switchtotimeline="" lua="go()"/>
  </timeline>
  <script luascript="print(1)"/>
</sequence>)XML";

// Copies the keyframes into a plain vector. The result is empty when the cast yields no 2D
// timeline, so callers assert the size before they index it.
std::vector<T2dKeyFrame> KeyFrames(const TAnimationPtr& animation) {
    std::vector<T2dKeyFrame> out;
    std::shared_ptr<T2dAnimation> timeline = CastTo2dAnimation(animation);
    if (!timeline) return out;
    for (size_t i = 0; i < timeline->GetKeyFrames().GetCount(); ++i)
        out.push_back(timeline->GetKeyFrames().At(i));
    return out;
}

TEST_F(AnimFileTest, ReadsTheXmlDescription) {
    WriteSheet("walk.png", 24, 8);
    WriteFile("walk.xml", kWalk);
    // The setting for binary files is on while an XML file is loaded, which must not change how
    // the XML is read.
    SetConfig("animreadoldscript", "1");
    auto walk = TAnimatedTexture::Get("walk.xml?slow,proxyload", true);
    ASSERT_TRUE(walk);
    ASSERT_EQ(walk->GetState(), TAsset::kLoaded);
    EXPECT_FALSE(walk->GetAtlas()) << "proxyload";

    EXPECT_STREQ(walk->GetSequenceName().CStr(), "walk");
    EXPECT_STREQ(walk->GetSource().CStr(), "walk.fla");
    EXPECT_STREQ(walk->GetImageName().CStr(), "walk.png?slow,proxyload") << "the asset's options go on";
    EXPECT_STREQ(walk->GetScriptText().CStr(), "print(1)");
    EXPECT_EQ(walk->GetSheetArea().left, 3);
    // The bottom is the h value itself, 8, and not regy + h = 12.
    EXPECT_EQ(walk->GetSheetArea().bottom, 8);
    // Width and height are each the largest over the frames, 8x8, 8x6 and 6x8, so they need not
    // come from the same frame.
    EXPECT_EQ(walk->GetLargestFrameWidth(), 8);
    EXPECT_EQ(walk->GetLargestFrameHeight(), 8);

    ASSERT_EQ(walk->GetFrameCount(), 3);
    const TAnimationFrame& a = *walk->GetFrame(0);
    const TAnimationFrame& b = *walk->GetFrame(1);
    const TAnimationFrame& c = *walk->GetFrame(2);
    EXPECT_FLOAT_EQ(a.alpha, 0.5f);
    // Alpha is not inherited: the second frame gives none and gets 1, not the 0.5 of the frame
    // before it.
    EXPECT_FLOAT_EQ(b.alpha, 1.0f);
    ASSERT_EQ(a.anchors.size(), 2u);
    EXPECT_STREQ(a.anchors[1].name.CStr(), "foot");
    EXPECT_EQ(a.anchors[1].y, 4);
    EXPECT_TRUE(b.anchors.empty());
    EXPECT_EQ(walk->GetRegistration(1).x, 2) << "taken from the frame before";
    EXPECT_EQ(walk->GetRegistration(1).y, 3);
    EXPECT_EQ(walk->GetRegistration(2).x, 1);
    // An index past the last frame gives a registration of zero.
    EXPECT_EQ(walk->GetRegistration(7).x, 0);
    // The second frame has no xform and takes over all six values of the first. The third gives
    // just two, and the other four become 0 instead of coming from the frame before.
    const float expectedB[6] = {1, 0, 0, 2, 5, 6};
    const float expectedC[6] = {2, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(b.transform[i], expectedB[i]) << i;
        EXPECT_FLOAT_EQ(c.transform[i], expectedC[i]) << "values not given stay unset: " << i;
    }
    const TRect rect = walk->GetFrameRect(1);
    EXPECT_EQ(rect.left, 8);
    EXPECT_EQ(rect.right, 16);
    EXPECT_EQ(rect.bottom, 6);
    // Index 3 is one past the last frame and yields an empty rectangle.
    EXPECT_EQ(walk->GetFrameRect(3).right, 0);

    const std::vector<T2dKeyFrame> loop = KeyFrames(walk->GetAnimation("loop"));
    ASSERT_EQ(loop.size(), 4u);
    EXPECT_EQ(loop[0].frame, 0) << "files count frames from 1";
    EXPECT_EQ(loop[0].duration, 40);
    // "Pause" gives 0, neither the -1 of a real pause nor the timeline's frametime of 40.
    EXPECT_EQ(loop[1].duration, 0) << "only \"pause\" in lower case pauses";
    EXPECT_EQ(loop[2].command, kKeyFrameJump);
    // A jump to a name is stored as the keyframe's index and the name. Keyframes 0 and 3 are both
    // called "start", and the lower index wins.
    EXPECT_STREQ(loop[2].argument.CStr(), "0;start") << "the first keyframe of that name";
    // The length is totaltime in seconds: 120 ms become 0.12.
    EXPECT_FLOAT_EQ(walk->GetAnimation("loop")->GetLength(), 0.12f);

    const std::vector<T2dKeyFrame> hold = KeyFrames(walk->GetAnimation("hold"));
    ASSERT_EQ(hold.size(), 4u);
    EXPECT_EQ(hold[0].duration, -1);
    // An unknown name falls back to keyframe 0, and the log check below expects one message for
    // it.
    EXPECT_STREQ(hold[1].argument.CStr(), "0;nowhere");
    // A keyframe without a frame attribute holds -1.
    EXPECT_EQ(hold[2].frame, -1);
    EXPECT_EQ(hold[2].command, kKeyFrameJump) << "jumpto comes first";
    EXPECT_STREQ(hold[2].argument.CStr(), "1");
    EXPECT_EQ(hold[3].command, kKeyFrameLua) << "an empty switch does not count";
    EXPECT_STREQ(hold[3].argument.CStr(), "go()");
    // Without totaltime the length is the largest int32 in milliseconds, 2147483647. Floats of
    // that size in seconds are 0.25 apart, hence the tolerance.
    EXPECT_NEAR(walk->GetAnimation("hold")->GetLength(), 2147483.647f, 1.0f);
    EXPECT_EQ(LogCount("ANIM [walk.xml:hold] missing totaltime field"), 1u);
    EXPECT_EQ(LogCount("Frame name not found: nowhere"), 1u);

    // This lookup must come before the list of names is compared, because it is what puts "swim"
    // there. The names come out in alphabetical order, although the file has "loop" first.
    EXPECT_FALSE(walk->GetAnimation("swim"));
    EXPECT_EQ(walk->GetTimelineNames(), (std::vector<TString>{"hold", "loop", "swim"}))
        << "a name looked up in vain is remembered";

    // Frame selection.
    walk->SetFrame(-1);
    // Frame -1 means that no frame is selected, and the width is then 0.
    EXPECT_EQ(walk->GetWidth(), 0);
    walk->SetFrame(3);
    EXPECT_EQ(walk->GetCurrentFrame(), -1) << "the frame count itself is ignored";
    walk->SetFrame(2);
    EXPECT_EQ(walk->GetWidth(), 6);
    EXPECT_FALSE(walk->GetCurrentFrameTexture()) << "no atlas made frame textures";
}

TEST_F(AnimFileTest, BadDescriptionsFailWithTheirMessages) {
    struct TCase {
        const char* file;
        const char* text;
        const char* message;
    };
    // Each row supplies the part that the row above lacked, so the loader gets one check further
    // each time: sequence, img, framelist, frames.
    const TCase cases[] = {
        {"bad0.xml", "<!-- nothing -->", "Animation bad0.xml does not contain a sequence node"},
        {"bad1.xml", "<sequence/>", "Animation bad1.xml does not contain an img node"},
        {"bad2.xml", "<sequence><img name='s.png'/></sequence>",
         "Animation bad2.xml does not contain a framelist node"},
        {"bad3.xml", "<sequence><img name='s.png'/><framelist/></sequence>",
         "Animation bad3.xml does not contain any frames!"},
    };
    for (const auto& [file, text, message] : cases) {
        WriteFile(file, text);
        auto bad = TAnimatedTexture::Get(file, true);
        EXPECT_EQ(bad->GetState(), TAsset::kFailed) << message;
        EXPECT_EQ(LogCount(message), 1u) << message;
        // A failed asset stays usable as an object: it reports no frames, and Draw has to cope
        // with that.
        EXPECT_EQ(bad->GetFrameCount(), 0);
        bad->Draw(TDrawSpec());  // draws nothing
    }
}

TEST_F(AnimFileTest, FindsTheFileByNameAndDefaultTimeline) {
    WriteSheet("s.png", 12, 4);
    WriteFile("plain.xml",
              "<sequence><img name='s.png'/><framelist><frame w='4' h='4'/><frame x='4' w='4' h='4'/>"
              "<frame x='8' w='4' h='4'/></framelist></sequence>");
    auto plain = TAnimatedTexture::Get("plain", true);
    ASSERT_EQ(plain->GetState(), TAsset::kLoaded);
    // The file has no timeline, so "main" is made from the frames in order at 50 ms each; three of
    // them give the 0.15 s checked below.
    const std::vector<T2dKeyFrame> main = KeyFrames(plain->GetAnimation("main"));
    ASSERT_EQ(main.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(main[i].frame, i);
        EXPECT_EQ(main[i].duration, 50);
    }
    EXPECT_FLOAT_EQ(plain->GetAnimation("main")->GetLength(), 0.15f);

    // A "mask=" option must name an image; "image=" replaces the file's sheet.
    EXPECT_FALSE(TAnimatedTexture::Get("plain.xml?mask=nomask.png"));
    WriteSheet("other.png", 12, 4, 3);
    // The name from "image=" takes the place of s.png, and the complete option string, "image="
    // included, is still appended to it.
    auto other = TAnimatedTexture::Get("plain.xml?image=other.png,proxyload", true);
    ASSERT_TRUE(other);
    EXPECT_STREQ(other->GetImageName().CStr(), "other.png?image=other.png,proxyload");
    EXPECT_EQ(TAnimatedTexture::Get("plain.xml?image=other.png,proxyload"), other) << "cached";

    // The asset manager makes animated textures for "xml" files, found without the extension.
    EXPECT_TRUE(TextureCast<TAnimatedTexture>(
        std::static_pointer_cast<TTexture>(m_assets.Manager().LoadAsset("plain?proxyload"))));
}

// The binary layout, as a writer in the test lays it down.
std::string Anm(int32_t version, const std::vector<TAnimationFrame>& frames, const char* script = nullptr) {
    // Lays down the tagged blocks in the order ANIM, IMGN, FRMS and, if a script is given, SCRP.
    // Counts stand before the items they count, and the registration comes before the frame's
    // rectangle.
    test::TAnmWriter w;
    w.Tag("ANIM").Int(7).Int(version).String("hop").String("hop.fla");
    w.Tag("IMGN").Int(1).Int(2).Int(12).Int(4);
    // Version 1 has four more floats here, which version 2 leaves out; a reader that ignored the
    // version would lose its place.
    if (version == 1) w.Float(9).Float(9).Float(9).Float(9);
    w.String("s.png").String("");
    w.Tag("FRMS").Int(static_cast<int32_t>(frames.size()));
    for (const TAnimationFrame& f : frames) {
        w.Int(f.regX).Int(f.regY).Int(f.x).Int(f.y).Int(f.w).Int(f.h);
        // Version 1 files carry no alpha per frame, which is why the test expects 1 for "one.anm"
        // although the frame itself says 0.25.
        if (version > 1) w.Float(f.alpha);
        for (float v : f.transform) w.Float(v);
        w.String(f.name.CStr()).Int(static_cast<int32_t>(f.anchors.size()));
        for (const TFrameAnchor& a : f.anchors) w.Int(a.x).Int(a.y).String(a.name.CStr());
    }
    if (script) w.Tag("SCRP").String(script);
    return w.Bytes();
}

// The first frame has an alpha and an anchor but no transform, the second a transform but no
// anchor, so both forms are covered. MalformedBinaryFilesFail searches the bytes for the anchor
// name "tip", so renaming it breaks that test.
std::vector<TAnimationFrame> TwoFrames() {
    TAnimationFrame first;
    first.name = "up";
    first.w = first.h = 4;
    first.regX = 1;
    first.alpha = 0.25f;
    first.anchors.push_back({"tip", 3, 1});
    TAnimationFrame second;
    second.x = 4;
    second.w = 8;
    second.h = 4;
    const float transform[6] = {0, 1, -1, 0, 2, 3};
    std::copy(transform, transform + 6, second.transform);
    return {first, second};
}

TEST_F(AnimFileTest, ReadsBinaryFilesOnlyWithTheSetting) {
    WriteSheet("s.png", 12, 4);
    struct TCase {
        const char* file;
        std::string bytes;
        bool read;
        float firstAlpha;
        bool defaultTimeline;
    };
    const TCase cases[] = {
        {"one.anm", Anm(1, TwoFrames()), true, 1.0f, true},
        {"two.anm", Anm(2, TwoFrames()), true, 0.25f, true},
        {"scripted.anm", Anm(2, TwoFrames(), "go()"), true, 0.25f, false},
    };
    for (const TCase& c : cases) WriteFile(c.file, c.bytes);

    // The file exists, but with the setting still off a name without an extension does not lead to
    // it.
    auto off = TAnimatedTexture::Get("two?proxyload", true);
    EXPECT_EQ(off->GetState(), TAsset::kFailed) << "\".anm\" files need the setting";
    SetConfig("animreadoldscript", "1");
    for (const TCase& c : cases) {
        auto hop = TAnimatedTexture::Get(TString(c.file) + "?proxyload", true);
        ASSERT_EQ(hop->GetState(), TAsset::kLoaded) << c.file;
        EXPECT_STREQ(hop->GetSequenceName().CStr(), "hop");
        EXPECT_STREQ(hop->GetImageName().CStr(), "s.png?proxyload");
        ASSERT_EQ(hop->GetFrameCount(), 2) << c.file;
        EXPECT_FLOAT_EQ(hop->GetFrame(0)->alpha, c.firstAlpha) << c.file;
        EXPECT_FALSE(hop->GetFrame(0)->HasTransform());
        EXPECT_STREQ(hop->GetFrame(0)->anchors.at(0).name.CStr(), "tip");
        EXPECT_EQ(hop->GetRegistration(0).x, 1);
        EXPECT_FLOAT_EQ(hop->GetFrame(1)->transform[2], -1.0f);
        EXPECT_EQ(hop->GetLargestFrameWidth(), 8);
        // A file with its own script gets no "main" timeline; the other two do.
        EXPECT_EQ(static_cast<bool>(hop->GetAnimation("main")), c.defaultTimeline) << c.file;
    }
    auto scripted = TAnimatedTexture::Get("scripted.anm?proxyload");
    EXPECT_STREQ(scripted->GetScriptText().CStr(), "go()");
    // The added keepsurface makes this name differ from the one that failed before the setting was
    // turned on.
    auto found = TAnimatedTexture::Get("two?proxyload,keepsurface", true);
    EXPECT_EQ(found->GetState(), TAsset::kLoaded) << "found with \".anm\" once the setting is on";
}

TEST_F(AnimFileTest, MalformedBinaryFilesFail) {
    WriteSheet("s.png", 12, 4);
    SetConfig("animreadoldscript", "1");
    std::string wrongTag = Anm(2, TwoFrames());
    // Only one letter of the tag changes, so sizes and counts stay correct and the tag alone
    // causes the failure.
    wrongTag[wrongTag.find("FRMS")] = 'X';
    std::string cut = Anm(2, TwoFrames());
    // Keeps just the "t" of the anchor name, so its stored length of 3 runs past the end.
    cut.resize(cut.find("tip") + 1);
    test::TAnmWriter hugeCount;
    hugeCount.Tag("ANIM").Int(0).Int(2).String("").String("").Tag("IMGN").Int(0).Int(0).Int(0).Int(0);
    // The count promises 0x7FFFFFFF frames and nothing follows, so it has to be checked against
    // the file's size before it is relied on.
    hugeCount.String("s.png").String("").Tag("FRMS").Int(0x7FFFFFFF);
    test::TAnmWriter hugeString;
    // 1 << 30 stands where the length of the sequence name belongs, with only the four bytes of a
    // tag behind it.
    hugeString.Tag("ANIM").Int(0).Int(2).Int(1 << 30).Tag("IMGN");

    const std::pair<const char*, std::string> cases[] = {
        {"tag.anm", wrongTag},
        {"cut.anm", cut},
        {"count.anm", hugeCount.Bytes()},
        {"string.anm", hugeString.Bytes()},
    };
    for (const auto& [file, bytes] : cases) {
        WriteFile(file, bytes);
        auto bad = TAnimatedTexture::Get(TString(file) + "?proxyload", true);
        EXPECT_EQ(bad->GetState(), TAsset::kFailed) << file;
        EXPECT_EQ(bad->GetFrameCount(), 0) << file;
    }
    // The three are the cut file, the huge count and the huge string.
    EXPECT_EQ(LogCount("holds a count or a text longer than the file"), 3u) << "a wrong tag fails silently";
}

}  // namespace
}  // namespace QN50
