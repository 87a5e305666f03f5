// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/base/string.h"
#include "engine/ui/widgets/widget_script_services.h"
#include "engine/ui/window_script.h"

namespace QN50 {

// The control a movie plays in, reached by member name as an automation interface is: properties
// ("Movie", "Loop", "Playing") and methods ("Play", "Stop", "GetVariable", "SetVariable", "FlashVersion").
class IMovieControl {
public:
    virtual ~IMovieControl() = default;
    // Writes the text when given, else the flag, else the number.
    virtual bool PutProperty(const TString& name, const TString* text, const bool* flag, const int32_t* number) = 0;
    // Reads the property; a boolean value goes to flag, a number to number (each when given).
    virtual bool GetProperty(const TString& name, bool* flag, int32_t* number) = 0;
    // Calls the method with the text arguments given, in order; its result as text when asked for.
    virtual bool CallMethod(const TString& name, const TString* first, const TString* second, TString* result) = 0;
};

// Makes the movie control; null when none is installed. No movie player exists on this system, so by
// default none is made; tests install their own (an empty function restores the default).
using TMovieControlMaker = std::function<std::unique_ptr<IMovieControl>()>;
void SetMovieControlMaker(TMovieControlMaker maker);
// Whether a movie control can be made.
bool IsFlashInstalled();

// The movie host of the window script's "_StartMovie": plays a movie ("assets/" + its name) in the movie
// control, fills the movie's text variables from the string table when asked to translate, and reports
// whether it still plays. Without allowed input a click ends the movie (ClickBlocker). The settings
// "dxbroken" (not 0: no movies) and "flashmajorversion" (raises the lowest control version accepted: 4,
// or 6 when translating) apply. Main thread only.
class TFlashHost : public TScriptMovie {
public:
    explicit TFlashHost(const TString& movie);
    ~TFlashHost() override;

    // False, leaving nothing behind, when no control is installed, "dxbroken" is set, the control is
    // older than the version needed or the movie does not load.
    bool Start(bool loop, bool translate, bool allowInput) override;
    // False once the blocker was clicked or the control says the movie stopped.
    bool IsPlaying() const override;
    bool TakesInput() const override { return m_inputMode; }
    void Stop() override;

    bool CallMethod(const TString& name, const TString* first, const TString* second, TString* result) const;
    bool AccessProperty(const TString& name, bool put, const TString* text, bool* flag, int32_t* number) const;
    // Bits 16-23 of what "FlashVersion" answers; 0 when it fails.
    int GetFlashVersion() const;
    bool LoadMovie(bool loop, bool translate);

    // A left-button press on the window in front of a movie that takes no input.
    static void ClickBlocker();

private:
    void FillTextVariables();

    TString m_movie;
    std::unique_ptr<IMovieControl> m_control;
    bool m_inputMode = false;
};

// The window script's services with the movie host: widgets as TWidgetScriptServices answers them, and
// movies played by TFlashHost.
class TServicesScriptServices : public TWidgetScriptServices {
public:
    std::unique_ptr<TScriptMovie> CreateMovie(const TString& name) override;
};

}  // namespace QN50
