// SPDX-License-Identifier: MIT
// The player end to end: a generated scene in a program folder of its own, played in the offscreen window
// through the splash and logo pictures into its first screen, with clicks, keys and frames read back at
// fixed logic ticks (saved as screenshots in the build tree).
#include "player/elements/text.h"
#include "player/main/form_main.h"
#include "player/media/sound_player.h"
#include "player/scene/db.h"
#include "player/scene/file_util.h"
#include "player/script/wide_text.h"
#include "shim/canvas/canvas_window.h"
#include "shim/canvas/screenshot.h"
#include "shim/canvas/truetype_face.h"
#include "shim/log/log.h"
#include "shim/win/folders.h"
#include "shim/win/ini_file.h"
#include "tests/player/media/media_fixture.h"
#include "tests/tree_paths.h"
#include "tools/font_builder.h"
#include "tools/scene_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace zp::test {
namespace {

namespace fs = std::filesystem;
using shim::vcl::TMouseButton;

const char* const kScene = R"(<scene>
  <TZPDB Id="FormTest" FileRS="%save.dat" IniFile="settings.ini" InitScreen="@Main">
    <exInit>SHOWS := 0; SWITCHES := 0; STAGE := 0; SCORE := 5; INITS := 1</exInit>
    <exMouseDown>if ZPDB.STAGE = 0 then begin ZPDB.STAGE := 1; SetScreen(ZPDB.SECOND) end
else begin ZPDB.STAGE := 0; FastSetScreen(ZPDB.MAIN) end</exMouseDown>
    <exSetScreen>SWITCHES := SWITCHES + 1</exSetScreen>
    <exKeyDown>if KEYDOWNED = 65 then ZPDB.SCORE := ZPDB.SCORE + 1;
if KEYDOWNED = 83 then SaveState;
if KEYDOWNED = 76 then LoadState</exKeyDown>
    <exExit>SetIni('Def', 'Exited', '1')</exExit>
    <TZPScreen Id="Main" Vis="1"><exShow>ZPDB.SHOWS := ZPDB.SHOWS + 1</exShow></TZPScreen>
    <TZPScreen Id="Second" Vis="1"><exShow>ZPDB.SHOWS := ZPDB.SHOWS + 100</exShow></TZPScreen>
  </TZPDB>
</scene>)";

// Ticks of the sequence with the fixtures' one splash and one logo: the splash starts at tick 1 and shows
// for 100 ticks, the logo starts at tick 102, a black pause for the logos that are missing at 203, and the
// first screen takes over at 304.
constexpr int kSplashStart = 1;
constexpr int kLogoStart = 102;
constexpr int kPauseStart = 203;
constexpr int kSequenceEnd = 304;

class FormMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // In the build tree, wherever the test runs from.
        shots = qntest::BuildPath("tests/player/main/screenshots");
        fs::create_directories(shots);
        std::string pattern = (fs::temp_directory_path() / "zp_form_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        previous = shim::CurrentFolder();
        const fs::path fixtures = fs::path(qntest::BuildPath(QN_MEDIA_FIXTURES)) / "pictures" / "form";
        fs::create_directories(folder / "fsdata");
        fs::create_directories(folder / "logos");
        fs::copy_file(fixtures / "splash2.jpg", folder / "fsdata" / "splash2.jpg");
        fs::copy_file(fixtures / "logo1.jpg", folder / "logos" / "logo1.jpg");
        WriteScene(kScene);
    }
    // The scene file of a description, as "tessaly.zpv" beside the program.
    void WriteScene(const char* xml) {
        tools::TSceneDesc desc;
        std::string error, bytes;
        ASSERT_TRUE(tools::ParseSceneDescription(xml, ".", desc, error)) << error;
        ASSERT_TRUE(tools::EncodeScene(desc, bytes, error)) << error;
        ASSERT_TRUE(WriteFileAtomic((folder / "tessaly.zpv").string(), bytes));
    }
    // A picture of one colour beside the program, as a 32-bit bitmap.
    void WritePicture(const char* name, int width, int height, uint32_t argb) {
        WritePicture(name, width, height, std::vector<uint32_t>(size_t(width * height), argb));
    }
    // A picture of ARGB pixels, top row first.
    void WritePicture(const char* name, int width, int height, const std::vector<uint32_t>& pixels) {
        const auto data = test::ArgbBitmap(width, height, pixels);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    void TearDown() override {
        form.reset();
        shim::SetCurrentFolder(previous);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void Start(std::vector<std::string> arguments = {"/TESTMODE"}, int desktopWidth = 1920,
               int desktopHeight = 1080) {
        MakeForm(std::move(arguments), desktopWidth, desktopHeight);
        ASSERT_TRUE(form->Create());
    }
    // The form as Start makes it, not created yet.
    void MakeForm(std::vector<std::string> arguments = {"/TESTMODE"}, int desktopWidth = 1920,
                  int desktopHeight = 1080) {
        TFormOptions options;
        options.Arguments = std::move(arguments);
        options.ProgramFolder = folder.string();
        options.Clock = &clock;
        options.PulledAudio = pulledAudio;
        options.DesktopWidth = desktopWidth;
        options.DesktopHeight = desktopHeight;
        form = std::make_unique<TFormMain>(options);
    }
    TZPPlayer& Player() { return form->Player(); }
    TZPDB& Doc() { return *form->Player().Document(); }
    void TicksTo(uint32_t tick) {
        while (Player().Tick < tick) form->TimerProcess();
    }
    std::string Var(const std::string& name) {
        TVar v;
        return Doc().GetVar(name, v) ? v.Value.AsText() : "unknown";
    }
    // The frame as it would be shown now; saved as a screenshot when named.
    std::vector<uint32_t> Frame(const std::string& shot = {}) {
        // Read before any swap: after one, the back buffer may hold an older frame.
        form->DrawFrame();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(form->Window()->Canvas().ReadPixels(nullptr, pixels));
        if (!shot.empty()) {
            EXPECT_TRUE(shim::canvas::SaveScreenshot(form->Window()->Canvas(), (shots / shot).string()));
        }
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<size_t>(y) * TFormMain::kWidth + static_cast<size_t>(x)];
    }
    void Click(int x, int y) {
        form->FormMouseDown(TMouseButton::mbLeft, 0, x, y);
        form->FormMouseUp(TMouseButton::mbLeft, 0, x, y);
    }
    void Key(uint16_t key, shim::vcl::TShiftState shift = 0) { form->FormKeyDown(key, shift); }

    fs::path folder, shots;
    std::string previous;
    bool pulledAudio = true;  // else the device SDL_AUDIODRIVER names
    shim::canvas::TManualClock clock;
    std::unique_ptr<TFormMain> form;
};

