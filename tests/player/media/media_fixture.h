// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "player/media/media_host.h"
#include "tests/tree_paths.h"

namespace zp::test {

// A store in memory: entries by upper-case name; counts the lookups.
class FakeStore : public IMediaStore {
public:
    std::map<std::string, std::vector<uint8_t>> entries;
    std::map<std::string, int> lookups;

    bool ReadEntry(const std::string& name, std::vector<uint8_t>& bytes) override {
        ++lookups[name];
        const auto found = entries.find(name);
        if (found == entries.end()) return false;
        bytes = found->second;
        return true;
    }
};

// The player around the media, with every value a test may set.
class FakeHost : public TMediaHost {
public:
    uint32_t tick = 0;
    std::string folder;
    std::string userFolder;
    FakeStore* store = nullptr;
    int64_t maxMem = 0;
    bool alwaysLoad = false;
    bool loading = false;
    int loadingProcesses = 0;
    int timerResets = 0;
    int volSnd = 100, volMuz = 50;

    uint32_t Tick() override { return tick; }
    std::string MediaFolder() override { return folder; }
    IMediaStore* Store() override { return store; }
    std::string UserFolder() override { return userFolder; }
    int64_t MaxMem() override { return maxMem; }
    bool AlwaysLoadIm() override { return alwaysLoad; }
    bool LoadingPending() override { return loading; }
    void LoadingProcess() override { ++loadingProcesses; }
    void TimerReset() override { ++timerResets; }
    int SoundVolume() override { return volSnd; }
    int MusicVolume() override { return volMuz; }
};

// A fresh folder per test, with the fixture folders made at build time copied in.
class MediaFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder =
            std::filesystem::temp_directory_path() / ("player_media_" + std::string(info->test_suite_name()) +
                                                      "_" + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder / "user");
        std::filesystem::copy(qntest::BuildPath(QN_MEDIA_FIXTURES), m_folder, std::filesystem::copy_options::recursive);
        m_host.folder = m_folder.string();
        m_host.userFolder = (m_folder / "user").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path Path(const std::string& name) const { return m_folder / name; }
    std::vector<uint8_t> Bytes(const std::string& name) const;
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

    std::filesystem::path m_folder;
    FakeHost m_host;
};

// An 8-bit Windows bitmap, bottom row first as bitmaps are stored, with the given palette (ARGB) and
// one palette index per pixel (top row first).
std::vector<uint8_t> IndexedBitmap(int width, int height, const std::vector<uint32_t>& palette,
                                   const std::vector<uint8_t>& indices);

// A 32-bit Windows bitmap of ARGB pixels (top row first); its alpha bytes count when any is not 0.
std::vector<uint8_t> ArgbBitmap(int width, int height, const std::vector<uint32_t>& pixels);

}  // namespace zp::test
