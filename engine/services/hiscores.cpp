// SPDX-License-Identifier: MIT
#include "engine/services/hiscores.h"

#include <tinyxml.h>

#include "engine/base/identity.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/settings_file.h"
#include "engine/files/xml_file.h"
#include "engine/services/hiscores_state.h"

namespace QN50 {

// Keeps the local score tables and answers queries about scores, medals and logins from one shared
// state record. The constructor fills that record from settings and files; SetInfo then selects
// the player and the mode, by which later calls find their table, login or medal list. Local rows
// stay sorted best first, and the searches here depend on that order. Changes to rows or medals
// end in SaveScoreFile. The server's rows sit in a table of their own, which is merely read here.
void RankRows(std::vector<THiscoreRow>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        // Neighbours alone are compared, so the rows must be sorted already: scores 90, 80, 80, 70
        // get ranks 1, 2, 2, 4.
        rows[i].rank =
            (i > 0 && rows[i].score == rows[i - 1].score) ? rows[i - 1].rank : static_cast<int32_t>(i + 1);
    }
}

TKvHiscores::TKvHiscores(bool persist) {
    const TString key = GetConfig("encryptionkey");
    if (key.IsEmpty()) {
        Log("ERROR: No encryption key set before TKvHiscores construction!");
        ReportMissingDataKey();
    }
    // The state builds its cipher from the key, so it is created after the setting has been read.
    m_state = std::make_unique<TState>(key);
    // Without the key the score file can be neither read nor written so that a run with the key reads it.
    m_state->persist = persist && key.NotEmpty();

    TString handle = GetConfig("kvgamehandle");
    if (handle.IsEmpty()) handle = GetConfig("gamename");
    m_state->gameHandle = handle;
    m_state->gameVersion = GetConfig("version");
    // No score service answers for this build, so the built-in host is a reserved name that never resolves;
    // a release names its service with the setting "hiscorehost" or ships "hiscoreserver.txt".
    m_state->serverAddress =
        TString("https://") + GetConfig("hiscorehost", "scores.kestrova.invalid") + "/go/hiscore";

    // Must follow the setting of persist, since an unusable file is moved aside for persisting
    // clients only.
    if (key.NotEmpty()) LoadScoreFile();
    LoadServerLibrary();
    ReadLanguageSettings();
    ReadServerFile();
}

TKvHiscores::~TKvHiscores() {
    TState& s = *m_state;
    // Moving the current read to the abandoned list lets the waiting reap join it too; destroying
    // a std::thread that is still joinable would terminate the program.
    s.AbandonScoreRead();
    s.ReapScoreReads(true);
    // The function pointer leads into the library, so this call has to come before Close. A handle
    // of 0 means there is no server to free.
    if (s.UsesLibrary() && s.serverHandle != 0) s.server.freeLocalServer(s.serverHandle);
    s.serverLibrary.Close();
}

void TKvHiscores::ReadLanguageSettings() {
    TiXmlDocument document;
    if (!XmlLoadFile(document, "::assets/settings.xml", TIXML_ENCODING_UTF8)) return;
    const TiXmlElement* root = document.RootElement();
    if (!root || std::strcmp(root->Value(), "settings") != 0) return;
    if (const TiXmlElement* language = root->FirstChildElement("hiscorelanguage")) {
        // GetText gives null for an element without text, so an empty element still fixes the
        // language, as an empty string, and SetInfo can no longer change it.
        m_state->language = language->GetText() ? language->GetText() : "";
        m_state->languageFixed = true;
    }
    if (const TiXmlElement* error = root->FirstChildElement("hiscoredefaulterror")) {
        m_state->defaultError = error->GetText() ? error->GetText() : "";
    }
}

void TKvHiscores::SetInfo(int kind, const TString& value) {
    TState& s = *m_state;
    switch (kind) {
        case 0:
            if (!s.languageFixed) s.language = value;
            break;
        case 1:
            s.player = value;
            // GetPlayerScore searches the server list under this account, so it must not carry
            // over to another player.
            s.rememberedAccount = TString();
            break;
        case 2:
            s.gameMode = value;
            break;
        default:
            break;
    }
}

