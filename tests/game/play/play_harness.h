// SPDX-License-Identifier: MIT
#pragma once

// What the hidden-object play tests share: a platform whose time and random numbers the test drives and
// whose cursor calls are counted, and the layered scene fixtures copied into the program's asset folder.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/platform.h"
#include "engine/ui/window_manager.h"
#include "game/vp/engine_factory.h"
#include "tests/engine/app/engine_harness.h"
#include "tests/tree_paths.h"

namespace qntest {

// The game's platform with a clock, a random sequence and a system cursor of the test's own. Everything
// else goes to the running engine.
class TDrivenPlatform : public vpCPlatformKV {
public:
    uint32_t GetTime() override { return now; }
    uint32_t Random() override {
        const uint32_t value = randoms.empty() ? 0 : randoms[nextRandom % randoms.size()];
        ++nextRandom;
        return value;
    }
    void ShowCursor(bool show) override {
        cursorShown = show;
        ++cursorCalls;
    }

    uint32_t now = 1000;
    std::vector<uint32_t> randoms;
    size_t nextRandom = 0;
    bool cursorShown = true;
    int cursorCalls = 0;
};

inline TDrivenPlatform& DrivenPlatform() {
    static TDrivenPlatform platform;
    return platform;
}

inline QN50::TWindowManager* Manager() {
    return QN50::TPlatform::Instance()->GetWindowManager();
}

inline std::string Str(const QN50::TString& text) {
    return std::string(text.CStr(), static_cast<size_t>(text.ByteLength()));
}

class PlayHarness : public EngineHarness {
protected:
    // "assets/strings.xml" with one row per label and text.
    void WriteStrings(const std::vector<std::pair<std::string, std::string>>& rows) const {
        std::string xml =
            "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">"
            "<Worksheet ss:Name=\"Strings\"><Table>";
        for (const auto& [label, text] : rows) {
            xml += "<Row><Cell><Data ss:Type=\"String\">" + label +
                   "</Data></Cell><Cell><Data ss:Type=\"String\">" + text + "</Data></Cell></Row>";
        }
        Write("assets/strings.xml", xml + "</Table></Worksheet></Workbook>\n");
    }

    // The fixture scene `name` (room, scenes) as "assets/find/<level>/<level>.psd", and its split cache
    // beside it when asked; a level given only the split cache has no PSD.
    void CopyScene(const std::string& name, const std::string& level, bool psd, bool split) const {
        const fs::path from = fs::path(qntest::BuildPath(QN_SCENE_FIXTURES)) / name;
        const std::string folder = "assets/find/" + level + "/";
        if (psd) Copy(from / (name + ".psd"), folder + level + ".psd");
        if (!split) return;
        for (const auto& entry : fs::directory_iterator(from / "split"))
            Copy(entry.path(), folder + "split/" + entry.path().filename().string());
    }
};

}  // namespace qntest
