// SPDX-License-Identifier: MIT
// The framework on the offscreen video driver: window, device life in callback order, the message pump
// and the frame loop, and a PNG of what a frame drew.
#include "shim/app/framework.h"
#include "shim/gfx/gl/gl_system.h"
#include "shim/gfx/present_rect.h"
#include "tests/shim/gfx/gl_fences.h"
#include "tests/shim/gfx/surface_pixels.h"
#include "tests/shim/gfx/window_pixels.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace shim::app {
namespace {

using namespace shim::gfx;

struct TScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// What the callbacks saw.
struct TRecorder {
    TFramework* framework = nullptr;
    std::vector<std::string> calls;
    std::vector<TWindowMessage> messages;
    size_t messagesAtFirstFrame = 0;
    bool acceptable = true;
    int frames = 0;
    int quitAfter = 0;
    int quitCode = 0;
    bool handleClose = true;
    // Drawn in the scene after the two rectangles.
    std::function<void(IGfxDevice*)> extraDraw;
};

void Rect(IGfxDevice* device, float left, float top, float right, float bottom, uint32_t color) {
    // Pretransformed: pixel centres on integers, so these edges cover exactly [left + 0.5, right + 0.5).
    const TScreenVertex quad[4] = {{left - 0.5f, top - 0.5f, 0.5f, 1, color, 0, 0},
                                   {right - 0.5f, top - 0.5f, 0.5f, 1, color, 0, 0},
                                   {right - 0.5f, bottom - 0.5f, 0.5f, 1, color, 0, 0},
                                   {left - 0.5f, bottom - 0.5f, 0.5f, 1, color, 0, 0}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TScreenVertex));
}

TFrameworkCallbacks Callbacks(TRecorder* r) {
    TFrameworkCallbacks c;
    c.isDeviceAcceptable = {[](const TGfxCaps&, TGfxFormat, TGfxFormat backBuffer, bool, void* context) {
                                auto* rec = static_cast<TRecorder*>(context);
                                rec->calls.push_back("acceptable");
                                return rec->acceptable && backBuffer == D3DFMT_X8R8G8B8;
                            },
                            r};
    c.modifyDeviceSettings = {[](TDeviceSettings* settings, const TGfxCaps&, void* context) {
                                  static_cast<TRecorder*>(context)->calls.push_back("modify");
                                  settings->behaviorFlags |= D3DCREATE_MULTITHREADED;
                                  return true;
                              },
                              r};
    c.deviceCreated = {[](IGfxDevice*, const TGfxSurfaceDesc& desc, void* context) {
                           static_cast<TRecorder*>(context)->calls.push_back(
                               "created " + std::to_string(desc.Width) + "x" + std::to_string(desc.Height));
                           return D3D_OK;
                       },
                       r};
    c.deviceReset = {[](IGfxDevice*, const TGfxSurfaceDesc& desc, void* context) {
                         static_cast<TRecorder*>(context)->calls.push_back(
                             "reset " + std::to_string(desc.Width) + "x" + std::to_string(desc.Height));
                         return D3D_OK;
                     },
                     r};
    c.deviceLost = {[](void* context) { static_cast<TRecorder*>(context)->calls.push_back("lost"); }, r};
    c.deviceDestroyed = {
        [](void* context) { static_cast<TRecorder*>(context)->calls.push_back("destroyed"); }, r};
    c.deviceMarkedLost = {
        [](void* context) { static_cast<TRecorder*>(context)->calls.push_back("marked lost"); }, r};
    c.frameMove = {[](double, float elapsed, void* context) {
                       auto* rec = static_cast<TRecorder*>(context);
                       if (rec->frames == 0) rec->messagesAtFirstFrame = rec->messages.size();
                       rec->calls.push_back(elapsed >= 0.0f ? "move" : "move with negative time");
                   },
                   r};
    c.frameRender = {[](IGfxDevice* device, double, float, void* context) {
                         auto* rec = static_cast<TRecorder*>(context);
                         rec->calls.push_back("render");
                         device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
                         if (device->BeginScene() == D3D_OK) {
                             device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
                             device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
                             device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                             Rect(device, 100, 50, 300, 150, 0xFFFF0000);
                             Rect(device, 900, 600, 1024, 768, 0xFF00FF00);
                             if (rec->extraDraw) rec->extraDraw(device);
                             device->EndScene();
                         }
                         if (++rec->frames == rec->quitAfter) rec->framework->PostQuitMessage(rec->quitCode);
                     },
                     r};
    c.messageProc = {[](TWindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam, bool* handled,
                        void* context) -> intptr_t {
                         auto* rec = static_cast<TRecorder*>(context);
                         if (message != WM_TIMER && message != WM_ACTIVATE)
                             rec->messages.push_back({message, wParam, lParam});
                         if (message == WM_CLOSE && rec->handleClose) *handled = true;
                         return 0;
                     },
                     r};
    return c;
}

