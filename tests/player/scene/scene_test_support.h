// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/db.h"
#include "player/scene/element.h"
#include "player/scene/player.h"
#include "shim/log/log.h"
#include "tools/scene_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace zp {

// Values in failure messages as "kind:text".
inline void PrintTo(const TValue& v, std::ostream* os) {
    *os << KindName(v.Kind()) << ":" << v.AsText();
}

}  // namespace zp

namespace zp::test {

// The scene file of an XML description (see tools/scene_writer.h).
inline std::string Encode(const char* xml) {
    tools::TSceneDesc desc;
    std::string error, bytes;
    EXPECT_TRUE(tools::ParseSceneDescription(xml, ".", desc, error)) << error;
    EXPECT_TRUE(tools::EncodeScene(desc, bytes, error)) << error;
    return bytes;
}

// A player with an empty document, a temporary folder made the user data folder, and the log lines written
// meanwhile.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zp_scene_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        previousHook = shim::SetLogHook([this](std::string_view line) { log.emplace_back(line); });
        player = std::make_unique<TZPPlayer>(MoreFunctions());
        doc = &player->NewDocument();
    }
    // The built-ins the player registers after the standard ones.
    virtual std::vector<TScriptContext::TRegistrar> MoreFunctions() const { return {}; }
    void TearDown() override {
        player.reset();
        shim::SetLogHook(previousHook);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // A new element of class T under the parent, as the scene reader makes it.
    template <class T>
    T* Make(TZPElement* parent, const std::string& id = {}, int32_t key = 0) {
        auto* e = static_cast<T*>(MakeElement<T>(parent));
        e->SetId(id);
        if (key) e->SetKey(key);
        return e;
    }

    // Runs script source as an event of the element; false when the run was refused.
    bool Run(TZPElement* e, const std::string& source) {
        TZPScript script;
        e->AssignScript(script, source);
        return e->RunEvent(script, "Test");
    }

    TValue Var(TZPElement* e, const std::string& name) {
        TVar v;
        return e->GetVar(name, v) ? v.Value : TValue();
    }

    bool Logged(const std::string& part) const {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    std::string folder;
    std::vector<std::string> log;
    shim::TLogHook previousHook;
    std::unique_ptr<TZPPlayer> player;
    TZPDB* doc = nullptr;
};

}  // namespace zp::test
