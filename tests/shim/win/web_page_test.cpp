// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "shim/win/web_page.h"
#include "tests/shim/win/xdg_open_recorder.h"

namespace {

// Checks which addresses may reach the desktop's handler, how links and mail addresses are
// rewritten first, and what the handler is then started with. The tables call the text functions
// directly; the other tests go through OpenWebPage with an XdgOpenRecorder in place of xdg-open.
// The recorder has to exist before OpenWebPage is called, because it works by changing PATH.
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

TEST(WebPage, LinksAsContentWritesThem) {
    const struct {
        const char* link;
        const char* address;  // "" refused
    } cases[] = {
        {"www.example.com/a", "http://www.example.com/a"},
        {"WWW.example.com", "http://WWW.example.com"},
        {"https://example.com", "https://example.com"},
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"www.", ""},
        {"file:///home/u/.local/share/applications/x.desktop", ""},
        {"/home/u/x.desktop", ""},
        {"javascript:alert(1)", ""},
        {"smb://host/share", ""},
        {"--help", ""},
        {"www.a b", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shim::WebAddressOfLink(c.link), c.address) << c.link;
}

TEST(WebPage, MailAddressesKeepTheirPlainFieldsOnly) {
    // Field names are compared after percent-decoding: "%61ttach" reads as "attach" and goes,
    // "%73ubject" reads as "subject" and stays as it was spelled. An encoded "?" (%3F) also ends
    // the recipient, while %26 and %3D inside a value do not start a new field.
    const struct {
        const char* address;
        const char* kept;
    } cases[] = {
        {"mailto:a@b.c?subject=Hi&body=Line%0Atwo", "mailto:a@b.c?subject=Hi&body=Line%0Atwo"},
        {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c"},
        {"MAILTO:a@b.c?Subject=x&Attachment=file:///home/u/.ssh/id_rsa&CC=d@e.f",
         "MAILTO:a@b.c?Subject=x&CC=d@e.f"},
        {"mailto:a@b.c?%61ttach=/etc/passwd&%73ubject=x", "mailto:a@b.c?%73ubject=x"},
        {"mailto:a@b.c%3Fattach=/etc/passwd", "mailto:a@b.c"},
        {"mailto:a@b.c?subject=x%26attach%3D/etc/passwd", "mailto:a@b.c?subject=x%26attach%3D/etc/passwd"},
        {"mailto:a@b.c?X-Header=1&&=&to=g@h.i", "mailto:a@b.c?to=g@h.i"},
        {"http://example.com/?attach=x", "http://example.com/?attach=x"},
    };
    for (const auto& c : cases) EXPECT_EQ(shim::WithPlainMailFields(c.address), c.kept) << c.address;

    qn_test::XdgOpenRecorder recorder;
    EXPECT_FALSE(shim::OpenWebPage("mailto:?attach=/etc/passwd"));  // nothing left to write to
    ASSERT_TRUE(shim::OpenWebPage("mailto:a@b.c?attach=/etc/passwd&subject=Hi"));
    EXPECT_EQ(recorder.WaitForRecord(), "mailto:a@b.c?subject=Hi\n");
}

TEST(WebPage, StartsTheHandlerWithTheAddressAsItsOneArgument) {
    qn_test::XdgOpenRecorder recorder;
    // Shell syntax in the address stays text: no shell ever sees it.
    ASSERT_TRUE(shim::OpenWebPage("http://example.com/?q=$(id);a&b|c`id`"));
    // The recorder writes one line for each argument, so a single line proves that the address was
    // not split.
    EXPECT_EQ(recorder.WaitForRecord(), "http://example.com/?q=$(id);a&b|c`id`\n");
}

// If a refused address had started the recorder, its text could turn up in the record, which is
// compared whole.
TEST(WebPage, RefusedAddressesStartNothing) {
    qn_test::XdgOpenRecorder recorder;
    EXPECT_FALSE(shim::OpenWebPage("file:///etc/passwd"));
    EXPECT_FALSE(shim::OpenWebPage("/usr/bin/xterm"));
    // A later accepted address is the first thing the recorder ever saw.
    ASSERT_TRUE(shim::OpenWebPage("mailto:a@b.c"));
    EXPECT_EQ(recorder.WaitForRecord(), "mailto:a@b.c\n");
}

}  // namespace
