// SPDX-License-Identifier: MIT
#pragma once

// The engine's log for a command-line tool: kept in a folder of its own while the tool runs and printed to
// stderr when it ends, so that what a load reports (what a COLLADA document left out, a texture not found)
// reaches whoever runs the tool.

#include <filesystem>
#include <string>

namespace QN50::tools {

class TToolLog {
public:
    // Starts the engine's log in a new temporary folder; `tool` prefixes each printed line.
    explicit TToolLog(std::string tool);
    // Prints the lines (without their time stamps) and removes the folder.
    ~TToolLog();
    TToolLog(const TToolLog&) = delete;
    TToolLog& operator=(const TToolLog&) = delete;

private:
    std::string m_tool;
    std::filesystem::path m_folder;
};

}  // namespace QN50::tools
