// SPDX-License-Identifier: MIT
#include "tests/engine/render/render_test_support.h"

#include <stdlib.h>

#include <fstream>

#include "engine/base/log.h"

namespace QN50::test {

namespace {

// Points the engine log at a temporary folder and reads the file back. Count() searches what
// Lines() returns, so each call to either reads the file afresh. The destructor reinitialises the
// log with an empty name before it deletes the folder.
constexpr size_t kStampLength = 26;  // "Wed Jun 30 21:49:08 1993: "

}  // namespace

TLogCapture::TLogCapture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qn_render_log_XXXXXX").string();
    // mkdtemp fills in the X's in place; if it fails, m_folder stays empty and the destructor
    // deletes nothing.
    if (mkdtemp(pattern.data()) != nullptr) {
        m_folder = pattern;
        InitLog(m_folder.c_str());
    }
}

TLogCapture::~TLogCapture() {
    InitLog(TString());
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
}

std::vector<std::string> TLogCapture::Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(m_folder / "logfile.txt");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : line);
    }
    return lines;
}

size_t TLogCapture::Count(const std::string& text) const {
    size_t count = 0;
    for (const std::string& line : Lines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

}  // namespace QN50::test
