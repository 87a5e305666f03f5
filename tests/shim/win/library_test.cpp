// SPDX-License-Identifier: MIT
// Shared libraries loaded by full path, with the loader's reasons kept; "x.dll" names load "x.so".
#include "shim/win/library.h"
#include "tests/tree_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The folder of the test library "answer.so", made by the build beside this program.
std::string FixtureFolder() {
    // The closing slash lets the tests append a bare file name.
    return qntest::BuildPath(QN_LIBRARY_FIXTURES) + "/";
}

// Only an ending ".dll", in either letter case, is swapped for ".so"; the rest keeps its spelling,
// so "Module.DLL" gives "Module.so". A name that is nothing but ".dll" stays, as does one with
// ".dll" in the middle.
TEST(Library, NativePathMapsDllNamesOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/opt/game/kvlocale.dll", "/opt/game/kvlocale.so"},
        {"/opt/game/Module.DLL", "/opt/game/Module.so"},
        {"/opt/game/kvlocale.so", "/opt/game/kvlocale.so"},
        {"/opt/game/dll", "/opt/game/dll"},
        {".dll", ".dll"},
        {"/opt/game/x.dll.bak", "/opt/game/x.dll.bak"},
    };
    for (const auto& c : cases) EXPECT_EQ(shim::Library::NativePath(c.in), c.out) << c.in;
}

TEST(Library, LoadsByFullPathAndFindsExports) {
    // All three spellings lead to the one "answer.so". Each pass has its own Library, so a success
    // cannot come from the pass before.
    for (const char* name : {"answer.so", "answer.dll", "answer.DLL"}) {
        shim::Library library;
        const std::string path = FixtureFolder() + name;
        ASSERT_TRUE(library.Open(path)) << library.Error();
        EXPECT_TRUE(library.Error().empty());
        // A symbol carries no type, so the signature given here has to match the exported
        // function.
        auto answer = library.Function<int (*)()>("answer");
        ASSERT_NE(answer, nullptr) << library.Error();
        EXPECT_EQ(answer(), 42);
    }
}

TEST(Library, KeepsTheReasonOfEveryFailure) {
    shim::Library library;
    EXPECT_FALSE(library.Open("answer.so"));
    EXPECT_EQ(library.Error(), "not an absolute path: answer.so");

    // The loader words this reason itself, so only the file name is looked for, not the whole text
    // as above.
    EXPECT_FALSE(library.Open(FixtureFolder() + "missing.so"));
    EXPECT_NE(library.Error().find("missing.so"), std::string::npos) << library.Error();
    EXPECT_FALSE(library.IsOpen());

    ASSERT_TRUE(library.Open(FixtureFolder() + "answer.so")) << library.Error();
    EXPECT_EQ(library.Symbol("question"), nullptr);
    EXPECT_NE(library.Error().find("question"), std::string::npos) << library.Error();
}

TEST(Library, LoadsAnInstalledLibraryByItsNameAlone) {
    shim::Library library;
    // The C library is installed on every system this runs on.
    ASSERT_TRUE(library.OpenInstalled("libc.so.6")) << library.Error();
    auto length = library.Function<size_t (*)(const char*)>("strlen");
    ASSERT_NE(length, nullptr) << library.Error();
    EXPECT_EQ(length("four"), 4u);

    const struct {
        const char* name;
        const char* error;  // the start of the reason kept
    } refused[] = {
        {"", "not a library name: "},
        {"/lib/x86_64-linux-gnu/libc.so.6", "not a library name: /lib"},
        {"../answer.so", "not a library name: ../answer.so"},
        {"libquillmere-missing.so.1", "libquillmere-missing.so.1"},
    };
    // The object still has the C library open on the first pass, so IsOpen being false shows that
    // a refused name also drops what was open before. The pointer taken from it above must not be
    // called from here on.
    for (const auto& c : refused) {
        EXPECT_FALSE(library.OpenInstalled(c.name)) << c.name;
        EXPECT_FALSE(library.IsOpen());
        EXPECT_NE(library.Error().find(c.error), std::string::npos) << library.Error();
    }
}

}  // namespace
