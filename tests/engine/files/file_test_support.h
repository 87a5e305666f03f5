// SPDX-License-Identifier: MIT
#pragma once

// A temporary folder made current for one test, with helpers to lay out asset trees in it. Every test case
// runs as its own process, so the index, the pack list and the current folder start empty each time.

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

namespace qntest {

namespace fs = std::filesystem;

class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qn_files_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_startFolder = fs::current_path();
        fs::current_path(m_root);
        QN50::InitLog(QN50::TString((m_root / "log").c_str()));
    }
    void TearDown() override {
        QN50::InitLog(QN50::TString());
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
