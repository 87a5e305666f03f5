// SPDX-License-Identifier: MIT
#include "engine/app/window_system.h"

#include "engine/app/platform.h"
#include "engine/app/platform_data.h"
#include "engine/render/renderer.h"
#include "engine/services/flash_host.h"
#include "engine/services/xsell_window.h"
#include "engine/ui/text/font_cache.h"
#include "engine/ui/text/mini_vec_draw.h"
#include "engine/ui/screen.h"
#include "engine/ui/text/statistics_text.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/widgets/widget_script_services.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"
#include "engine/ui/window_script.h"

namespace QN50 {

namespace {

// Keeps the one installed window system, which owns the window manager, the services that link it
// to the platform facade, and the string table. Work on the manager goes through null checks, so
// calls made before CreateWindowManager or after DeleteWindowManager do nothing or return an empty
// answer. The script and the screen are added to an existing manager. The glyph drawer comes after
// the screen, and its removal comes after the manager's, because text layouts point into the font
// cache.
std::unique_ptr<TWindowSystem>& Installed() {
    // Made on the first call, so callers do not depend on the order in which static objects are
    // set up.
    static std::unique_ptr<TWindowSystem> system = std::make_unique<TWindowSystem>();
    return system;
}

// The platform facade as the window manager sees it. The manager exists before the facade and after it,
// so each call finds the facade anew and does nothing (or answers "none") while there is none.
class TPlatformWindowServices : public TWindowPlatform {
public:
    TTaskManager* GetTaskManager() override {
        TPlatform* platform = TPlatform::Instance();
        return platform ? platform->GetTaskManager() : nullptr;
    }
    void PostQuit(int exitCode) override {
        if (TPlatform* platform = TPlatform::Instance()) platform->PostQuit(exitCode);
    }
    bool IsDeviceAvailable() const override {
        const TPlatform* platform = TPlatform::Instance();
        return platform && platform->IsDeviceAvailable();
    }
    int32_t GetMouseMode() const override {
        const TPlatform* platform = TPlatform::Instance();
        return platform ? platform->GetMouseMode() : 0;
    }
    // The name lookup is static and needs no facade, so it works at any time.
    TString GetKeyName(int32_t code) const override { return TPlatform::GetKeyName(code); }
    bool OpenUrl(const TString& url) override {
        TPlatform* platform = TPlatform::Instance();
        return platform && platform->OpenUrl(url);
    }
    bool StringToClipboard(const TString& text) override {
        TPlatform* platform = TPlatform::Instance();
        return platform && platform->StringToClipboard(text);
    }
    TStringTable* GetStringTable() override {
        TPlatform* platform = TPlatform::Instance();
        return platform ? platform->GetStringTable() : nullptr;
    }
    bool GetDisplaySize(int32_t* width, int32_t* height) const override {
        TPlatform* platform = TPlatform::Instance();
        // On failure both sizes are left untouched, so the caller must look at the result before
        // it uses them.
        if (!platform) return false;
        platform->GetDisplayMode(width, height, nullptr, nullptr, nullptr);
        return true;
    }
    TString GetClipboardText() override {
        TPlatform* platform = TPlatform::Instance();
        return platform ? platform->GetClipboardText() : TString();
    }
};

}  // namespace

TWindowSystem::TWindowSystem() = default;

TWindowSystem::~TWindowSystem() = default;

void TWindowSystem::CreateWindowManager() {
    // A second call keeps the existing manager with its windows and screen.
    if (m_windowManager) return;
    m_platformServices = std::make_unique<TPlatformWindowServices>();
    m_windowManager = std::make_unique<TWindowManager>();
    // The manager gets a plain pointer; m_platformServices keeps the object alive and must outlive
    // it.
    m_windowManager->SetPlatform(m_platformServices.get());
}

void TWindowSystem::DeleteWindowManager() {
    // The manager goes first because it still holds the pointer to the services while its windows
    // are being destroyed.
    m_windowManager.reset();
    m_platformServices.reset();
}

void TWindowSystem::InstallWindowScript() {
    // The installed script itself marks the work as done, so repeated calls change nothing until a
    // new manager is made.
    if (m_windowManager && !m_windowManager->GetWindowScript()) {
        // The widgets answer the Lua API's questions about labels, commands, toggles and images; the movie
        // host plays its movies.
        static TServicesScriptServices services;
        // The services are a function-level static, so this pointer stays valid after the manager
        // and the script are gone.
        SetWindowScriptServices(&services);
        m_windowManager->SetWindowScript(new TWindowScript());
        m_windowManager->RegisterWindowType("XSellWindow", TXSellWindow::Create);
    }
}

void TWindowSystem::SetLabelTranslation(bool translate) {
    if (m_windowManager) m_windowManager->SetLabelTranslation(translate);
}

void TWindowSystem::DestroyAllWindows() {
    if (m_windowManager) m_windowManager->DestroyAllWindows();
}

void TWindowSystem::EnsureScreen(int32_t width, int32_t height) {
    // An existing screen keeps its size; the arguments count only when the screen is made here.
    if (!m_windowManager || m_windowManager->GetScreen()) return;
    auto* screen = new TScreen();
    m_windowManager->SetScreen(screen);
    // The device of the first display mode does not exist yet, so the renderer's viewport cannot tell
    // the size: the display mode does.
    screen->SetSize(width, height);
}

TPoint TWindowSystem::GetScreenSize() const {
    const TScreen* screen = m_windowManager ? m_windowManager->GetScreen() : nullptr;
    // Without a manager or a screen the answer is a default point, which the glyph drawer's
    // rectangle hook then uses as its size.
    return screen ? TPoint(screen->GetWidth(), screen->GetHeight()) : TPoint();
}

void TWindowSystem::CreateStringTable() {
    // A second call replaces the table, and the strings loaded before are lost with it.
    m_stringTable = std::make_unique<TStringTable>();
}

void TWindowSystem::DeleteStringTable() {
    m_stringTable.reset();
}

bool TWindowSystem::LoadStrings(const TString& fileName) {
    // False can mean that there is no table as well as that the load failed.
    return m_stringTable && m_stringTable->Load(fileName);
}

void TWindowSystem::AddStringFile(const TString& fileName) {
    // Without a table the file name is dropped and not remembered, so CreateStringTable has to
    // come first.
    if (m_stringTable) m_stringTable->AddFile(fileName);
}

void TWindowSystem::EnsureGlyphDrawer() {
    TTextPlacement placement;
    // The facade is looked up inside each callback rather than captured, so the callbacks stay
    // usable when it comes or goes later.
    placement.centeringOffset = [] {
        TPlatform* platform = TPlatform::Instance();
        return platform ? platform->GetData()->GetCenteringOffset() : TPoint();
    };
    placement.viewportScale = [](bool* hosted) {
        TPlatform* platform = TPlatform::Instance();
        // Both paths fill in the hosted flag. The fallback writes through the pointer without a
        // test, so callers of this callback must pass a real one.
        if (platform) return platform->GetData()->GetViewportScale(hosted);
        *hosted = false;
        return 1.0f;
    };
    TTextLayout::SetPlacement(std::move(placement));
    InstallStatisticsText();
    // The drawer calibrates when it is made, and clears the screen afterwards: the screen exists by now.
    TKvMiniVecDraw::SetWindowHooks({[this] {
                                        // The hooks capture this object and fetch the manager at
                                        // each call, so a manager replaced later is still found.
                                        // DeleteGlyphDrawer has to clear them before this object
                                        // ends.
                                        if (TWindowManager* manager = GetWindowManager())
                                            manager->Invalidate();
                                    },
                                    [this] {
                                        const TPoint size = GetScreenSize();
                                        return TRect(0, 0, size.x, size.y);
                                    }});
    // Called only to make the drawer. Placement and hooks must be set by now, because calibration
    // runs during the making.
    TKvMiniVecDraw::Get();
}

void TWindowSystem::CalibrateGlyphDrawer() {
    // GetInstance does not make a drawer, unlike Get above, so calibrating before
    // EnsureGlyphDrawer does nothing.
    if (TKvMiniVecDraw* drawer = TKvMiniVecDraw::GetInstance()) drawer->Calibrate();
}

void TWindowSystem::DeleteGlyphDrawer() {
    // The drawer is destroyed while its hooks are still set; only then are the hooks, the
    // placement and the statistics factory from EnsureGlyphDrawer taken back.
    TKvMiniVecDraw::Destroy();
    TKvMiniVecDraw::SetWindowHooks({});
    TTextLayout::SetPlacement({});
    TRenderer::SetStatisticsTextFactory(nullptr);
    // Layouts hold plain pointers to the fonts; the window manager and its texts are gone by now.
    TFontCache::Instance().Clear();
}

bool TWindowSystem::IsMovieInputActive() const {
    const TWindowScript* script = m_windowManager ? m_windowManager->GetWindowScript() : nullptr;
    // Without a manager or script no movie can hold the input, so the window procedure handles
    // buttons and the wheel as usual.
    return script && script->IsMovieInputActive();
}

void TWindowSystem::CloseMovie() {
    if (TWindowScript* script = m_windowManager ? m_windowManager->GetWindowScript() : nullptr)
        script->CloseMovie();
}

TWindowSystem& GetWindowSystem() {
    // The reference is good only until the next SetWindowSystem, so callers should fetch it anew
    // and not store it.
    return *Installed();
}

void SetWindowSystem(std::unique_ptr<TWindowSystem> system) {
    // Null installs a fresh default system, so GetWindowSystem has an object to return in either
    // case. The assignment destroys the previous system with all it owns.
    Installed() = system ? std::move(system) : std::make_unique<TWindowSystem>();
}

}  // namespace QN50