TDeviceSettings Hint(uint32_t width, uint32_t height, bool windowed = true) {
    TDeviceSettings settings;
    settings.pp.BackBufferWidth = width;
    settings.pp.BackBufferHeight = height;
    settings.pp.BackBufferCount = 1;
    settings.pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    settings.pp.Windowed = windowed;
    return settings;
}

// The back end the programs choose: OpenGL.
TGfxBackEnd GlBackEnd() {
    return {&PrepareGlWindowAttributes, [](void* window) { return OpenGlSystem(window); }};
}

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_recorder.framework = &m_framework;
        ASSERT_EQ(m_framework.Init(false, false, true), D3D_OK) << m_framework.LastError();
        m_framework.SetHotkeyHandling(true, false, true);
        m_framework.SetCallbacks(Callbacks(&m_recorder));
        m_framework.SetShutdownHook([this] { m_recorder.calls.push_back("shutdown hook"); });
        m_framework.SetGfxBackEnd(GlBackEnd());
        ASSERT_EQ(m_framework.CreateWindow("framework test"), D3D_OK) << m_framework.LastError();
    }
    void TearDown() override { m_framework.Shutdown(); }

    std::vector<uint32_t> ReadBackBuffer(uint32_t* width, uint32_t* height) {
        std::shared_ptr<IGfxDevice> device = m_framework.GetDevice();
        std::shared_ptr<IGfxSurface> backBuffer;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        return test::ReadSurfacePixels(*device, backBuffer, width, height);
    }

    TFramework m_framework;
    TRecorder m_recorder;
};

std::string OutputPath(const char* name) {
    const char* dir = std::getenv("QN_BINARY_DIR");
    return (dir != nullptr ? std::string(dir) + "/tests/shim/app/" : std::string()) + name;
}

TEST_F(FrameworkTest, DeviceLifeRunsInOrderAndTheFrameIsWrittenAsPng) {
    ASSERT_EQ(m_framework.CreateDevice(Hint(1024, 768)), D3D_OK) << m_framework.LastError();
    EXPECT_EQ(m_recorder.calls,
              (std::vector<std::string>{"acceptable", "modify", "created 1024x768", "reset 1024x768"}));
    EXPECT_TRUE(m_framework.IsWindowed());
    EXPECT_EQ(m_framework.GetDeviceSettings().behaviorFlags & D3DCREATE_MULTITHREADED,
              D3DCREATE_MULTITHREADED);

    m_recorder.calls.clear();
    m_recorder.quitAfter = 3;
    EXPECT_EQ(m_framework.MainLoop(), 0);
    EXPECT_EQ(m_recorder.calls,
              (std::vector<std::string>{"move", "render", "move", "render", "move", "render"}));

    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = ReadBackBuffer(&width, &height);
    ASSERT_EQ(width, 1024u);
    ASSERT_EQ(height, 768u);
    // The PNG of the back buffer, written top row first as RGBA, then read back from the file.
    const std::string path = OutputPath("framework_frame.png");
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_BGRA;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << path;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> fromFile(static_cast<size_t>(image.width) * image.height);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, fromFile.data(), 0, nullptr)) << image.message;
    ASSERT_EQ(image.width, 1024u);
    auto at = [&](uint32_t x, uint32_t y) { return fromFile[y * 1024 + x]; };
    EXPECT_EQ(at(10, 10), 0xFF203040u);
    EXPECT_EQ(at(100, 50), 0xFFFF0000u);
    EXPECT_EQ(at(299, 149), 0xFFFF0000u);
    EXPECT_EQ(at(300, 100), 0xFF203040u);
    EXPECT_EQ(at(99, 100), 0xFF203040u);
    EXPECT_EQ(at(1023, 767), 0xFF00FF00u);
    EXPECT_EQ(at(899, 767), 0xFF203040u);

    m_recorder.calls.clear();
    m_framework.Shutdown();
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"shutdown hook", "lost", "destroyed"}));
    EXPECT_FALSE(m_framework.GetDevice());
}