// Colour channels within a tolerance (JPEG and blending are not exact).
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 10) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>(actual >> shift & 0xFF), e = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

constexpr uint32_t kSplash = 0xc03020, kLogo = 0x2060c0, kLogoCorner = 0xe0e0e0;

TEST_F(FormMainTest, PlaysTheSplashAndTheLogoIntoTheFirstScreen) {
    Start();
    EXPECT_EQ(form->SplashIndex(), 0);
    EXPECT_EQ(Var("INITS"), "unknown");  // nothing initialised before the logo

    TicksTo(kSplashStart + 50);
    auto pixels = Frame("splash_t051.png");
    // The splash fills the screen.
    EXPECT_TRUE(Near(At(pixels, 0, 0), kSplash));
    EXPECT_TRUE(Near(At(pixels, 512, 384), kSplash));
    EXPECT_TRUE(Near(At(pixels, 1023, 767), kSplash));

    TicksTo(kLogoStart + 9);
    pixels = Frame();
    // Fading in: the logo over the colour of its top-left pixel, part way.
    const uint32_t fading = At(pixels, 512, 384);
    EXPECT_GT(fading >> 16 & 0xFF, 0x30u);
    EXPECT_LT(fading >> 16 & 0xFF, 0xd0u);

    TicksTo(kLogoStart + 50);
    pixels = Frame("logo_t152.png");
    // The logo at its own size in the middle, the rest filled with its top-left pixel.
    EXPECT_TRUE(Near(At(pixels, 5, 5), kLogoCorner));
    EXPECT_TRUE(Near(At(pixels, 512, 384), kLogo));
    EXPECT_TRUE(Near(At(pixels, 450, 338), kLogoCorner));
    EXPECT_TRUE(Near(At(pixels, 470, 350), kLogo));
    EXPECT_TRUE(Near(At(pixels, 440, 384), kLogoCorner));
    // The scene initialised behind the first logo.
    EXPECT_EQ(Var("INITS"), "1");
    EXPECT_EQ(Var("SHOWS"), "0");

    TicksTo(kPauseStart + 50);
    pixels = Frame("pause_t253.png");
    EXPECT_EQ(At(pixels, 512, 384) & 0xFFFFFF, 0u);
    EXPECT_EQ(Var("SHOWS"), "1");  // shown during the pause
    EXPECT_EQ(form->SplashIndex(), TFormMain::kLastLogo);

    TicksTo(kSequenceEnd);
    EXPECT_EQ(form->SplashIndex(), -1);
    EXPECT_EQ(Player().CurrentScreen, Doc().ChildById("Main"));
    EXPECT_EQ(Var("SHOWS"), "1");
    Frame("first_screen_t304.png");

    // The timer drives the same ticks from its clock: at most ten a frame.
    const uint32_t before = Player().Tick;
    for (int i = 0; i < 5; ++i) {
        clock.Advance(1.0);
        form->Timer().Idle();
    }
    EXPECT_EQ(Player().Tick, before + 50);
}

TEST_F(FormMainTest, APressDuringAPictureSkipsToItsFadeOut) {
    Start();
    TicksTo(kSplashStart + 10);
    form->FormMouseDown(TMouseButton::mbLeft, 0, 10, 10);
    EXPECT_EQ(form->SplashTick(), 10);  // fading in: nothing happens
    TicksTo(kSplashStart + 30);
    form->FormMouseDown(TMouseButton::mbLeft, 0, 10, 10);
    EXPECT_EQ(form->SplashTick(), TFormMain::kFadeOutStart);
    // The rest of the splash is its fade-out: the logo comes 17 ticks later.
    TicksTo(Player().Tick + TFormMain::kSplashTicks - TFormMain::kFadeOutStart + 1);
    EXPECT_EQ(form->SplashTick(), 0);
    EXPECT_EQ(form->SplashIndex(), 1);
}

TEST_F(FormMainTest, ClicksSwitchScreensByScript) {
    Start();
    TicksTo(kSequenceEnd);
    TZPElement* main = Doc().ChildById("Main");
    TZPElement* second = Doc().ChildById("Second");
    Click(100, 100);
    // SetScreen leaves the switch pending; the next tick completes it without a loading screen.
    EXPECT_TRUE(Player().LoadingPending);
    EXPECT_EQ(Player().CurrentScreen, main);
    Click(100, 100);  // ignored while loading
    form->TimerProcess();
    EXPECT_FALSE(Player().LoadingPending);
    EXPECT_EQ(Player().CurrentScreen, second);
    EXPECT_EQ(Var("SWITCHES"), "1");
    EXPECT_EQ(Var("SHOWS"), "101");
    // FastSetScreen switches at once.
    Click(200, 200);
    EXPECT_EQ(Player().CurrentScreen, main);
    EXPECT_EQ(Var("SWITCHES"), "2");
    EXPECT_EQ(Var("SHOWS"), "102");
    EXPECT_EQ(Var("MOUSEDOWN"), "False");
}

TEST_F(FormMainTest, ASaveAndLoadRoundTripRestoresTheState) {
    Start();
    TicksTo(kSequenceEnd);
    Key('A');
    EXPECT_EQ(Var("SCORE"), "6");
    Key('S');
    EXPECT_TRUE(fs::exists(folder / "save.dat"));
    Key('A');
    Key('A');
    EXPECT_EQ(Var("SCORE"), "8");
    Key('L');
    EXPECT_EQ(Var("SCORE"), "6");
    // Only what changed since the start is saved: a value changed after the save stays as it is.
    Click(100, 100);
    Key('L');
    EXPECT_EQ(Var("STAGE"), "1");
    EXPECT_EQ(Var("SCORE"), "6");
}