int TKvHiscores::GetCategoryCount() const {
    return static_cast<int>(m_state->tables.size());
}

bool TKvHiscores::GetCategoryName(int index, TString* name) const {
    const auto& tables = m_state->tables;
    if (!name || index < 0 || static_cast<size_t>(index) >= tables.size()) return false;
    *name = tables[static_cast<size_t>(index)].name;
    return true;
}

void TKvHiscores::LogHighScore(int score, bool keepBestOnly, const TString& gameData) {
    TState& s = *m_state;
    THiscoreRow row;
    row.score = score;
    row.name = s.player;
    row.gameData = gameData;
    row.version = s.gameVersion;
    row.flag = 1;
    row.guid = GenerateGuidString();

    // A mode's first score creates its table; a single row needs no sorting, and its rank is 1.
    THiscoreTable* table = s.CurrentTable();
    if (!table) {
        row.rank = 1;
        THiscoreTable created;
        created.name = s.gameMode;
        created.rows.push_back(row);
        s.localTables[s.gameMode] = std::move(created);
        SaveScoreFile();
        return;
    }

    std::vector<THiscoreRow>& rows = table->rows;
    if (keepBestOnly) {
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (!SameName(it->name, s.player)) continue;
            // Rows are best first, so this first match is the player's best. With 500 on record,
            // 500 or 400 changes nothing and 600 replaces the row.
            if (it->score >= score) {
                SaveScoreFile();
                return;
            }
            // GetPlayerScore recognises a server row by the guid of a local row, so the
            // replacement keeps the old one. It starts out as not submitted.
            row.guid = it->guid;
            // Erasing invalidates the iterator, hence the break. It also frees a place, so a table
            // of 500 rows is down to 499 and the full-table test below cannot turn the new row
            // away.
            rows.erase(it);
            break;
        }
    }

    // After every row with an equal or higher score.
    size_t at = 0;
    while (at < rows.size() && rows[at].score >= score) ++at;
    // In a full table whose last score is 10, another 10 would land at index 500 and is refused,
    // while 11 is inserted higher up and the resize below drops the row pushed to the end.
    if (at == rows.size() && rows.size() >= static_cast<size_t>(kMaxRows)) {
        SaveScoreFile();
        return;
    }
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), row);
    if (rows.size() > static_cast<size_t>(kMaxRows)) rows.resize(kMaxRows);
    RankRows(rows);
    SaveScoreFile();
}

void TKvHiscores::RemovePlayerScores(const TString& player) {
    TState& s = *m_state;
    for (auto& [mode, table] : s.localTables) {
        const size_t before = table.rows.size();
        std::erase_if(table.rows, [&player](const THiscoreRow& row) { return SameName(row.name, player); });
        // Erasing keeps the remaining rows in order, so ranking again is enough and no sort is
        // needed.
        if (table.rows.size() != before) RankRows(table.rows);
    }
    s.medals.erase(player);
    SaveScoreFile();
}

bool TKvHiscores::GetUserLogin(TString* account, TString* password) const {
    auto found = m_state->logins.find(m_state->player);
    if (found == m_state->logins.end()) return false;
    if (account) *account = found->second.account;
    if (password) *password = found->second.password;
    return true;
}

int TKvHiscores::GetScoreCount(bool local) const {
    if (!local) return static_cast<int>(m_state->serverTable.rows.size());
    const THiscoreTable* table = m_state->CurrentTable();
    return table ? static_cast<int>(table->rows.size()) : 0;
}