TEST_F(FrameworkTest, PendingMessagesAreHandledBeforeTheFrameAndQuitEndsTheLoop) {
    ASSERT_EQ(m_framework.CreateDevice(Hint(320, 240)), D3D_OK) << m_framework.LastError();
    // Whatever the window system reported while the window came up is not part of this test.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 40;
    event.motion.y = 30;
    SDL_PushEvent(&event);
    SDL_zero(event);
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.clicks = 1;
    event.button.x = 41;
    event.button.y = 31;
    SDL_PushEvent(&event);
    SDL_zero(event);
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&event);
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);

    m_recorder.calls.clear();
    m_recorder.quitAfter = 2;
    m_recorder.quitCode = 7;
    EXPECT_EQ(m_framework.MainLoop(), 7);
    std::vector<uint32_t> kinds;
    for (const TWindowMessage& m : m_recorder.messages) {
        if (m.message != WM_MOUSELEAVE) kinds.push_back(m.message);
    }
    EXPECT_EQ(kinds, (std::vector<uint32_t>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN, WM_CHAR, WM_CLOSE}));
    EXPECT_EQ(m_recorder.messagesAtFirstFrame, m_recorder.messages.size());
    EXPECT_EQ(m_recorder.frames, 2) << "a handled close request and Escape end nothing";
    int32_t x = 0, y = 0;
    ASSERT_TRUE(m_framework.GetCursorPos(&x, &y));
    EXPECT_EQ(x, 41);
    EXPECT_EQ(y, 31);

    // An unhandled close request ends the loop.
    m_recorder.handleClose = false;
    m_recorder.quitAfter = 1000;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
    EXPECT_EQ(m_framework.MainLoop(), 0);

    // The system's request to end (SIGTERM becomes SDL's quit event) reaches the application as a close
    // request and ends the loop even when the application handles it.
    m_recorder.handleClose = true;
    m_recorder.messages.clear();
    SDL_zero(event);
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    EXPECT_EQ(m_framework.MainLoop(), 0);
    ASSERT_FALSE(m_recorder.messages.empty());
    EXPECT_EQ(m_recorder.messages.back().message, WM_CLOSE);
}

