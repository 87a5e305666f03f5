// SPDX-License-Identifier: MIT
// Reads the input as the score file "user:hiscore.dat" as a whole. Its first byte chooses how: odd, the rest
// lies on disk as it is (cipher blocks, checksum and all); even, the rest is the plain text, enciphered with
// the game's key and closed by its checksum as the client writes it, so that the fuzzer reaches the XML
// reader and the tables behind the checksum. The client's getters then run over what was read, a score is
// logged and a player removed (the client saves nothing).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/cipher.h"
#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/services/hiscores.h"

using namespace QN50;

namespace {

constexpr const char* kKey = "FuzzScoreKey";

std::string Sealed(const std::string& plain) {
    TCipher cipher{TString(kKey)};
    const int32_t length = static_cast<int32_t>(plain.size()) + 1;
    std::string payload(static_cast<size_t>(cipher.Encrypt(plain.c_str(), length, nullptr, 0, false)), '\0');
    if (cipher.Encrypt(plain.c_str(), length, payload.data(), static_cast<int32_t>(payload.size()), false) !=
        0) {
        return std::string();
    }
    const uint32_t sum = ScoreFileChecksum(static_cast<int32_t>(payload.size()),
                                           reinterpret_cast<const uint8_t*>(payload.data()));
    const uint8_t sumBytes[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                                 static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
    std::string trailer(8, '\0');
    if (cipher.Encrypt(sumBytes, 4, trailer.data(), 8, false) != 0) return std::string();
    return payload + trailer;
}

void ReadEverything(TKvHiscores& client) {
    for (int index = -1; index <= std::min(client.GetScoreCount(true), 600); ++index) {
        int rank = 0, score = 0;
        bool flag = false;
        TString name, data;
        client.GetScore(true, index, &rank, &name, &flag, &score, &data);
    }
    for (int kind = 0; kind < 4; ++kind) {
        int score = 0, rank = 0;
        TString data;
        client.GetPlayerScore(kind, &score, &rank, &data);
    }
    for (int index = -1; index <= client.NumEarnedMedals(); ++index) {
        TString name, mode, data;
        int perMode = 0;
        client.GetMedal(index, &name, &perMode, &mode, &data);
    }
    client.NumMedalsToSubmit();
    TString account, password;
    client.GetUserLogin(&account, &password);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (SetConfig("encryptionkey", kKey), SetConfig("gamename", "Fuzz"), true);
    (void)ready;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = (data[0] & 1) ? rest : Sealed(rest);
    RegisterMemoryFile("user:hiscore.dat", file.empty() ? "" : file.data(), file.size());
    {
        TKvHiscores client(false);
        for (const char* player : {"Ann", "Bob"}) {
            client.SetInfo(1, player);
            for (const char* mode : {"easy", "hard", ""}) {
                client.SetInfo(2, mode);
                ReadEverything(client);
            }
        }
        client.SetInfo(2, "easy");
        client.LogHighScore(50, true, "fuzz");
        client.LogHighScore(70, false, "");
        client.RemovePlayerScores("Ann");
        ReadEverything(client);
    }
    RegisterMemoryFile("user:hiscore.dat", nullptr, 0);
    return 0;
}
