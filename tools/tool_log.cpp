// SPDX-License-Identifier: MIT
#include "tools/tool_log.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "engine/base/log.h"

namespace QN50::tools {

namespace {

// "Wed Jun 30 21:49:08 1993: " before each message.
constexpr size_t kStampLength = 26;

}  // namespace

TToolLog::TToolLog(std::string tool) : m_tool(std::move(tool)) {
    std::error_code error;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    m_folder = std::filesystem::temp_directory_path(error) / (m_tool + "-log-" + std::to_string(now));
    // create_directory also returns false when the folder already exists, so the destructor's
    // remove_all only ever deletes a folder made here.
    if (!error && std::filesystem::create_directory(m_folder, error)) {
        InitLog(TString(m_folder.c_str()));
    } else {
        // An empty path tells the destructor that there is nothing to print or remove.
        m_folder.clear();
    }
}

TToolLog::~TToolLog() {
    if (m_folder.empty()) return;
    InitLog(TString());
    std::ifstream in(m_folder / "logfile.txt");
    for (std::string line; std::getline(in, line);) {
        // Lines of 26 characters or fewer are printed whole; a 30-character line prints its last
        // 4.
        const char* message = line.size() > kStampLength ? line.c_str() + kStampLength : line.c_str();
        std::fprintf(stderr, "%s: %s\n", m_tool.c_str(), message);
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace QN50::tools