TEST_F(FrameworkTest, TheFirstPresentHookRunsOnceTheFirstFrameIsDrawn) {
    // The window's own size: frames go straight into it, and its swap need not wait for them.
    ASSERT_EQ(m_framework.CreateDevice(Hint(640, 480)), D3D_OK) << m_framework.LastError();
    int calls = 0;
    // The first frame is far slower to draw than to send; a fence of the test's own, put in after its
    // draws, tells whether GL has drawn it when the hook runs.
    const test::TGlFences gl;
    ASSERT_TRUE(gl.Loaded());
    GLsync firstFrameDrawn = nullptr;
    m_recorder.extraDraw = [&](IGfxDevice* device) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        for (int i = 0; i < 3000; ++i) Rect(device, 0, 0, 640, 480, 0x08FFFFFF);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        firstFrameDrawn = gl.Put();
        m_recorder.extraDraw = nullptr;
    };
    m_framework.SetFirstPresentHook([&] {
        ++calls;
        m_recorder.calls.push_back("first present");
        ASSERT_NE(firstFrameDrawn, nullptr);
        EXPECT_TRUE(gl.Signalled(firstFrameDrawn)) << "the first frame was not drawn yet";
    });
    m_recorder.calls.clear();
    m_recorder.quitAfter = 3;
    EXPECT_EQ(m_framework.MainLoop(), 0);
    EXPECT_EQ(calls, 1);
    if (firstFrameDrawn != nullptr) gl.deleteSync(firstFrameDrawn);
    const std::vector<std::string> firstFrame(m_recorder.calls.begin(), m_recorder.calls.begin() + 3);
    EXPECT_EQ(firstFrame, (std::vector<std::string>{"move", "render", "first present"}));
    // A later loop shows no first frame again.
    m_recorder.quitAfter = m_recorder.frames + 1;
    EXPECT_EQ(m_framework.MainLoop(), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(FrameworkTest, FramesAreNoCloserThanTheDisplaysRefresh) {
    ASSERT_EQ(m_framework.CreateDevice(Hint(320, 240)), D3D_OK) << m_framework.LastError();
    const double period = m_framework.GetRefreshPeriod();
    ASSERT_GT(period, 0.0);
    ASSERT_LE(period, 1.0 / 20.0);
    // The first frame is drawn at once, each of the next six a period after the one before at the
    // earliest (whatever else runs on the machine only makes them later).
    m_recorder.quitAfter = 7;
    const uint64_t start = GetPerformanceCounter();
    EXPECT_EQ(m_framework.MainLoop(), 0);
    const double seconds = static_cast<double>(GetPerformanceCounter() - start) / GetPerformanceFrequency();
    EXPECT_EQ(m_recorder.frames, 7);
    EXPECT_GE(seconds, 6 * period * 0.99);
}

TEST_F(FrameworkTest, LostDeviceAndNewBackBufferGoThroughLostAndReset) {
    ASSERT_EQ(m_framework.CreateDevice(Hint(320, 240)), D3D_OK) << m_framework.LastError();
    m_recorder.calls.clear();
    m_framework.RenderFrame();
    m_framework.GetDevice()->SimulateDeviceLoss(true);
    m_framework.RenderFrame();
    EXPECT_EQ(m_recorder.calls,
              (std::vector<std::string>{"move", "render", "lost", "reset 320x240", "move", "render"}));

    // Lost and not resettable yet: announced once, no frames, then reset when it can be.
    m_recorder.calls.clear();
    m_framework.GetDevice()->SimulateDeviceLoss(false);
    m_framework.RenderFrame();
    m_framework.RenderFrame();
    m_framework.GetDevice()->AllowReset();
    m_framework.RenderFrame();
    EXPECT_EQ(m_recorder.calls,
              (std::vector<std::string>{"marked lost", "lost", "reset 320x240", "move", "render"}));

    // A new back buffer: lost, reset; the same again changes nothing.
    m_recorder.calls.clear();
    ASSERT_EQ(m_framework.CreateDevice(Hint(400, 300)), D3D_OK) << m_framework.LastError();
    ASSERT_EQ(m_framework.CreateDevice(Hint(400, 300)), D3D_OK);
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"lost", "reset 400x300"}));
    EXPECT_EQ(m_framework.GetBackBufferSurfaceDesc().Width, 400u);

    // More samples than the device has fail with the reason; fewer work and are reported as obtained.
    TDeviceSettings hint = Hint(400, 300);
    hint.pp.MultiSampleType = static_cast<TGfxMultiSampleType>(64);
    EXPECT_EQ(m_framework.CreateDevice(hint), D3DERR_NOTAVAILABLE);
    EXPECT_NE(m_framework.LastError().find("cannot be changed"), std::string::npos)
        << m_framework.LastError();
    hint.pp.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    ASSERT_EQ(m_framework.CreateDevice(hint), D3D_OK) << m_framework.LastError();
    EXPECT_GE(m_framework.GetDeviceSettings().pp.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    m_recorder.calls.clear();
    m_framework.RenderFrame();
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"move", "render"}));
}

TEST_F(FrameworkTest, RefusedDeviceLeavesNoDeviceAndSaysWhy) {
    m_recorder.acceptable = false;
    EXPECT_EQ(m_framework.CreateDevice(Hint(320, 240)), D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(m_framework.GetDevice());
    EXPECT_FALSE(m_framework.LastError().empty());
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"acceptable"}));
}