TEST_F(FormMainTest, AltEnterInTestModeWritesTheChoiceButStaysWindowed) {
    Start();
    TicksTo(kSequenceEnd);
    EXPECT_FALSE(Player().FullScreen);
    Key(13, shim::vcl::ssAlt);
    EXPECT_EQ(shim::IniFile((folder / "settings.ini").string()).ReadString("Def", "FS", ""), "1");
    EXPECT_TRUE(form->Window()->Windowed());
    // Test mode takes the choice back each time: the next Alt+Enter asks for full screen again.
    fs::remove(folder / "settings.ini");
    Key(13, shim::vcl::ssAlt);
    EXPECT_EQ(shim::IniFile((folder / "settings.ini").string()).ReadString("Def", "FS", ""), "1");
    EXPECT_TRUE(form->Window()->Windowed());
    EXPECT_EQ(Var("KEYDOWNED"), "13");
}

TEST_F(FormMainTest, ADesktopTooSmallForTheWindowKeepsFullScreen) {
    Start({}, 1024, 768);
    EXPECT_TRUE(Player().ScreenTooSmall);
    EXPECT_TRUE(Player().FullScreen);
    EXPECT_FALSE(form->Window()->Windowed());
    EXPECT_EQ(Var("WINMODEENABLE"), "0");
}

TEST_F(FormMainTest, ClosingRunsTheExitScript) {
    Start();
    TicksTo(kSequenceEnd);
    form->Close();
    EXPECT_TRUE(form->Closed());
    EXPECT_EQ(Player().Document(), nullptr);
    EXPECT_EQ(shim::IniFile((folder / "settings.ini").string()).ReadString("Def", "Exited", ""), "1");
}

// A screen with an element of each drawing class: a plain image, a turned and scaled one, an embedded
// screen, an animation showing its frames, an embedded animation, a particle effect and an image list.
const char* const kElementsScene = R"(<scene>
  <TZPDB Id="Elements" InitScreen="@Main">
    <exInit>REDS := 0</exInit>
    <TZPScreen Id="Main" Vis="1" ImBack="back.bmp">
      <TZPImage Id="Red" imImage="red.bmp" X="100" Y="100">
        <exMouseDown>ZPDB.REDS := ZPDB.REDS + 1</exMouseDown>
      </TZPImage>
      <TZPImage Id="Turned" imImage="green.bmp" X="400" Y="150" PosHor="phCenter" PosVert="pvCenter" Angle="45"
                Scale="1.5"/>
      <TZPExScreen Id="Inset" obScreen="@Panel" X="700" Y="100"/>
      <TZPAnim Id="Anim" X="100" Y="400" ShowAn="1" Active="1" Rep="1">
        <TZPAnKey Count="9"><TZPImage Id="Dot" imImage="yellow.bmp"/></TZPAnKey>
        <TZPAnKey Count="9"><TZPImage Id="Dot" imImage="yellow.bmp" X="100"/></TZPAnKey>
      </TZPAnim>
      <TZPExAnim Id="Shown" obAnim="@Anim" X="100" Y="550"/>
      <TZPEffect Id="Sparks" X="300" Y="650" EffectFN="sparks.bin" DAnim="1" Active="1" hxColor="$FF0000"/>
      <TZPImList Id="List" X="500" Y="400" SizeX="210" SizeY="100" ColCount="2" RowCount="1" Space="10">
        <exInit>ListAdd(SELF, ZPDB.MAIN.RED); ListAdd(SELF, ZPDB.MAIN.TURNED)</exInit>
      </TZPImList>
    </TZPScreen>
    <TZPScreen Id="Panel" ImBack="blue.bmp">
      <TZPImage Id="Spot" imImage="white.bmp" X="10" Y="10"/>
    </TZPScreen>
  </TZPDB>
</scene>)";