bool TKvHiscores::GetScore(bool local, int index, int* rank, TString* name, bool* flag, int* score,
                           TString* gameData) const {
    const THiscoreTable* table = local ? m_state->CurrentTable() : &m_state->serverTable;
    if (!table || index < 0 || static_cast<size_t>(index) >= table->rows.size()) return false;
    const THiscoreRow& row = table->rows[static_cast<size_t>(index)];
    if (rank) *rank = row.rank;
    if (name) *name = row.name;
    if (flag) *flag = row.flag != 0;
    if (score) *score = row.score;
    if (gameData) *gameData = row.gameData;
    return true;
}

bool TKvHiscores::GetPlayerScore(int kind, int* score, int* rank, TString* gameData) const {
    const TState& s = *m_state;
    const THiscoreRow* found = nullptr;
    if (kind == 0 || kind == 2) {
        if (const THiscoreTable* table = s.CurrentTable()) {
            for (const THiscoreRow& row : table->rows) {
                // The first match is the best one because of the sort order. If the player's rows
                // are 900 (submitted) and 700, kind 2 finds 900 and kind 0 finds 700.
                if (!SameName(row.name, s.player) || (kind == 0 && row.submitted)) continue;
                found = &row;
                break;
            }
        }
    } else if (kind == 1) {
        const auto& rows = s.serverTable.rows;
        // The index of the player's own row, when it is valid, wins over the search by name and
        // guid below.
        if (!rows.empty() && s.ownRow >= 0 && static_cast<size_t>(s.ownRow) < rows.size()) {
            found = &rows[static_cast<size_t>(s.ownRow)];
        } else {
            // Server rows carry account names, so the name to look for is the login's account,
            // else the remembered account, else the player's own name.
            TString account;
            auto login = s.logins.find(s.player);
            if (login != s.logins.end()) {
                account = login->second.account;
            } else {
                account = s.rememberedAccount.NotEmpty() ? s.rememberedAccount : s.player;
            }
            // A server row is the player's when one of the player's local rows carries its guid.
            const THiscoreTable* local = s.CurrentTable();
            for (const THiscoreRow& serverRow : rows) {
                // The inner break leaves the local rows only; this test then ends the outer loop.
                if (found || !local) break;
                if (!SameName(serverRow.name, account)) continue;
                for (const THiscoreRow& localRow : local->rows) {
                    if (serverRow.guid.NotEmpty() && SameName(localRow.guid, serverRow.guid)) {
                        found = &serverRow;
                        break;
                    }
                    // Local scores fall from here on, so the search for this server row ends. For
                    // a server score of 500 and local scores 800, 500, 300, 100, the guids of the
                    // first three are compared and 100 is never reached.
                    if (localRow.score < serverRow.score) break;
                }
            }
        }
    }
    if (!found) return false;
    if (score) *score = found->score;
    if (rank) *rank = found->rank;
    if (gameData) *gameData = found->gameData;
    return true;
}

int TKvHiscores::NumMedalsToSubmit() const {
    const auto* list = m_state->MedalsOf(m_state->player);
    if (!list) return 0;
    int count = 0;
    for (const THiscoreMedal& medal : *list) count += medal.submitted ? 0 : 1;
    return count;
}

int TKvHiscores::NumEarnedMedals() const {
    const auto* list = m_state->MedalsOf(m_state->player);
    return list ? static_cast<int>(list->size()) : 0;
}

bool TKvHiscores::GetMedal(int index, TString* name, int* perMode, TString* mode, TString* gameData) const {
    const auto* list = m_state->MedalsOf(m_state->player);
    if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return false;
    const THiscoreMedal& medal = (*list)[static_cast<size_t>(index)];
    if (name) *name = medal.name;
    // Any text other than "game" counts as a medal of one mode.
    if (perMode) *perMode = SameName(medal.per, "game") ? 0 : 1;
    if (mode) *mode = medal.mode;
    if (gameData) *gameData = medal.gameData;
    return true;
}

TString TKvHiscores::GetServerAddress() const {
    return m_state->serverAddress;
}

bool TKvHiscores::HasServerLibrary() const {
    return m_state->UsesLibrary();
}

}  // namespace QN50