// The program chooses the graphics back end; a framework left without one makes no device and says so.
TEST_F(FrameworkTest, NoBackEndChosenMakesNoDevice) {
    m_framework.SetGfxBackEnd({});
    EXPECT_EQ(m_framework.CreateDevice(Hint(320, 240)), D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(m_framework.GetDevice());
    EXPECT_EQ(m_framework.LastError(), "no graphics back end was chosen");
    EXPECT_TRUE(m_recorder.calls.empty());
}

TEST_F(FrameworkTest, FullScreenShowsTheBackBufferLetterboxedAndMapsThePointerIntoIt) {
    uint32_t desktopWidth = 0, desktopHeight = 0;
    ASSERT_TRUE(m_framework.GetDesktopSize(&desktopWidth, &desktopHeight));
    // A back buffer wider than the desktop's shape: bars above and below.
    const uint32_t width = desktopWidth / 2, height = desktopWidth * 5 / 16;
    ASSERT_EQ(m_framework.CreateDevice(Hint(width, height, false)), D3D_OK) << m_framework.LastError();
    EXPECT_FALSE(m_framework.IsWindowed());
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    m_framework.RenderFrame();
    SDL_Window* window = SDL_GetWindowFromID(static_cast<uint32_t>(m_framework.GetWindow()));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The window is the desktop where the video driver resizes full-screen windows (the offscreen
    // driver keeps the size it had); either way the picture is scaled into what the window is.
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const TPresentRect rect = ComputePresentRect(width, height, static_cast<uint32_t>(windowWidth),
                                                 static_cast<uint32_t>(windowHeight));
    EXPECT_GT(rect.target.top, 0) << "bars above and below";
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.x = rect.target.left + (rect.target.right - rect.target.left) / 2;
    event.motion.y = rect.target.top;
    SDL_PushEvent(&event);
    m_recorder.quitAfter = m_recorder.frames + 1;
    m_framework.MainLoop();
    int32_t x = 0, y = 0;
    ASSERT_TRUE(m_framework.GetCursorPos(&x, &y));
    EXPECT_EQ(x, static_cast<int32_t>(width / 2));
    EXPECT_EQ(y, 0);
}

// On the offscreen video driver, whose window keeps the surface it was made with, what the window holds
// after a frame is what a screenshot of it shows: the whole frame, 1:1 in a window made at the back buffer's
// size (as the engine makes it), scaled into a smaller one.
TEST(FrameworkWindowTest, AHeadlessScreenshotOfTheWindowShowsTheWholeFrame) {
    for (const auto& [width, height] : {std::pair{1024u, 768u}, std::pair{640u, 480u}}) {
        SCOPED_TRACE(::testing::Message() << "a window of " << width << "x" << height);
        TFramework framework;
        TRecorder recorder;
        recorder.framework = &framework;
        ASSERT_EQ(framework.Init(false, false, true), D3D_OK) << framework.LastError();
        framework.SetCallbacks(Callbacks(&recorder));
        framework.SetGfxBackEnd(GlBackEnd());
        ASSERT_EQ(framework.CreateWindow("framework test", nullptr, static_cast<int>(width),
                                         static_cast<int>(height)),
                  D3D_OK)
            << framework.LastError();
        ASSERT_EQ(framework.CreateDevice(Hint(1024, 768)), D3D_OK) << framework.LastError();
        recorder.quitAfter = 2;
        EXPECT_EQ(framework.MainLoop(), 0);

        const std::vector<uint32_t> shown = test::ReadWindowPixels(width, height);
        // A point of the frame where the window shows it.
        const double scale = width / 1024.0;
        auto at = [&](double x, double y) {
            return shown[static_cast<size_t>(y * scale) * width + static_cast<size_t>(x * scale)];
        };
        EXPECT_EQ(at(0, 0), 0xFF203040u);
        EXPECT_EQ(at(102, 52), 0xFFFF0000u);
        EXPECT_EQ(at(297, 147), 0xFFFF0000u);
        EXPECT_EQ(at(304, 100), 0xFF203040u);
        EXPECT_EQ(at(903, 603), 0xFF00FF00u);
        EXPECT_EQ(at(1023, 767), 0xFF00FF00u);
        EXPECT_EQ(at(895, 767), 0xFF203040u);
        EXPECT_EQ(at(0, 767), 0xFF203040u);
        framework.Shutdown();
    }
}

}  // namespace
}  // namespace shim::app