TEST_F(FormMainTest, AScreenWithEachElementClassIsDrawnAndClicked) {
    WriteScene(kElementsScene);
    WritePicture("back.bmp", 1024, 768, 0xFF202020);
    WritePicture("red.bmp", 100, 100, 0xFFFF0000);
    WritePicture("green.bmp", 60, 60, 0xFF00FF00);
    WritePicture("blue.bmp", 200, 100, 0xFF0000FF);
    WritePicture("white.bmp", 20, 20, 0xFFFFFFFF);
    WritePicture("yellow.bmp", 20, 20, 0xFFFFFF00);
    WritePicture("particles.bmp", 8, 8, 0xFFFFFFFF);
    // Particles that stay where they are born, white and whole, 30 a second for 100 s, living 5 s.
    std::vector<uint8_t> sparks(136, 0);
    auto field = [&sparks](size_t at, auto value) { std::memcpy(sparks.data() + at, &value, 4); };
    field(4, int32_t{-1});
    field(12, uint32_t{1284});
    field(16, int32_t{30});
    field(20, 100.0f);
    field(24, 5.0f);
    field(28, 5.0f);
    for (size_t at : {76, 80, 84}) field(at, 1.0f);
    for (size_t at : {108, 112, 116}) field(at, uint32_t{0xFFFFFFFF});
    field(128, 0.5f);
    std::ofstream(folder / "sparks.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(sparks.data()), static_cast<std::streamsize>(sparks.size()));

    Start();
    TicksTo(kSequenceEnd + 13);
    // The embedded animation shows frame 5 (once the animation has its frames: it was drawn).
    Frame();
    TVar pos;
    pos.Value = TValue::Integer(5);
    ASSERT_TRUE(Doc().ChildById("Main")->Child(4)->SetVar("POS", pos));
    TZPElement* anim = Doc().ChildById("Main")->Child(3);
    ASSERT_TRUE(anim->GetVar("POS", pos));
    const int frame = std::stoi(pos.Value.AsText());
    const auto pixels = Frame("elements.png");
    constexpr uint32_t kBack = 0x202020, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF,
                       kWhite = 0xFFFFFF, kYellow = 0xFFFF00;
    // The plain image, and the turned one: its centre and axes, not the corners of its bounding square.
    EXPECT_TRUE(Near(At(pixels, 150, 150), kRed));
    EXPECT_TRUE(Near(At(pixels, 400, 150), kGreen));
    EXPECT_TRUE(Near(At(pixels, 455, 150), kGreen));
    EXPECT_TRUE(Near(At(pixels, 440, 190), kBack));
    // The embedded screen: its background and its image.
    EXPECT_TRUE(Near(At(pixels, 850, 180), kBlue));
    EXPECT_TRUE(Near(At(pixels, 720, 120), kWhite));
    // The animation at its current frame (ten frames out, ten back), the embedded one at frame 5.
    const int x = frame < 10 ? frame * 10 : 100 - (frame - 10) * 10;
    EXPECT_TRUE(Near(At(pixels, 100 + x + 10, 410), kYellow)) << "frame " << frame;
    EXPECT_TRUE(Near(At(pixels, 100 + x + 30, 410), kBack)) << "frame " << frame;
    EXPECT_TRUE(Near(At(pixels, 160, 560), kYellow));
    // The effect's particles at its emitter, masked by its colour.
    EXPECT_TRUE(Near(At(pixels, 300, 650), kRed));
    EXPECT_TRUE(Near(At(pixels, 310, 650), kBack));
    // The list: the red picture in its first cell, the green one fitted and turned in the second.
    EXPECT_TRUE(Near(At(pixels, 550, 450), kRed));
    EXPECT_TRUE(Near(At(pixels, 660, 450), kGreen));
    EXPECT_TRUE(Near(At(pixels, 615, 405), kBack));

    // A click on the image and one on its entry in the list both reach its script.
    Click(150, 150);
    Click(550, 450);
    Click(660, 450);
    EXPECT_EQ(Var("REDS"), "2");
}

// Shapes: a box, a pie, and a masked shape A taking the alpha of the masked shape B (which shows nothing).
const char* const kShapesScene = R"(<scene>
  <TZPDB Id="Shapes" InitScreen="@Main">
    <TZPScreen Id="Main" Vis="1" ImBack="back.bmp">
      <TZPShape Id="Box" X="600" Y="100" SizeX="100" SizeY="50" hxColor="$00FF00"/>
      <TZPShape Id="Pie" X="600" Y="300" ShapeType="stCircle" Par1="90" Par2="0" Par3="1" hxColor="$FFFF00"/>
      <TZPShape Id="A" X="100" Y="100" Masked="1" obMask="@B">
        <TZPImage Id="Red" imImage="red.bmp"/>
      </TZPShape>
      <TZPShape Id="B" X="300" Y="100" Masked="1">
        <TZPImage Id="Half" imImage="half.bmp"/>
      </TZPShape>
    </TZPScreen>
  </TZPDB>
</scene>)";

TEST_F(FormMainTest, ShapesDrawBoxesPiesAndMaskedPictures) {
    WriteScene(kShapesScene);
    WritePicture("back.bmp", 1024, 768, 0xFF202020);
    WritePicture("red.bmp", 100, 100, 0xFFFF0000);
    WritePicture("half.bmp", 50, 100, 0xFFFFFFFF);
    Start();
    TicksTo(kSequenceEnd + 2);
    Frame();  // B's picture is made after A's in a frame: A takes it from the frame before
    const auto pixels = Frame("shapes.png");
    constexpr uint32_t kBack = 0x202020;
    EXPECT_TRUE(Near(At(pixels, 650, 125), 0x00FF00));
    EXPECT_TRUE(Near(At(pixels, 680, 320), 0xFFFF00));  // the quarter between the top and the right
    EXPECT_TRUE(Near(At(pixels, 620, 380), kBack));
    EXPECT_TRUE(Near(At(pixels, 125, 150), 0xFF0000));  // A where B's picture is opaque
    EXPECT_TRUE(Near(At(pixels, 175, 150), kBack));     // and not where it is transparent
    EXPECT_TRUE(Near(At(pixels, 325, 150), kBack));     // B itself shows nothing
}

// Filtered shapes: a red picture turned grey through a fully opaque mask, and the same picture windowed
// from a picture shape, mosaicked and drawn at twice its size.
const char* const kFilteredScene = R"(<scene>
  <TZPDB Id="Filtered" InitScreen="@Main">
    <TZPScreen Id="Main" Vis="1" ImBack="back.bmp">
      <TZPShapeEff Id="Grey" X="100" Y="100" Masked="1" obMask="@Mask" Filter="flGrayscale">
        <TZPImage Id="Red" imImage="red.bmp"/>
      </TZPShapeEff>
      <TZPShapeEff Id="Tiles" X="300" Y="100" SizeX="50" SizeY="50" Scale="2" Masked="1" obMask="@Small"
                   obPicture="@Source" PictX="10" PictY="0" Filter="flMosaic" Par1="25" Par2="50"/>
      <TZPShape Id="Mask" X="600" Y="100" Masked="1"><TZPImage Id="Opaque" imImage="white.bmp"/></TZPShape>
      <TZPShape Id="Small" X="600" Y="300" SizeX="50" SizeY="50" Masked="1">
        <TZPImage Id="Opaque2" imImage="white.bmp"/>
      </TZPShape>
      <TZPShape Id="Source" X="800" Y="300" Masked="1"><TZPImage Id="Stripes" imImage="stripes.bmp"/></TZPShape>
    </TZPScreen>
  </TZPDB>
</scene>)";

TEST_F(FormMainTest, FilteredShapesShowTheirFilteredPictures) {
    WriteScene(kFilteredScene);
    WritePicture("back.bmp", 1024, 768, 0xFF202020);
    WritePicture("red.bmp", 100, 100, 0xFFFF0000);
    WritePicture("white.bmp", 100, 100, 0xFFFFFFFF);
    // Columns 0-29 blue, 30-99 green: the window from column 10 holds 20 blue and 30 green columns, and its
    // first mosaic block 20 blue and 5 green.
    std::vector<uint32_t> stripes(100 * 100);
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 100 < 30 ? 0xFF0000FF : 0xFF00FF00;
    WritePicture("stripes.bmp", 100, 100, stripes);
    Start();
    TicksTo(kSequenceEnd + 2);
    Frame();  // the masks and the picture shape are made after the shapes that use them
    const auto pixels = Frame("filtered.png");
    EXPECT_TRUE(Near(At(pixels, 150, 150), 0x4C4C4C));
    EXPECT_TRUE(Near(At(pixels, 650, 150), 0x202020));  // the masks show nothing themselves
    // Scaled twice from its corner: 100 x 100 pixels, the mean of blue and green on the left half, green on
    // the right.
    EXPECT_TRUE(Near(At(pixels, 320, 150), 0x0033CC));
    EXPECT_TRUE(Near(At(pixels, 345, 150), 0x0033CC));
    EXPECT_TRUE(Near(At(pixels, 380, 150), 0x00FF00));
    EXPECT_TRUE(Near(At(pixels, 380, 195), 0x00FF00));
    EXPECT_TRUE(Near(At(pixels, 410, 150), 0x202020));
}

