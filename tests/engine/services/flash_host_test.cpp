// SPDX-License-Identifier: MIT
// The movie host: no movie player exists here, so scripts get false from "_StartMovie" and go on; with a
// control the test installs, the host's own rules (the movie's path, the version needed, text variables
// from the string table, the blocker click) are checked through the calls the control receives.
#include "engine/services/flash_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/ui/text/string_table.h"
#include "tests/engine/ui/widgets/widget_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

struct TControlLog {
    std::vector<std::string> calls;
    // The major version sits above the low 16 bits, so this is major 6; the control hands it out
    // as the decimal text 393216.
    int32_t version = 6 << 16;
    std::string textVarNames = "title;intro;tail";
    bool playing = true;
};

class TFakeControl : public IMovieControl {
public:
    // The log is borrowed, so it must outlive the control; the fixture's member outlives the
    // hosts, which are locals of the tests.
    explicit TFakeControl(TControlLog* log) : m_log(log) {}
    // Text wins over a flag, and a property given neither is logged as "?", so a number never
    // shows its value in the log.
    bool PutProperty(const TString& name, const TString* text, const bool* flag, const int32_t*) override {
        m_log->calls.push_back("put " + std::string(name.CStr()) + "=" +
                               (text ? text->CStr() : flag ? (*flag ? "true" : "false") : "?"));
        return true;
    }
    bool GetProperty(const TString& name, bool* flag, int32_t*) override {
        // Any other property, or a missing output, is refused and nothing is written.
        if (name != TString("Playing") || !flag) return false;
        *flag = m_log->playing;
        return true;
    }
    bool CallMethod(const TString& name, const TString* first, const TString* second, TString* result) override {
        std::string call = std::string("call ") + name.CStr();
        if (first) call += std::string(" ") + first->CStr();
        if (second) call += std::string("=") + second->CStr();
        // Answered before the call is logged, so the expected call lists hold no version query.
        if (name == TString("FlashVersion")) {
            *result = FormatString("%d", m_log->version);
            return true;
        }
        m_log->calls.push_back(call);
        // The same list comes back whichever variable is asked for; the logged call shows which
        // one it was.
        if (name == TString("GetVariable") && result) *result = m_log->textVarNames.c_str();
        return true;
    }

private:
    TControlLog* m_log;
};

class FlashHostTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        m_cwd = std::filesystem::current_path();
        // "loose.swf" is found by its bare name only because the temporary root is the working
        // directory; the other movie lies in "assets", which keeps the two lookups apart.
        std::filesystem::current_path(m_root);
        std::ofstream(m_root / "assets" / "logo.swf") << "movie";
        std::ofstream(m_root / "loose.swf") << "movie";
        SetWindowScriptServices(&m_services);
    }
    void TearDown() override {
        SetWindowScriptServices(nullptr);
        // The maker holds a pointer to this fixture, so it must be gone before the fixture is.
        SetMovieControlMaker(nullptr);
        SetConfig("dxbroken", "");
        SetConfig("flashmajorversion", "");
        std::filesystem::current_path(m_cwd);
        WidgetTest::TearDown();
    }
    void InstallControl() {
        // Every control made here shares m_log and reads it at each call, so changing a field also
        // affects a host that is already playing.
        SetMovieControlMaker([this] { return std::make_unique<TFakeControl>(&m_log); });
    }
    std::vector<std::string> Take() {
        std::vector<std::string> calls;
        // Swapping empties the log, so the next Take returns only what was called since this one.
        calls.swap(m_log.calls);
        return calls;
    }

    TServicesScriptServices m_services;
    TControlLog m_log;
    std::filesystem::path m_cwd;
};

TEST_F(FlashHostTest, WithoutAPlayerScriptsGetFalseAndGoOn) {
    EXPECT_FALSE(IsFlashInstalled());
    // The text after the result proves that the Lua chunk ran on past the failed start instead of
    // ending in an error.
    EXPECT_EQ(Lua("(function() local r = _StartMovie('logo.swf', false, false) return tostring(r) .. ' then' end)()"),
              "false then");
    EXPECT_EQ(Lua("tostring(_IsMoviePlaying())"), "false");
    TFlashHost host("logo.swf");
    EXPECT_FALSE(host.Start(false, false, true));
    EXPECT_FALSE(host.IsPlaying());
}

