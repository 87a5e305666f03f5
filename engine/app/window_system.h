// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/math.h"
#include "engine/base/string.h"

namespace QN50 {

class TStringTable;    // the string tables (windows and scripting)
class TWindowManager;  // the window manager (windows and scripting)

// What the platform does with the window system: the window manager with its window script and root
// screen, the string tables and the vector-font glyph drawer, each at its fixed step of start-up, display
// mode, device reset and teardown.
//
// Windows and scripting are not built yet. This base class stands in for them: the window manager
// counts as existing from CreateWindowManager to DeleteWindowManager (so that input is delivered to the
// game), the root screen keeps the size it was given, and everything else does nothing. The window system
// derives from it and installs itself with SetWindowSystem before EngineMain. Main thread only.
class TWindowSystem {
public:
    TWindowSystem() = default;
    virtual ~TWindowSystem() = default;

    TWindowSystem(const TWindowSystem&) = delete;
    TWindowSystem& operator=(const TWindowSystem&) = delete;

    // Made with the platform data, deleted first in the platform teardown.
    virtual void CreateWindowManager();
    virtual void DeleteWindowManager();
    virtual bool HasWindowManager() const { return m_windowManager; }
    // Null while there is none (and while the window system is not built).
    virtual TWindowManager* GetWindowManager() const { return nullptr; }
    // Makes the window script, which owns the main Lua state, and hands it to the window manager.
    virtual void InstallWindowScript() {}
    // Labels are translated through the string table once "strings.xml" has loaded.
    virtual void SetLabelTranslation(bool) {}
    // At shutdown, after the game's shutdown callback.
    virtual void DestroyAllWindows() {}
    // The first display mode makes the root screen and sizes it; later ones leave it alone.
    virtual void EnsureScreen(int32_t width, int32_t height);
    // The root screen's size; (0, 0) before there is one.
    virtual TPoint GetScreenSize() const { return m_screenSize; }
    // While a movie takes the mouse input, clicks and wheel turns are not delivered.
    virtual bool IsMovieInputActive() const { return false; }
    // A close request stops a playing movie.
    virtual void CloseMovie() {}

    virtual void CreateStringTable() {}
    // Does nothing when there is none.
    virtual void DeleteStringTable() {}
    virtual TStringTable* GetStringTable() const { return nullptr; }
    // Loads the main string file; false when it cannot be read.
    virtual bool LoadStrings(const TString&) { return false; }
    // Adds a string file whose labels override the earlier ones.
    virtual void AddStringFile(const TString&) {}

    // The vector-font glyph drawer: made with the first display mode, recalibrated after every device
    // reset, deleted in the teardown.
    virtual void EnsureGlyphDrawer() {}
    virtual void CalibrateGlyphDrawer() {}
    virtual void DeleteGlyphDrawer() {}

private:
    bool m_windowManager = false;
    TPoint m_screenSize;
};

// The window system the platform uses; the base class until one is installed.
TWindowSystem& GetWindowSystem();
// Replaces it (null restores the base class). Not while a platform exists.
void SetWindowSystem(std::unique_ptr<TWindowSystem> system);

}  // namespace QN50
