// SPDX-License-Identifier: MIT
#pragma once

// A temporary program folder with a user folder and the game's identity settings, and helpers that read and
// write score files and decode what the client sends, independently of the client itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/cipher.h"
#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/services/hiscores.h"
#include "tests/engine/files/file_test_support.h"

namespace qntest {

inline constexpr const char* kGameKey = "QmTestKey42";

class HiscoreTest : public TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        fs::create_directories(m_root / "user");
        QN50::SetFileSystemRoots((m_root / "user").c_str(), "", "");
        QN50::SetConfig("encryptionkey", kGameKey);
        QN50::SetConfig("gamename", "Quillmere");
        QN50::SetConfig("version", "1.2.3");
    }

    // Starts the log anew.
    void ClearLog() { QN50::InitLog((m_root / "log").c_str()); }

    // A client for player and mode.
    std::unique_ptr<QN50::TKvHiscores> Client(const char* player = "Ann", const char* mode = "easy",
                                              bool persist = true) {
        auto client = std::make_unique<QN50::TKvHiscores>(persist);
        client->SetInfo(1, player);
        client->SetInfo(2, mode);
        return client;
    }

    // The score file's bytes for a plain text: the text (with its terminating zero unless told otherwise)
    // enciphered with key, then the enciphered checksum.
    static std::string EncipherScoreFile(const std::string& plain, bool terminate = true,
                                         const char* key = kGameKey) {
        QN50::TCipher cipher{QN50::TString(key)};
        const int32_t length = static_cast<int32_t>(plain.size()) + (terminate ? 1 : 0);
        std::string payload(static_cast<size_t>(cipher.Encrypt(plain.c_str(), length, nullptr, 0, false)),
                            '\0');
        EXPECT_EQ(cipher.Encrypt(plain.c_str(), length, payload.data(), static_cast<int32_t>(payload.size()),
                                 false),
                  0);
        const uint32_t sum = QN50::ScoreFileChecksum(static_cast<int32_t>(payload.size()),
                                                     reinterpret_cast<const uint8_t*>(payload.data()));
        const uint8_t sumBytes[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                                     static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
        std::string trailer(8, '\0');
        EXPECT_EQ(cipher.Encrypt(sumBytes, 4, trailer.data(), 8, false), 0);
        return payload + trailer;
    }

    // The plain text of the score file on disk (checked against its checksum first).
    std::string PlainScoreFile() const {
        const std::string bytes = Read("user/hiscore.dat");
        if (bytes.size() <= 8) return std::string();
        QN50::TCipher cipher{QN50::TString(kGameKey)};
        const std::string payload = bytes.substr(0, bytes.size() - 8);
        std::string trailer(8, '\0');
        cipher.Decrypt(bytes.data() + payload.size(), 8, trailer.data(), 8, false);
        uint32_t stored = 0;
        for (int i = 0; i < 4; ++i)
            stored |= static_cast<uint32_t>(static_cast<uint8_t>(trailer[i])) << (8 * i);
        EXPECT_EQ(stored, QN50::ScoreFileChecksum(static_cast<int32_t>(payload.size()),
                                                  reinterpret_cast<const uint8_t*>(payload.data())));
        std::string plain(payload.size(), '\0');
        cipher.Decrypt(payload.data(), static_cast<int32_t>(payload.size()), plain.data(),
                       static_cast<int32_t>(plain.size()), false);
        return plain.substr(0, plain.find('\0'));
    }

    // "name=value&..." of a form body, decoded, in order.
    static std::vector<std::pair<std::string, std::string>> FormFields(const std::string& body) {
        std::vector<std::pair<std::string, std::string>> fields;
        size_t start = 0;
        while (start < body.size()) {
            size_t end = body.find('&', start);
            if (end == std::string::npos) end = body.size();
            const std::string field = body.substr(start, end - start);
            const size_t equals = field.find('=');
            std::string value;
            const std::string raw = field.substr(equals + 1);
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '%' && i + 2 < raw.size()) {
                    value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    value += raw[i];
                }
            }
            fields.emplace_back(field.substr(0, equals), value);
            start = end + 1;
        }
        return fields;
    }

    static std::string FieldNames(const std::vector<std::pair<std::string, std::string>>& fields) {
        std::string names;
        for (const auto& field : fields) names += (names.empty() ? "" : ",") + field.first;
        return names;
    }

    static std::string Field(const std::vector<std::pair<std::string, std::string>>& fields,
                             const char* name) {
        for (const auto& field : fields) {
            if (field.first == name) return field.second;
        }
        return "(absent)";
    }

    // A document the client sent: Base64 of the enciphered text.
    static std::string Decipher(const std::string& base64) {
        QN50::TCipher cipher{QN50::TString(kGameKey)};
        return cipher.DecryptString(base64.c_str()).CStr();
    }
};

}  // namespace qntest