// Texts in the bitmap font of the scene's font archive, and in Unicode mode a text typed into.
const char* const kTextScene = R"(<scene>
  <TZPDB Id="Texts" InitScreen="@Main" FileFonts="fonts.fnt">
    <TZPScreen Id="Main" Vis="1" ImBack="back.bmp">
      <TZPText Id="Plain" X="50" Y="50" SizeX="300" SizeY="100" Font="Sans" EnEnter="1" AutoEnter="1"
               PosHor="phCenter" hxColor2="$FFFF00" hxTrans2="255"/>
      <TZPText Id="Typed" X="100" Y="300" SizeX="600" SizeY="60" Font="Sans" PosHor="phCenter"
               PosVert="pvCenter" hxTrans2="255"/>
      <TZPText Id="Glyphs" X="100" Y="500" SizeX="600" SizeY="60" Font="Sans" EnEnter="1" hxTrans2="255"/>
    </TZPScreen>
  </TZPDB>
</scene>)";

class TextFormTest : public FormMainTest {
protected:
    void SetUp() override {
        FormMainTest::SetUp();
        WriteScene(kTextScene);
        WritePicture("back.bmp", 1024, 768, 0xFF000040);
        zp::TFontData sans;
        std::string error;
        ASSERT_TRUE(tools::BuildBitmapFont(shim::canvas::DefaultFacePath(), 24, "Sans", sans, error)) << error;
        std::ofstream(folder / "fonts.fnt", std::ios::binary) << EncodeFontArchive({sans});
    }
    TZPText* Text(const std::string& id) {
        TZPElement* screen = Doc().ChildById("Main");
        for (int i = 0; screen && i < screen->ChildCount(); ++i)
            if (screen->Child(i)->Id() == id) return dynamic_cast<TZPText*>(screen->Child(i));
        return nullptr;
    }
    // Pixels of the rectangle brighter than the background in red.
    static int Bright(const std::vector<uint32_t>& pixels, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += (At(pixels, x, y) >> 16 & 0xFF) > 0x80;
        return n;
    }
};

TEST_F(TextFormTest, TextsDrawInTheBitmapFontWrappedAndAligned) {
    Start();
    TicksTo(kSequenceEnd + 2);
    TZPText* plain = Text("Plain");
    ASSERT_NE(plain, nullptr);
    // A box a pixel narrower than the whole text: "Hello" and "world", each centred.
    const int full = int(plain->TextWidth("Hello world")), second = int(plain->TextWidth("world"));
    const int line = int(Doc().Fonts().Find("Sans")->TextHeight(1));
    plain->SetText("Hello world");
    plain->SetSizeX(full - 1);
    EXPECT_EQ(plain->LineCount(), 2);
    const auto pixels = Frame("text_bitmap.png");
    const int left2 = 50 + (full - 1 - second) / 2;
    EXPECT_GT(Bright(pixels, 50, 50, 50 + full, 50 + line), 100);
    EXPECT_GT(Bright(pixels, left2, 50 + line, left2 + second, 50 + 2 * line), 50);
    EXPECT_EQ(Bright(pixels, 50, 50 + line, left2 - 2, 50 + 2 * line), 0);
    EXPECT_EQ(Bright(pixels, 0, 50 + 2 * line + 2, 1024, 768), 0);  // the other texts are empty
}

TEST_F(TextFormTest, TypedCyrillicTextShowsInUnicodeMode) {
    fs::create_directories(folder / "unicode");
    std::vector<char16_t> codes;
    for (char16_t c = 0x20; c < 0x7F; ++c) codes.push_back(c);
    for (char16_t c = 0x410; c < 0x450; ++c) codes.push_back(c);
    std::string error;
    ASSERT_TRUE(tools::WriteUnicodeGlyphs(shim::canvas::DefaultFacePath(), 30, codes, "DejaVu Sans",
                                          (folder / "unicode").string(), error))
        << error;
    fs::copy_file(shim::canvas::DefaultFacePath(), folder / "unicode" / "unicode.ttf");
    Start();
    TicksTo(kSequenceEnd + 2);
    ASSERT_TRUE(Doc().UnicodeMode());
    TZPText* typed = Text("Typed");
    ASSERT_NE(typed, nullptr);
    Player().FocusedText = typed;
    for (char16_t c : std::u16string(u"Привет")) form->WMChar(c);
    EXPECT_EQ(WideFromProgramText(typed->Text()), u"Привет");
    // And a text of the scene drawn from the glyph picture.
    Text("Glyphs")->SetText(ProgramTextFromWide(u"Мир"));
    const auto pixels = Frame("text_unicode_typed.png");
    // The typed word is one picture centred in its box.
    EXPECT_GT(Bright(pixels, 300, 310, 500, 350), 200);
    EXPECT_EQ(Bright(pixels, 100, 300, 250, 360), 0);
    TVar width;
    ASSERT_TRUE(typed->GetVar("TEXTSZ", width));
    double w = 0;
    ASSERT_TRUE(width.Value.ToNumber(w));
    EXPECT_GT(w, 50);
    EXPECT_LT(w, 200);
    EXPECT_GT(Bright(pixels, 100, 500, 200, 530), 50);  // "Мир" from the left of its box
    EXPECT_EQ(Bright(pixels, 250, 500, 700, 560), 0);
}

