// SPDX-License-Identifier: MIT
#include "engine/base/identity.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>

using namespace QN50;

namespace {

namespace fs = std::filesystem;

// Checks the generated identifiers and the loading of the collation library "kvlocale.so". The
// GUID and computer id tests look at the form of the text and at a fixed derivation from a
// hardware address. The collation tests give CreateCollateHandler different folders, and IsLoaded
// asks the dynamic loader whether a refused library is still in the process. The libraries come
// from the build tree, so QN_BINARY_DIR must be set: a path cannot be made from the null that
// getenv returns otherwise.
fs::path FixtureFolder(const char* name) {
    return fs::path(getenv("QN_BINARY_DIR")) / "tests/engine/base/collate" / name;
}

// RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
// load it. A handle obtained this way adds a reference, which dlclose gives back.
bool IsLoaded(const fs::path& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

}  // namespace

TEST(Guid, StringHas32LowerCaseHexDigits) {
    TString a = GenerateGuidString(), b = GenerateGuidString();
    ASSERT_EQ(a.ByteLength(), 32);
    for (const char* c = a.CStr(); *c; ++c) EXPECT_TRUE(std::isxdigit(*c) && !std::isupper(*c)) << a.CStr();
    EXPECT_NE(a, b);

    uint8_t guid[16];
    GenerateGuid(guid);
    // The version sits in the upper half of byte 6: a byte such as 0x4A shifted by 4 gives 4.
    EXPECT_EQ(guid[6] >> 4, 4);       // random version
    EXPECT_EQ(guid[8] & 0xC0, 0x80);  // standard variant
}

TEST(ComputerId, DerivedFromTheHardwareAddress) {
    const uint8_t address[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00};
    // Bytes 6 and 7 are copies of 3 and 4, so whatever the field held there does not count.
    const uint8_t sameCard[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x9A, 0xBC};
    // Differs in the last of the six address bytes, 0x56 against 0x55, which has to be enough for
    // another id.
    const uint8_t otherCard[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56, 0x00, 0x00};
    // Cheat codes are made for this text: the derivation must never change.
    EXPECT_EQ(ComputerIdFromAddress(address), TString("RaTcRcXgReGiXjEj"));
    EXPECT_EQ(ComputerIdFromAddress(sameCard), ComputerIdFromAddress(address));
    EXPECT_NE(ComputerIdFromAddress(otherCard), ComputerIdFromAddress(address));

    TString id = GetComputerId();
    ASSERT_EQ(id.ByteLength(), 16);
    for (const char* c = id.CStr(); *c; ++c) EXPECT_TRUE(std::isgraph(static_cast<unsigned char>(*c)));
}

TEST(Collation, LibraryBesideOrInAssets) {
    auto beside = CreateCollateHandler(TString(FixtureFolder("reverse").c_str()));
    ASSERT_TRUE(beside);
    EXPECT_GT(beside->Collate("a", "b"), 0);
    EXPECT_LT(beside->Collate("b", "a"), 0);
    EXPECT_EQ(beside->Collate("same", "same"), 0);

    // Only in "assets/": found there.
    std::string temp = (fs::temp_directory_path() / "qn_collate_XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    ASSERT_NE(mkdtemp(temp.data()), nullptr);
    fs::create_directories(fs::path(temp) / "assets");
    fs::copy_file(FixtureFolder("reverse") / "kvlocale.so", fs::path(temp) / "assets/kvlocale.so");
    auto inAssets = CreateCollateHandler(TString(temp.c_str()));
    EXPECT_TRUE(inAssets);
    // The handler goes first, so that the library is no longer in use when its folder is deleted.
    inAssets.reset();
    fs::remove_all(temp);

    EXPECT_FALSE(CreateCollateHandler(TString("/nonexistent/folder")));
}

TEST(Collation, BuiltInOrderWithoutTheLibrary) {
    // Nothing named "kvlocale.so" lies beside this test program.
    EXPECT_EQ(ResolveLocaleCollation(), nullptr);
    EXPECT_LT(TString("a").Compare(TString("b")), 0);
    EXPECT_EQ(TString("a").Compare(TString("A"), kSearchIgnoreCase), 0);
}

TEST(Collation, LibraryWithoutTheExportIsUnloaded) {
    fs::path library = FixtureFolder("noexport") / "kvlocale.so";
    // A missing file would also yield no handler, and the test would then pass without reaching
    // the missing export.
    ASSERT_TRUE(fs::exists(library));
    EXPECT_FALSE(CreateCollateHandler(TString(library.parent_path().c_str())));
    EXPECT_FALSE(IsLoaded(library));
}
