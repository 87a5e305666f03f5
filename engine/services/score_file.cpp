// SPDX-License-Identifier: MIT
// The local score file "user:hiscore.dat": the plain XML text with its terminating zero, enciphered with the
// game's key, followed by the enciphered 4-byte checksum of the enciphered text (8 bytes).
#include <tinyxml.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file.h"
#include "engine/files/file_data.h"
#include "engine/files/file_system.h"
#include "engine/files/save_file.h"
#include "engine/files/xml_file.h"
#include "engine/files/xml_guard.h"
#include "engine/services/hiscores.h"
#include "engine/services/hiscores_state.h"

namespace QN50 {

namespace {

constexpr const char* kScoreFile = "user:hiscore.dat";
constexpr const char* kChecksumMismatch = "HiScores: Checksum did not match! Ignoring saved score data.\n";
constexpr const char* kNotSaved = "HiScores: The score file could not be saved.\n";
constexpr const char* kUnreadable =
    "HiScores: Saved score data could not be read. Ignoring saved score data.\n";
// Far above what 500 rows in each game mode with logins and medals take.
constexpr int64_t kMaxScoreFileBytes = 16 << 20;
constexpr int kMaxXmlDepth = 8;
constexpr int32_t kTrailerBytes = 8;

void AppendPrinted(std::string& text, const TiXmlElement& element) {
    TiXmlPrinter printer;
    element.Accept(&printer);
    text += printer.CStr();
}

void SetIfNotEmpty(TiXmlElement& element, const char* name, const TString& value) {
    if (value.NotEmpty()) element.SetAttribute(name, value.CStr());
}

}  // namespace

uint32_t ScoreFileChecksum(int32_t count, const uint8_t* bytes) {
    uint32_t value = 0;
    for (int32_t i = 0; i < count; ++i) value ^= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
    return value;
}

void TKvHiscores::LoadScoreFile() {
    TState& s = *m_state;
    TFile* file = FileOpen(kScoreFile, kFileRead);
    if (!file) return;
    FileSeek(file, 0, kSeekEnd);
    const int64_t size = FileTell(file);
    FileSeek(file, 0, kSeekStart);
    if (size <= 0) {
        FileClose(file);
        return;
    }
    if (size > kMaxScoreFileBytes) {
        FileClose(file);
        Log(kUnreadable);
        RejectScoreFile(true);
        return;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    const size_t read = FileRead(file, data.data(), data.size());
    FileClose(file);
    if (read != data.size()) {
        Log(kUnreadable);
        RejectScoreFile(true);
        return;
    }
    // Too short to have held a score: set aside without a word.
    if (size <= kTrailerBytes) {
        RejectScoreFile(false);
        return;
    }

    // The cipher works on whole 8-byte blocks: any other payload length is damage.
    const int32_t payload = static_cast<int32_t>(size) - kTrailerBytes;
    if (payload % 8 != 0) {
        Log(kChecksumMismatch);
        RejectScoreFile(true);
        return;
    }
    uint8_t trailer[kTrailerBytes] = {};
    s.cipher.Decrypt(data.data() + payload, kTrailerBytes, trailer, kTrailerBytes, false);
    const uint32_t stored = static_cast<uint32_t>(trailer[0]) | (static_cast<uint32_t>(trailer[1]) << 8) |
                            (static_cast<uint32_t>(trailer[2]) << 16) |
                            (static_cast<uint32_t>(trailer[3]) << 24);
    if (s.cipher.GetLastLength() != 4 || stored != ScoreFileChecksum(payload, data.data())) {
        Log(kChecksumMismatch);
        RejectScoreFile(true);
        return;
    }

    const int32_t capacity = s.cipher.Decrypt(data.data(), payload, nullptr, 0, false);
    std::vector<char> plain(static_cast<size_t>(capacity > 0 ? capacity : 0) + 1, '\0');
    if (capacity <= 0 || s.cipher.Decrypt(data.data(), payload, plain.data(), capacity, false) != 0) {
        Log(kUnreadable);
        RejectScoreFile(true);
        return;
    }
    // The text ends at its own terminator or, in a crafted file without one, where the deciphered data ends.
    const size_t length = strnlen(plain.data(), static_cast<size_t>(s.cipher.GetLastLength()));
    plain[length] = '\0';
    TiXmlDocument document;
    if (!XmlIsPlainAndShallow(plain.data(), length, kMaxXmlDepth) ||
        !XmlParseText(document, plain.data(), length, TIXML_ENCODING_UTF8)) {
        Log(kUnreadable);
        RejectScoreFile(true);
        return;
    }

    for (const TiXmlElement* user = document.FirstChildElement("user"); user;
         user = user->NextSiblingElement("user")) {
        THiscoreLogin login{XmlAttribute(user, "player"), XmlAttribute(user, "name"),
                            XmlAttribute(user, "pass")};
        s.logins[login.player] = login;
    }
    for (const TiXmlElement* score = document.FirstChildElement("score"); score;
         score = score->NextSiblingElement("score")) {
        THiscoreTable table;
        table.name = XmlAttribute(score, "name");
        for (const TiXmlElement* row = score->FirstChildElement("row"); row;
             row = row->NextSiblingElement("row")) {
            // A table never holds more than kMaxRows rows, whatever a file says.
            if (table.rows.size() >= static_cast<size_t>(kMaxRows)) break;
            THiscoreRow entry;
            entry.rank = XmlIntAttribute(row, "rank");
            entry.score = XmlIntAttribute(row, "score");
            entry.submitted = XmlIntAttribute(row, "submit") >= 1 ? 1 : 0;
            entry.guid = XmlAttribute(row, "guid");
            entry.name = XmlAttribute(row, "name");
            entry.gameData = XmlAttribute(row, "gameData");
            entry.version = XmlAttribute(row, "version");
            entry.flag = 1;
            table.rows.push_back(std::move(entry));
        }
        if (table.rows.empty()) continue;
        s.localTables[table.name] = std::move(table);
    }
    for (const TiXmlElement* medals = document.FirstChildElement("medals"); medals;
         medals = medals->NextSiblingElement("medals")) {
        const TString user = XmlAttribute(medals, "user");
        if (user.IsEmpty()) continue;
        std::vector<THiscoreMedal> list;
        for (const TiXmlElement* medal = medals->FirstChildElement("medal"); medal;
             medal = medal->NextSiblingElement("medal")) {
            list.push_back({XmlAttribute(medal, "medalname"), XmlAttribute(medal, "type"),
                            XmlAttribute(medal, "mode"), XmlAttribute(medal, "gameData"),
                            XmlIntAttribute(medal, "submit") > 0});
        }
        s.medals[user] = std::move(list);
    }
}

void TKvHiscores::RejectScoreFile(bool tell) {
    TState& s = *m_state;
    // A client that never writes the file leaves it where it is, for the one that does.
    if (!s.persist) return;
    const std::string path = ResolvePath(kScoreFile, false).CStr();
    // Kept for whoever wants to look into it, beside those refused before it.
    const std::string aside = path.empty() ? std::string() : SetAsideDamagedFile(path);
    // One that cannot be moved aside is not written over in this run.
    s.fileRejected = aside.empty();
    if (!tell) return;
    if (aside.empty()) {
        TellPlayer(
            FormatString("The high scores could not be read: the score file %s is damaged. It could not "
                         "be moved aside, so new high scores are not saved in this run.",
                         path.c_str()));
    } else {
        TellPlayer(
            FormatString("The high scores could not be read: the score file %s is damaged. It is kept "
                         "as %s, and the high scores start empty.",
                         path.c_str(), aside.c_str()));
    }
}

void TKvHiscores::SaveScoreFile() {
    TState& s = *m_state;
    if (!s.persist) return;

    std::string text = "<?xml version=\"1.0\"?>\n";
    for (const auto& [player, login] : s.logins) {
        TiXmlElement user("user");
        user.SetAttribute("player", login.player.CStr());
        user.SetAttribute("name", login.account.CStr());
        user.SetAttribute("pass", login.password.CStr());
        AppendPrinted(text, user);
    }
    for (const auto& [mode, table] : s.localTables) {
        TiXmlElement score("score");
        score.SetAttribute("name", table.name.CStr());
        for (const THiscoreRow& entry : table.rows) {
            TiXmlElement row("row");
            row.SetAttribute("rank", entry.rank);
            row.SetAttribute("score", entry.score);
            row.SetAttribute("submit", entry.submitted ? 1 : 0);
            SetIfNotEmpty(row, "guid", entry.guid);
            SetIfNotEmpty(row, "name", entry.name);
            SetIfNotEmpty(row, "gameData", entry.gameData);
            SetIfNotEmpty(row, "version", entry.version);
            score.InsertEndChild(row);
        }
        AppendPrinted(text, score);
    }
    for (const auto& [player, list] : s.medals) {
        TiXmlElement medals("medals");
        medals.SetAttribute("user", player.CStr());
        for (const THiscoreMedal& entry : list) {
            TiXmlElement medal("medal");
            medal.SetAttribute("medalname", entry.name.CStr());
            medal.SetAttribute("type", entry.per.CStr());
            medal.SetAttribute("mode", entry.mode.CStr());
            medal.SetAttribute("gameData", entry.gameData.CStr());
            medal.SetAttribute("submit", entry.submitted ? 1 : 0);
            medals.InsertEndChild(medal);
        }
        AppendPrinted(text, medals);
    }

    // The text with its terminating zero, then the checksum of the enciphered bytes.
    const int32_t length = static_cast<int32_t>(text.size()) + 1;
    const int32_t capacity = s.cipher.Encrypt(text.c_str(), length, nullptr, 0, false);
    if (capacity <= 0) return;
    std::vector<uint8_t> payload(static_cast<size_t>(capacity));
    if (s.cipher.Encrypt(text.c_str(), length, payload.data(), capacity, false) != 0) return;
    const int32_t written = s.cipher.GetLastLength();
    const uint32_t checksum = ScoreFileChecksum(written, payload.data());
    const uint8_t sum[4] = {static_cast<uint8_t>(checksum), static_cast<uint8_t>(checksum >> 8),
                            static_cast<uint8_t>(checksum >> 16), static_cast<uint8_t>(checksum >> 24)};
    uint8_t trailer[kTrailerBytes] = {};
    if (s.cipher.Encrypt(sum, 4, trailer, kTrailerBytes, false) != 0) return;

    if (s.fileRejected) {
        // The damaged file could not be moved aside when it was read: it is not written over unless it can
        // be now.
        namespace fs = std::filesystem;
        const std::string path = ResolvePath(kScoreFile, false).CStr();
        std::error_code error;
        if (path.empty() || (fs::exists(path, error) && SetAsideDamagedFile(path).empty())) {
            Log(kNotSaved);
            return;
        }
        s.fileRejected = false;
    }
    std::vector<uint8_t> bytes(payload.begin(), payload.begin() + written);
    bytes.insert(bytes.end(), trailer, trailer + kTrailerBytes);
    // Through a temporary file renamed over the old one, checked at every step, so that a crash or a full
    // disk never costs the scores. Remembered logins are in the file: only its owner may read it.
    if (!SaveFile(kScoreFile, bytes.data(), bytes.size(), 0600)) Log(kNotSaved);
}

}  // namespace QN50