// An environment variable set for a scope, then put back as it was.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Every log line while it lives.
class TLogLines {
public:
    TLogLines() : previous_(shim::SetLogHook([this](std::string_view line) { lines.emplace_back(line); })) {}
    ~TLogLines() { shim::SetLogHook(previous_); }
    std::vector<std::string> lines;

private:
    shim::TLogHook previous_;
};

// The loudest sample of the stereo mix SDL's disk driver writes, in its bytes [from, from + bytes), waiting
// for the driver (it writes in real time) to get that far.
int PeakOfMix(const fs::path& file, uintmax_t from, uintmax_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    while (fs::file_size(file, ec) < from + bytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<int16_t> mix(bytes / 2);
    in.read(reinterpret_cast<char*>(mix.data()), static_cast<std::streamsize>(bytes));
    mix.resize(static_cast<size_t>(in.gcount()) / 2);
    int peak = 0;
    for (int16_t v : mix) peak = std::max(peak, std::abs(int{v}));
    return peak;
}

// The demo scene the run command plays, built beside the program by mkscene, heard through SDL's disk
// audio driver.
TEST_F(FormMainTest, TheDemoScenePlaysBothScreens) {
    fs::remove_all(folder / "fsdata");
    fs::remove_all(folder / "logos");
    for (const char* name : {"tessaly.zpv", "tessaly.zps", "fonts.fnt", "aliases.ini"})
        fs::copy_file(qntest::BuildPath(name), folder / name, fs::copy_options::overwrite_existing);
    const fs::path mixFile = folder / "mix.raw";
    TScopedEnv driver("SDL_AUDIODRIVER", "disk"), output("SDL_DISKAUDIOFILE", mixFile.string());
    pulledAudio = false;
    TLogLines log;
    Start();
    ASSERT_FALSE(form->Bass().Muted());
    // The start-up pictures of its store: the splash, then the logo, numbered the tenth so that the
    // sequence ends with it: the first screen follows at once, with no black pause, and the pictures the
    // sequence looks for in vain leave no line in the log.
    while (form->SplashIndex() != -1 && Player().Tick < 1000) form->TimerProcess();
    EXPECT_EQ(Player().Tick, uint32_t(kPauseStart));
    ASSERT_EQ(Player().CurrentScreen, Doc().ChildById("Main"));
    for (const std::string& line : log.lines) EXPECT_EQ(line.find("neither beside"), std::string::npos) << line;

    // Its tune is heard within a second of the first screen: thirty ticks at their own pace, and the mix of
    // the second since the screen came is not silent (the end of the sequence stops what plays before).
    const uintmax_t screenShown = fs::file_size(mixFile) / 4 * 4;
    for (int i = 0; i < 30; ++i) {
        form->TimerProcess();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    EXPECT_GT(PeakOfMix(mixFile, screenShown, 44100 * 4), 300);

    auto pixels = Frame("demo_main.png");
    // The hint's letters, dark over the light bottom of the background, out to where it names the puzzle.
    int dark = 0, farRight = 0;
    for (int y = 700; y < 740; ++y)
        for (int x = 40; x < 620; ++x) {
            const bool d = (At(pixels, x, y) >> 8 & 0xFF) < 0x60;
            dark += d;
            farRight += d && x > 480;
        }
    EXPECT_GT(dark, 200);
    EXPECT_GT(farRight, 20);
    // The glow over the star lights up under the mouse and fades after it leaves.
    form->FormMouseMove(0, 880, 140);
    TicksTo(Player().Tick + 10);
    TVar glow;
    ASSERT_TRUE(Doc().ChildById("Main")->GetVar("GLOW", glow));
    TZPElement* star = Doc().ElementOf(glow.Value);
    TVar lit;
    ASSERT_TRUE(star->GetVar("HXTRANS", lit));
    EXPECT_EQ(lit.Value.AsText(), "255");
    form->FormMouseMove(0, 600, 500);
    TicksTo(Player().Tick + 10);
    ASSERT_TRUE(star->GetVar("HXTRANS", lit));
    EXPECT_NE(lit.Value.AsText(), "255");
    // Sparks born at the top of the ball this tick, added onto the background.
    EXPECT_GT(At(pixels, 512, 330) & 0xFF, 0xA0u);
    // The gems of the list in their cells (red, blue, green), drawn over the background.
    const uint32_t red = At(pixels, 640 + 50, 670), blue = At(pixels, 640 + 165, 670);
    EXPECT_GT(red >> 16 & 0xFF, 0xC0u);
    EXPECT_LT(red & 0xFF, 0x60u);
    EXPECT_GT(blue & 0xFF, 0xC0u);
    EXPECT_LT(blue >> 16 & 0xFF, 0x60u);
    // A click on a gem turns it and stays on the screen (the list keeps the click from the document).
    Click(640 + 165, 670);
    TVar angle;
    TVar gem;
    ASSERT_TRUE(Doc().ChildById("Main")->GetVar("GEMBLUE", gem));
    ASSERT_TRUE(Doc().ElementOf(gem.Value)->GetVar("ANGLE", angle));
    EXPECT_EQ(angle.Value.AsText(), "45");
    EXPECT_FALSE(Player().LoadingPending);
    // S saves, another click turns the gem on, L loads the turn that was saved; each says so for two seconds
    // in light letters at the top left of the screen.
    auto child = [](TZPElement* e, const std::string& id) -> TZPElement* {
        for (int i = 0; e && i < e->ChildCount(); ++i)
            if (e->Child(i)->Id() == id) return e->Child(i);
        return nullptr;
    };
    auto* note = dynamic_cast<TZPText*>(child(Doc().ChildById("Notice"), "Note"));
    ASSERT_NE(note, nullptr);
    auto noteLetters = [&](const std::vector<uint32_t>& frame) {
        int n = 0;
        for (int y = 20; y < 60; ++y)
            for (int x = 24; x < 224; ++x) n += (At(frame, x, y) >> 16 & 0xFF) > 0xC0;
        return n;
    };
    EXPECT_EQ(noteLetters(pixels), 0);
    // L before anything was saved says so, and changes nothing.
    Key(76);
    TicksTo(Player().Tick + 1);
    EXPECT_EQ(note->Text(), "Nothing saved yet");
    EXPECT_GT(noteLetters(Frame("demo_nothing_saved.png")), 50);
    ASSERT_TRUE(Doc().ElementOf(gem.Value)->GetVar("ANGLE", angle));
    EXPECT_EQ(angle.Value.AsText(), "45");
    TicksTo(Player().Tick + 60);
    EXPECT_EQ(noteLetters(Frame()), 0);
    Key(83);
    TicksTo(Player().Tick + 1);
    EXPECT_EQ(note->Text(), "Saved");
    EXPECT_GT(noteLetters(Frame("demo_saved.png")), 50);
    Click(640 + 165, 670);
    ASSERT_TRUE(Doc().ElementOf(gem.Value)->GetVar("ANGLE", angle));
    EXPECT_EQ(angle.Value.AsText(), "90");
    TicksTo(Player().Tick + 60);
    EXPECT_EQ(noteLetters(Frame()), 0);
    Key(76);
    ASSERT_TRUE(Doc().ElementOf(gem.Value)->GetVar("ANGLE", angle));
    EXPECT_EQ(angle.Value.AsText(), "45");
    TicksTo(Player().Tick + 2);
    EXPECT_EQ(note->Text(), "Loaded");
    EXPECT_GT(noteLetters(Frame("demo_loaded.png")), 50);
    // Elsewhere a click switches to the second screen, with the panel shown inside it below the caption.
    Click(20, 100);
    form->TimerProcess();
    ASSERT_EQ(Player().CurrentScreen, Doc().ChildById("Second"));
    TicksTo(Player().Tick + 5);
    pixels = Frame("demo_second.png");
    const uint32_t panel = At(pixels, 512 - 100, 110 + 70);
    EXPECT_GT(panel & 0xFF, panel >> 16 & 0xFF);  // the panel's blue over the background
    for (int y = 60; y < 105; ++y) {
        // Between the caption and the panel only the brown of the background.
        const uint32_t above = At(pixels, 512 - 170, y);
        EXPECT_GT(above >> 16 & 0xFF, above & 0xFF) << y;
    }
    // The star seen grey through the round mask: its middle grey, the corners of the shape empty.
    const uint32_t grey = At(pixels, 780 + 72, 580 + 72);
    EXPECT_EQ(grey >> 16 & 0xFF, grey & 0xFF);
    EXPECT_GT(grey & 0xFF, 0x80u);
    // The loop of the first screen plays here too.
    TVar replay;
    TVar shown;
    ASSERT_TRUE(Doc().ChildById("Second")->GetVar("REPLAY", shown));
    ASSERT_TRUE(Doc().ElementOf(shown.Value)->GetVar("POS", replay));
    EXPECT_EQ(replay.Value.AsText(), "5");

    // P shows the puzzle on its own picture, blue where the second screen's is brown: two gems of the ring
    // are swapped, so lines cross.
    Key(80);
    form->TimerProcess();
    TZPElement* puzzle = Doc().ChildById("Puzzle");
    ASSERT_EQ(Player().CurrentScreen, puzzle);
    TZPElement* lines = child(puzzle, "Lines");
    TZPElement* solved = child(puzzle, "Solved");
    ASSERT_NE(lines, nullptr);
    TZPElement* field = lines->Child(0);
    TicksTo(Player().Tick + 3);
    TVar win;
    ASSERT_TRUE(lines->GetVar("WIN", win));
    EXPECT_EQ(win.Value.AsText(), "0");
    EXPECT_FALSE(solved->Vis());
    pixels = Frame("demo_puzzle.png");
    const uint32_t backdrop = At(pixels, 100, 300);
    EXPECT_GT(backdrop & 0xFF, (backdrop >> 16 & 0xFF) + 0x20);
    // A gem follows the mouse while the button is held on it, keeping the place where it was taken under
    // the pointer; a second grab at the same place takes it again.
    TZPElement* n0 = child(field, "N0");
    const int ax = n0->GetAbsX(), ay = n0->GetAbsY();
    const int gx = ax + 30, gy = ay + 18;
    for (int grab = 1; grab <= 2; ++grab) {
        form->FormMouseMove(0, gx, gy);
        TicksTo(Player().Tick + 10);
        ASSERT_EQ(Player().HoverElement, n0) << grab;
        form->FormMouseDown(TMouseButton::mbLeft, 0, gx, gy);
        TicksTo(Player().Tick + 1);
        EXPECT_EQ(n0->GetAbsX(), ax) << grab;
        EXPECT_EQ(n0->GetAbsY(), ay) << grab;
        form->FormMouseMove(0, gx, gy - 40);
        TicksTo(Player().Tick + 2);
        EXPECT_EQ(n0->GetAbsX(), ax) << grab;
        EXPECT_EQ(n0->GetAbsY(), ay - 40) << grab;
        form->FormMouseMove(0, gx, gy);
        TicksTo(Player().Tick + 2);
        form->FormMouseUp(TMouseButton::mbLeft, 0, gx, gy);
        EXPECT_EQ(n0->GetAbsY(), ay) << grab;
    }
    EXPECT_EQ(field->X(), 0);  // the field back in its place after each move
    // A press beside a gem stays in the puzzle.
    Click(ax - 8, ay + 24);
    TicksTo(Player().Tick + 2);
    EXPECT_EQ(Player().CurrentScreen, puzzle);
    // The swapped gems back in their places: no line crosses another.
    child(field, "N1")->SetX(382);
    child(field, "N1")->SetY(382);
    child(field, "N5")->SetX(128);
    child(field, "N5")->SetY(128);
    TicksTo(Player().Tick + 2);
    ASSERT_TRUE(lines->GetVar("WIN", win));
    EXPECT_EQ(win.Value.AsText(), "1");
    EXPECT_TRUE(solved->Vis());
    Frame("demo_puzzle_solved.png");
    // The Back button leaves it.
    Click(40 + 75, 690 + 25);
    TicksTo(Player().Tick + 2);
    EXPECT_EQ(Player().CurrentScreen, Doc().ChildById("Main"));
}

// Script errors of a scene whose SaveErr is on go to "zephrine.err" in the program folder, a line each, and
// so do the reports of unknown variables; with SaveErr off no file is made. Where the file cannot be
// written (a link out of the folder is not followed, a name whose folder is missing cannot be made), the
// lines are lost and the log says so once.
TEST_F(FormMainTest, SaveErrWritesScriptErrorsBesideTheProgram) {
    const std::string scene = R"(<scene>
  <TZPDB Id="Errors" InitScreen="@Main" SaveErr="SAVEERR">
    <TZPScreen Id="Main" Vis="1">
      <TZPImage Id="OBJ1"><exInit>X := ;</exInit></TZPImage>
      <TZPImage Id="OBJ2"><exInit>Y := NOSUCH; NOSUCH.Z := 1</exInit></TZPImage>
      <TZPImage Id="OBJ3"><exInit>Z := Nowhere(1)</exInit></TZPImage>
    </TZPScreen>
  </TZPDB>
</scene>)";
    const fs::path file = folder / "zephrine.err";
    const fs::path outside = folder.string() + "-outside.err";
    const struct {
        const char* what;
        bool saveErr;
        const char* link;    // where "zephrine.err" leads, or nullptr for no link
        const char* reason;  // of the one log line; nullptr when the lines are written
    } cases[] = {
        {"on", true, nullptr, nullptr},
        {"off", false, nullptr, nullptr},
        {"link out of the folder", true, "outside", "the name leads out of its folder"},
        {"link into a missing folder", true, "missing/zephrine.err", "No such file or directory"},
    };
    for (const auto& c : cases) {
        fs::remove(file);
        if (c.link) fs::create_symlink(std::string(c.link) == "outside" ? outside : fs::path(c.link), file);
        std::string xml = scene;
        xml.replace(xml.find("SAVEERR"), 7, c.saveErr ? "true" : "false");
        WriteScene(xml.c_str());
        std::vector<std::string> lines;
        {
            TLogLines log;
            Start();
            TicksTo(kSequenceEnd);
            lines = std::move(log.lines);
        }
        form.reset();
        ASSERT_TRUE(shim::SetCurrentFolder(previous));
        int told = 0;
        for (const std::string& line : lines) {
            if (line.find("Script errors cannot be written") == std::string::npos) continue;
            ++told;
            EXPECT_NE(line.find(file.string()), std::string::npos) << line;
            if (c.reason) {
                EXPECT_NE(line.find(c.reason), std::string::npos) << line;
            }
        }
        EXPECT_EQ(told, c.reason ? 1 : 0) << c.what;
        std::string written;
        if (c.reason || !c.saveErr) {
            EXPECT_FALSE(fs::exists(file)) << c.what;
            EXPECT_FALSE(fs::exists(outside)) << c.what;
            continue;
        }
        ASSERT_TRUE(ReadWholeFile(file.string(), 1 << 20, written)) << c.what;
        EXPECT_EQ(written,
                  "Empty string - not expression (  in OBJ1 <TZPImage>) Init\r\n"
                  "Not var NOSUCH (in OBJ2 <TZPImage> Init\r\n"
                  "Add var NOSUCH.Z (in OBJ2 <TZPImage> Init\r\n"
                  "Unknown function: NOWHERE (NOWHERE ( 1 )   in OBJ3 <TZPImage>) Init\r\n");
    }
}

// The frames of "particles.bmp" are looked for when an effect or a star draws with them: a scene with
// neither starts without a word about the picture, one with either says once that it is missing.
TEST_F(FormMainTest, TheParticlePictureIsLookedForWhenSomethingDrawsWithIt) {
    const struct {
        const char* what;
        const char* screen;
        int told;
    } cases[] = {
        {"neither", "<TZPImage Id=\"Plain\"/>", 0},
        {"an effect", "<TZPEffect Id=\"Fx\" EffectFN=\"fx.bin\" Active=\"1\"/>", 1},
        {"a star", "<exShow>AddStar(0, 100, 100, 1, 0, -0.01, 0, 0)</exShow>", 1},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string(R"(<scene><TZPDB Id="Particles" InitScreen="@Main">)") +
                                R"(<TZPScreen Id="Main" Vis="1">)" + c.screen +
                                "</TZPScreen></TZPDB></scene>";
        WriteScene(xml.c_str());
        std::vector<std::string> lines;
        {
            TLogLines log;
            Start();
            TicksTo(kSequenceEnd + 2);
            Frame();
            Frame();
            lines = std::move(log.lines);
        }
        form.reset();
        ASSERT_TRUE(shim::SetCurrentFolder(previous));
        int told = 0;
        for (const std::string& line : lines) {
            if (line.find("particles.bmp") == std::string::npos) continue;
            ++told;
            EXPECT_EQ(line, "Images: particles.bmp is neither beside the program nor in the store") << c.what;
        }
        EXPECT_EQ(told, c.told) << c.what;
    }
}

// A scene file that is missing or damaged ends the start: the reason is shown in a message box over the
// window (and logged: the offscreen driver has no screen to show the box on), and Create fails, so the
// program ends with an error status.
TEST_F(FormMainTest, AMissingOrDamagedSceneEndsTheStartWithAMessage) {
    std::string whole;
    ASSERT_TRUE(ReadWholeFile((folder / "tessaly.zpv").string(), 1 << 20, whole));
    const struct {
        const char* what;
        bool present;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"missing", false, "", "No scene file (*.zpv) was found in "},
        {"empty", true, "", "The scene file tessaly.zpv is damaged ("},
        {"cut short", true, whole.substr(0, whole.size() - 40), "The scene file tessaly.zpv is damaged ("},
    };
    for (const auto& c : cases) {
        fs::remove(folder / "tessaly.zpv");
        if (c.present) {
            ASSERT_TRUE(WriteFileAtomic((folder / "tessaly.zpv").string(), c.bytes));
        }
        std::vector<std::string> lines;
        MakeForm();
        {
            TLogLines log;
            EXPECT_FALSE(form->Create()) << c.what;
            lines = std::move(log.lines);
        }
        EXPECT_FALSE(form->DeviceReady()) << c.what;
        bool shown = false;
        for (const std::string& line : lines)
            shown = shown || line.rfind("Error: Error: " + c.message, 0) == 0;
        EXPECT_TRUE(shown) << c.what;
        form.reset();
        ASSERT_TRUE(shim::SetCurrentFolder(previous));
    }
}

}  // namespace
}  // namespace zp::test
