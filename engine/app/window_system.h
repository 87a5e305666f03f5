// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/math.h"
#include "engine/base/string.h"

namespace QN50 {

class TStringTable;    // the string tables (windows and scripting)
class TWindowManager;  // the window manager (windows and scripting)
class TWindowPlatform;

// What the platform does with the window system: the window manager with its window script and root
// screen, the string tables and the vector-font glyph drawer, each at its fixed step of start-up, display
// mode, device reset and teardown.
//
// The window manager, its window script and the root screen, the string table and the glyph drawer
// (with the text layout's screen hooks, the statistics overlay's text and the font cache) are the real
// ones. Movies play through the window script, which has none to play until the movie host installs
// itself (SetWindowScriptServices). Main thread only.
class TWindowSystem {
public:
    TWindowSystem();
    virtual ~TWindowSystem();

    TWindowSystem(const TWindowSystem&) = delete;
    TWindowSystem& operator=(const TWindowSystem&) = delete;

    // Made with the platform data, deleted first in the platform teardown (with every window left and the
    // window script).
    virtual void CreateWindowManager();
    virtual void DeleteWindowManager();
    virtual bool HasWindowManager() const { return m_windowManager != nullptr; }
    // Null while there is none.
    virtual TWindowManager* GetWindowManager() const { return m_windowManager.get(); }
    // Makes the window script, which owns the main Lua state, and hands it to the window manager.
    virtual void InstallWindowScript();
    // Labels are translated through the string table once "strings.xml" has loaded.
    virtual void SetLabelTranslation(bool translate);
    // At shutdown, after the game's shutdown callback.
    virtual void DestroyAllWindows();
    // The first display mode makes the root screen and sizes it; later ones leave it alone.
    virtual void EnsureScreen(int32_t width, int32_t height);
    // The root screen's size; (0, 0) while there is none.
    virtual TPoint GetScreenSize() const;
    // While a movie takes the mouse input, clicks and wheel turns are not delivered.
    virtual bool IsMovieInputActive() const;
    // A close request stops a playing movie.
    virtual void CloseMovie();

    virtual void CreateStringTable();
    // Does nothing when there is none.
    virtual void DeleteStringTable();
    virtual TStringTable* GetStringTable() const { return m_stringTable.get(); }
    // Loads the main string file; false when it cannot be read.
    virtual bool LoadStrings(const TString& fileName);
    // Adds a string file whose labels override the earlier ones.
    virtual void AddStringFile(const TString& fileName);

    // The vector-font glyph drawer: made with the first display mode (the text layout's screen hooks and
    // the overlay text are installed with it), recalibrated after every device reset, deleted in the
    // teardown together with the fonts.
    virtual void EnsureGlyphDrawer();
    virtual void CalibrateGlyphDrawer();
    virtual void DeleteGlyphDrawer();

private:
    // What the window manager uses of the platform facade, which is made after the window manager and
    // goes before it: every call asks for the facade anew.
    std::unique_ptr<TWindowPlatform> m_platformServices;
    std::unique_ptr<TWindowManager> m_windowManager;
    std::unique_ptr<TStringTable> m_stringTable;
};

// The window system the platform uses; the base class until one is installed.
TWindowSystem& GetWindowSystem();
// Replaces it (null restores the base class). Not while a platform exists.
void SetWindowSystem(std::unique_ptr<TWindowSystem> system);

}  // namespace QN50
