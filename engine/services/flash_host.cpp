// SPDX-License-Identifier: MIT
#include "engine/services/flash_host.h"

#include <algorithm>
#include <filesystem>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/ui/text/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"

namespace QN50 {

namespace {

// Plays movies for the window script through a control that is reached by member names and made by
// an installable factory. CreateMovie yields a host that only remembers the name; Start makes the
// control, checks its version and loads the movie, and when translating fills the text variables
// before playback begins. Afterwards IsPlaying asks the control for its state and Stop discards
// it. Calls made without a control simply fail, so a host may be queried before Start or after
// Stop.
constexpr int32_t kMaxMovieName = 260;
// Must stay the length of the prefix tested in FillTextVariables, which cuts it off: "FLASH_TITLE"
// sets the variable "TITLE".
constexpr size_t kFlashPrefixLength = 6;  // "FLASH_"

TMovieControlMaker g_maker;
// Shared by all hosts: a click makes IsPlaying false for each of them until the next Start clears
// the flag.
bool g_blockerClicked = false;

bool IsDxBroken() {
    return GetConfig("dxbroken", "0").ToInt() != 0;
}

const TStringTable* StringTable() {
    TWindowManager* manager = TWindowManager::Get();
    TWindowPlatform* platform = manager ? manager->GetPlatform() : nullptr;
    return platform ? platform->GetStringTable() : nullptr;
}

// The error_code overload makes a failed file query answer false instead of throwing.
bool IsFile(const TString& path) {
    std::error_code error;
    return !path.IsEmpty() && std::filesystem::is_regular_file(path.CStr(), error);
}

}  // namespace

void SetMovieControlMaker(TMovieControlMaker maker) {
    g_maker = std::move(maker);
}

bool IsFlashInstalled() {
    return static_cast<bool>(g_maker);
}

void TFlashHost::ClickBlocker() {
    g_blockerClicked = true;
}

TFlashHost::TFlashHost(const TString& movie) : m_movie(movie) {}

TFlashHost::~TFlashHost() {
    Stop();
}

bool TFlashHost::Start(bool loop, bool translate, bool allowInput) {
    g_blockerClicked = false;
    if (!IsFlashInstalled() || IsDxBroken()) return false;
    m_control = g_maker();
    if (!m_control) return false;
    int minimum = translate ? 6 : 4;
    const TString wanted = GetConfig("flashmajorversion", "");
    // The setting can only raise the minimum: when translating, "9" gives 9 but "3" leaves it at
    // 6.
    if (!wanted.IsEmpty()) minimum = std::max(minimum, wanted.ToInt());
    // A control that cannot tell its version counts as 0 and is refused here before any movie is
    // loaded.
    if (GetFlashVersion() < minimum || !LoadMovie(loop, translate)) {
        m_control.reset();
        return false;
    }
    m_inputMode = allowInput;
    if (IsDxBroken()) {
        Stop();
        return false;
    }
    return true;
}

bool TFlashHost::IsPlaying() const {
    if (g_blockerClicked) return false;
    bool playing = false;
    if (!AccessProperty("Playing", false, nullptr, &playing, nullptr)) return false;
    return playing;
}

void TFlashHost::Stop() {
    m_control.reset();
    m_inputMode = false;
}

bool TFlashHost::CallMethod(const TString& name, const TString* first, const TString* second, TString* result) const {
    return m_control && m_control->CallMethod(name, first, second, result);
}

// The text argument matters only for writing; a read returns its result through flag or number.
bool TFlashHost::AccessProperty(const TString& name, bool put, const TString* text, bool* flag,
                                int32_t* number) const {
    if (!m_control) return false;
    return put ? m_control->PutProperty(name, text, flag, number) : m_control->GetProperty(name, flag, number);
}

int TFlashHost::GetFlashVersion() const {
    TString version;
    if (!CallMethod("FlashVersion", nullptr, nullptr, &version)) return 0;
    // An answer of 589824, which is 9 shifted left by 16 bits, gives version 9.
    return (version.ToInt() >> 16) & 0xFF;
}

bool TFlashHost::LoadMovie(bool loop, bool translate) {
    const TString name = m_movie.Substr(0, kMaxMovieName);
    TString path = GetFullPath(TString("assets/") + name);
    // The assets folder wins; the name by itself is tried only when no regular file is found
    // there.
    if (!IsFile(path)) path = GetFullPath(name);
    if (!IsFile(path)) return false;
    bool looping = loop;
    if (!AccessProperty("Movie", true, &path, nullptr, nullptr) ||
        !AccessProperty("Loop", true, nullptr, &looping, nullptr))
        return false;
    // Untranslated, the control starts the movie by itself.
    if (!translate) return true;
    // Playback is halted first so that the variables are in place before Play.
    if (!CallMethod("Stop", nullptr, nullptr, nullptr)) return false;
    FillTextVariables();
    return CallMethod("Play", nullptr, nullptr, nullptr);
}

// Results of SetVariable are ignored, so a variable the movie refuses does not keep it from
// playing.
void TFlashHost::FillTextVariables() {
    const TStringTable* table = StringTable();
    const TString listName = "textvarnames";
    TString names;
    if (CallMethod("GetVariable", &listName, nullptr, &names)) {
        // Each name ends with ';'; what follows the last one is no name.
        int32_t start = 0;
        // For "a;b;c" the passes take "a" and "b", with start moving from 0 to 2 to 4; "c" has no
        // closing semicolon and is dropped.
        for (int32_t end = names.FindChar(';'); end >= 0; end = names.FindChar(';', start)) {
            const TString variable = names.Substr(start, end - start);
            // Without a string table the variable shows its own name.
            const TString text = table ? table->GetString(variable) : variable;
            CallMethod("SetVariable", &variable, &text, nullptr);
            start = end + 1;
        }
    }
    if (!table) return;
    TStringTable::TEntries labels;
    table->GetFlashLabels(labels);
    // Runs after the listed names, so a label for the same variable overwrites the text set above.
    for (const auto& [label, text] : labels) {
        if (label.Find("FLASH_", kSearchAnchored, 0) != 0) continue;
        const TString variable = label.Substr(static_cast<int32_t>(kFlashPrefixLength));
        CallMethod("SetVariable", &variable, &text, nullptr);
    }
}

// The name is not checked here; a missing file shows only when Start returns false.
std::unique_ptr<TScriptMovie> TServicesScriptServices::CreateMovie(const TString& name) {
    return std::make_unique<TFlashHost>(name);
}

}  // namespace QN50
