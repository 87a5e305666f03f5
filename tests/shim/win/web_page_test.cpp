// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shim/win/web_page.h"

namespace {

namespace fs = std::filesystem;

TEST(WebPage, OnlyWebAddressesAreOpened) {
    const struct {
        const char* address;
        bool web;
    } cases[] = {
        {"http://example.com", true},
        {"HTTPS://example.com/a?b=c", true},
        {"mailto:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"http:///etc/passwd", false},
        {"/etc/passwd", false},
        {"www.example.com", false},  // the caller decides what a scheme-less name means
        {"javascript:alert(1)", false},
        {"http://a b", false},
        {"http://a\nb", false},
        {"mailto:", false},
        {"", false},
        {"-h", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shim::IsWebAddress(c.address), c.web) << c.address;
}

// A recorder named xdg-open placed first on PATH: nothing real opens, and the arguments it was given are
// written to a file.
class WebPageStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qn_web_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_record = (m_root / "record.txt").string();
        const std::string script = (m_root / "xdg-open").string();
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_record
                              << ".part'; done\nmv '" << m_record << ".part' '" << m_record << "'\n";
        chmod(script.c_str(), 0755);
        const char* path = getenv("PATH");
        setenv("PATH", (m_root.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The recorder's file once it is complete; empty when it does not appear in time.
    std::string WaitForRecord() {
        for (int i = 0; i < 500 && !fs::exists(m_record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(m_record);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path m_root;
    std::string m_record;
};

TEST_F(WebPageStart, StartsTheHandlerWithTheAddressAsItsOneArgument) {
    // Shell syntax in the address stays text: no shell ever sees it.
    ASSERT_TRUE(shim::OpenWebPage("http://example.com/?q=$(id);a&b|c`id`"));
    EXPECT_EQ(WaitForRecord(), "http://example.com/?q=$(id);a&b|c`id`\n");
}

TEST_F(WebPageStart, RefusedAddressesStartNothing) {
    EXPECT_FALSE(shim::OpenWebPage("file:///etc/passwd"));
    EXPECT_FALSE(shim::OpenWebPage("/usr/bin/xterm"));
    // A later accepted address is the first thing the recorder ever saw.
    ASSERT_TRUE(shim::OpenWebPage("mailto:a@b.c"));
    EXPECT_EQ(WaitForRecord(), "mailto:a@b.c\n");
}

}  // namespace
