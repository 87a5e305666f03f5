// SPDX-License-Identifier: MIT
#pragma once

// A temporary folder made current for one test, with helpers to lay out asset trees in it. The file system
// and the settings are process-wide: each test begins and ends from what the engine's teardown leaves, an
// empty index without packs, data folders or exclusions, and no settings.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "engine/base/log.h"
#include "engine/files/file_system.h"
#include "engine/files/settings_file.h"
#include "tests/engine/base/base_test_support.h"

namespace qntest {

namespace fs = std::filesystem;

inline void ForgetEngineFiles() {
    QN50::RemoveCheatLock();
    QN50::ResetFileSystem();
    ForgetEngineBase();
}

class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetEngineFiles();
        std::string pattern = (fs::temp_directory_path() / "qn_files_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_startFolder = fs::current_path();
        fs::current_path(m_root);
        QN50::InitLog(QN50::TString((m_root / "log").c_str()));
    }
    void TearDown() override {
        QN50::InitLog(QN50::TString());
        ForgetEngineFiles();
        fs::current_path(m_startFolder);
        std::error_code ignored;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_root, ignored);
    }

    // Writes a file below the root (folders made as needed).
    void Write(const std::string& path, const std::string& bytes) const {
        fs::path full = m_root / path;
        fs::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary);
        out << bytes;
    }
    void Write(std::initializer_list<std::pair<std::string, std::string>> files) const {
        for (const auto& [path, bytes] : files) Write(path, bytes);
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(m_root / path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string LogText() const { return Read("log/logfile.txt"); }

    fs::path m_root;
    fs::path m_startFolder;
};

}  // namespace qntest
