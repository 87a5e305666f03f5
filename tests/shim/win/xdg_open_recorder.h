// SPDX-License-Identifier: MIT
// A stand-in for the desktop's xdg-open, placed first on PATH for the life of the object: nothing real opens,
// and the arguments it is started with are written to a file.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace qn_test {

class XdgOpenRecorder {
public:
    XdgOpenRecorder() {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "qn_xdg_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        m_folder = pattern;
        m_record = m_folder + "/record.txt";
        const std::string script = m_folder + "/xdg-open";
        // Each argument on a line; the file appears whole, once the recorder is done.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_record
                              << ".part'; done\nmv '" << m_record << ".part' '" << m_record << "'\n";
        chmod(script.c_str(), 0755);
        const char* path = getenv("PATH");
        m_oldPath = path ? path : "/usr/bin:/bin";
        setenv("PATH", (m_folder + ":" + m_oldPath).c_str(), 1);
    }
    ~XdgOpenRecorder() {
        setenv("PATH", m_oldPath.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    XdgOpenRecorder(const XdgOpenRecorder&) = delete;
    XdgOpenRecorder& operator=(const XdgOpenRecorder&) = delete;

    // What the first start of the recorder was given; empty when it was not started within a few seconds.
    std::string WaitForRecord() const {
        for (int i = 0; i < 500 && !std::filesystem::exists(m_record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(m_record);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::string m_folder;
    std::string m_record;
    std::string m_oldPath;
};

}  // namespace qn_test