TEST_F(FlashHostTest, MoviesComeFromTheAssetFolderOrTheNameItself) {
    InstallControl();
    const std::string assets = std::filesystem::weakly_canonical(m_root / "assets" / "logo.swf").string();
    const std::string loose = std::filesystem::weakly_canonical(m_root / "loose.swf").string();
    TFlashHost host("logo.swf");
    // The first argument arrives as Loop and the third decides TakesInput, as the two hosts here
    // show with opposite values.
    ASSERT_TRUE(host.Start(true, false, false));
    EXPECT_EQ(Take(), (std::vector<std::string>{"put Movie=" + assets, "put Loop=true"}));
    EXPECT_TRUE(host.IsPlaying());
    EXPECT_FALSE(host.TakesInput());
    TFlashHost second("loose.swf");
    ASSERT_TRUE(second.Start(false, false, true));
    EXPECT_EQ(Take(), (std::vector<std::string>{"put Movie=" + loose, "put Loop=false"}));
    EXPECT_TRUE(second.TakesInput());
    second.Stop();
    EXPECT_FALSE(second.TakesInput());
    EXPECT_FALSE(second.IsPlaying());
    TFlashHost missing("none.swf");
    EXPECT_FALSE(missing.Start(false, false, false));
    EXPECT_TRUE(Take().empty());
}

TEST_F(FlashHostTest, TranslatedMoviesTakeTheirTextsFromTheStringTable) {
    InstallControl();
    std::ofstream(m_root / "assets" / "strings.xml")
        << "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Strings\"><Table>"
           "<Row><Cell><Data ss:Type=\"String\">title</Data></Cell><Cell><Data ss:Type=\"String\">The Title</Data></Cell></Row>"
           "<Row><Cell><Data ss:Type=\"String\">intro</Data></Cell><Cell><Data ss:Type=\"String\">Welcome</Data></Cell></Row>"
           "<Row><Cell><Data ss:Type=\"String\">FLASH_button</Data></Cell><Cell><Data ss:Type=\"String\">Go</Data></Cell></Row>"
           "</Table></Worksheet></Workbook>";
    // The table file is asked for by its bare name although it lies in "assets", so the folder is
    // scanned first.
    ScanFolder("assets", "");
    TStringTable strings;
    ASSERT_TRUE(strings.AddFile("strings.xml"));
    m_widgetPlatform.strings = &strings;
    TFlashHost host("logo.swf");
    ASSERT_TRUE(host.Start(false, true, false));
    // Eight calls are expected: the first two set Movie and Loop and are skipped below, the other
    // six load the texts between Stop and Play.
    const std::vector<std::string> calls = Take();
    // The name after the last ';' is no name; labels beginning with "FLASH_" fill the rest of their name.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()),
              (std::vector<std::string>{"call Stop", "call GetVariable textvarnames", "call SetVariable title=The Title",
                                        "call SetVariable intro=Welcome", "call SetVariable button=Go", "call Play"}));
    // The platform only borrows the table, which is a local of this test, so the pointer is
    // cleared before the table goes.
    m_widgetPlatform.strings = nullptr;
}

TEST_F(FlashHostTest, ControlsOlderThanNeededAndBrokenDisplaysPlayNothing) {
    InstallControl();
    // Without a setting, major 4 is enough and 3 is not, while a translated movie fails with 5 and
    // starts with 6. The setting moves the plain limit both ways (3 lets 4 play, 5 stops it), but
    // a setting of 3 does not help a translated movie on 5.
    struct TCase {
        int32_t major;
        const char* wanted;
        bool translate;
        bool starts;
    } cases[] = {
        {4, "", false, true},   {3, "", false, false}, {5, "", true, false}, {6, "", true, true},
        {4, "3", false, true},  {5, "3", true, false}, {5, "5", false, true}, {4, "5", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << " " << c.wanted << " " << c.translate);
        // The low half is filled to show that it does not tip the result: major 3 gives 201268,
        // still below 4 << 16, which is 262144.
        m_log.version = c.major << 16 | 0x1234;
        SetConfig("flashmajorversion", c.wanted);
        TFlashHost host("logo.swf");
        EXPECT_EQ(host.Start(false, c.translate, false), c.starts);
    }
    // With the version setting cleared and major 9 reported, only the broken display can be the
    // cause of the refusal.
    SetConfig("flashmajorversion", "");
    m_log.version = 9 << 16;
    SetConfig("dxbroken", "1");
    TFlashHost host("logo.swf");
    EXPECT_FALSE(host.Start(false, false, false));
}

TEST_F(FlashHostTest, AClickInFrontOfTheMovieEndsIt) {
    InstallControl();
    TFlashHost host("logo.swf");
    ASSERT_TRUE(host.Start(false, false, false));
    EXPECT_TRUE(host.IsPlaying());
    // The click is static and names no host. The log still says playing, so the false that follows
    // comes from the click alone.
    TFlashHost::ClickBlocker();
    EXPECT_FALSE(host.IsPlaying());
    // A new start forgets the click; the control's own end counts as well.
    ASSERT_TRUE(host.Start(false, false, false));
    EXPECT_TRUE(host.IsPlaying());
    m_log.playing = false;
    EXPECT_FALSE(host.IsPlaying());
}

}  // namespace
}  // namespace qntest
