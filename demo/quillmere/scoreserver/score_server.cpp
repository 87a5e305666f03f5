// SPDX-License-Identifier: MIT
// The demo's local score server: a library that the game loads from its own folder (as
// "kvservlet_stub.so") and asks in place of a score service on the network, so that the demo's scores can
// be sent and looked at offline. It keeps one table a game mode, seeded with the scores of the ship's crew,
// and forgets what was sent when the game ends. Replies are the score service's XML: "hiscore" holding
// "tables", "scores", "score" (a submitted score that made the list, with its rank), "medals" or a
// "message" for the player. A reply is ready after a few polls, as a network answer would take a moment.
//
// An account is made by its first submission with a password; later submissions to that account need the
// same password. A name sent without a password is taken as it is. Main thread only, as the game calls it.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Polls that answer "running" before a reply is ready (the game polls every 20 ms).
constexpr int kPollsBeforeReply = 6;
// Rows a table keeps, and the ranks that count as making the list.
constexpr size_t kMaxRows = 500;
constexpr int kListedRanks = 100;
// Longest name or account taken.
constexpr size_t kMaxName = 32;

struct TRow {
    int score = 0;
    std::string name;
    std::string data;
    std::string version;
    std::string guid;
    bool anonymous = false;
};

struct TServer {
    std::string game;
    std::map<std::string, std::vector<TRow>> tables;  // by game mode, best first
    std::map<std::string, std::string> passwords;     // by account
    std::string reply;
    int pollsLeft = 0;
};

std::map<int, TServer> g_servers;
int g_nextServer = 1;

std::string Text(const char* text) {
    return text ? text : "";
}

std::string Xml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// The crew's scores, in every mode's table from the start.
void Seed(std::vector<TRow>& table) {
    static const struct {
        const char* name;
        int score;
    } crew[] = {{"Captain Wren", 5200}, {"Bram", 4600}, {"Marta", 3900}, {"Old Tobias", 3300},
                {"Nell", 2800},         {"Oswin", 2100}, {"Pip", 1500}};
    int n = 0;
    for (const auto& member : crew) {
        TRow row;
        row.score = member.score;
        row.name = member.name;
        row.version = "1.0";
        char guid[33];
        std::snprintf(guid, sizeof guid, "%032d", ++n);
        row.guid = guid;
        table.push_back(row);
    }
}

std::vector<TRow>& Table(TServer& server, const std::string& mode) {
    auto found = server.tables.find(mode);
    if (found != server.tables.end()) return found->second;
    std::vector<TRow>& table = server.tables[mode];
    Seed(table);
    return table;
}

// Ranks walking best first: a score equal to the one before shares its rank.
std::vector<int> Ranks(const std::vector<TRow>& table) {
    std::vector<int> ranks;
    for (size_t i = 0; i < table.size(); ++i)
        ranks.push_back(i > 0 && table[i].score == table[i - 1].score ? ranks.back() : static_cast<int>(i) + 1);
    return ranks;
}

void Answer(TServer& server, std::string reply) {
    server.reply = std::move(reply);
    server.pollsLeft = kPollsBeforeReply;
}

std::string Message(const std::string& text) {
    return "<hiscore><message>" + Xml(text) + "</message></hiscore>";
}

TServer* Find(int server) {
    auto found = g_servers.find(server);
    return found == g_servers.end() ? nullptr : &found->second;
}

}  // namespace

#define SCORE_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

SCORE_SERVER_EXPORT int HiscoreServer_CreateLocalServer() {
    const int id = g_nextServer++;
    g_servers[id];
    return id;
}

SCORE_SERVER_EXPORT void HiscoreServer_SetServerInfo(int server, const char* game, const char*,
                                                     const char** modes, int modeCount, const char**, int) {
    TServer* s = Find(server);
    if (!s) return;
    s->game = Text(game);
    for (int i = 0; modes && i < modeCount; ++i) Table(*s, Text(modes[i]));
}

SCORE_SERVER_EXPORT void HiscoreServer_LoadServerDefFile(int) {
    // Nothing to read: tables are made as their modes are first asked for.
}

SCORE_SERVER_EXPORT void HiscoreServer_RequestCategoryInformation(int server, const char*) {
    if (TServer* s = Find(server)) {
        Answer(*s, "<hiscore><tables><table table=\"harbour\" name=\"The harbour board\"/></tables></hiscore>");
    }
}

SCORE_SERVER_EXPORT void HiscoreServer_RequestScores(int server, const char*, const char* mode, const char*,
                                                     const char* user) {
    TServer* s = Find(server);
    if (!s) return;
    const std::vector<TRow>& table = Table(*s, Text(mode));
    const std::vector<int> ranks = Ranks(table);
    const std::string account = Text(user);
    std::string reply = "<hiscore><scores>";
    for (size_t i = 0; i < table.size(); ++i) {
        const TRow& row = table[i];
        reply += "<score rank=\"" + std::to_string(ranks[i]) + "\" score=\"" + std::to_string(row.score) +
                 "\" name=\"" + Xml(row.name) + "\" data=\"" + Xml(row.data) + "\" ver=\"" + Xml(row.version) +
                 "\" guid=\"" + Xml(row.guid) + "\" anonymous=\"" + (row.anonymous ? "true" : "false") + "\"";
        if (!account.empty() && !row.anonymous && row.name == account) reply += " account=\"true\"";
        reply += "/>";
    }
    Answer(*s, reply + "</scores></hiscore>");
}

SCORE_SERVER_EXPORT void HiscoreServer_SubmitScore(int server, const char*, const char* mode, const char* account,
                                                   const char* password, const char* guid, const char* version,
                                                   const char* data, int score, const char*, const char*) {
    TServer* s = Find(server);
    if (!s) return;
    const std::string name = Text(account), secret = Text(password);
    if (name.empty() || name.size() > kMaxName) {
        Answer(*s, Message("Please give a name of 1 to 32 letters for your score."));
        return;
    }
    if (!secret.empty()) {
        auto known = s->passwords.find(name);
        if (known == s->passwords.end()) {
            s->passwords[name] = secret;
        } else if (known->second != secret) {
            // The error's key tells the game to forget the login it remembered, so that it asks again.
            Answer(*s, "<hiscore><message>That account has another password.</message>"
                       "<error>hiscore.error.invalidUsernameOrPassword</error></hiscore>");
            return;
        }
    }
    std::vector<TRow>& table = Table(*s, Text(mode));
    TRow row;
    row.score = score;
    row.name = name;
    row.data = Text(data);
    row.version = Text(version);
    row.guid = Text(guid);
    row.anonymous = secret.empty();
    // A score sent again replaces its row when it is better.
    auto same = std::find_if(table.begin(), table.end(),
                             [&row](const TRow& other) { return !row.guid.empty() && other.guid == row.guid; });
    if (same != table.end()) {
        if (same->score >= score) row = *same;
        table.erase(same);
    }
    auto place = std::find_if(table.begin(), table.end(), [&row](const TRow& other) { return other.score < row.score; });
    const size_t index = static_cast<size_t>(place - table.begin());
    table.insert(place, row);
    if (table.size() > kMaxRows) table.resize(kMaxRows);
    const std::vector<int> ranks = Ranks(table);
    if (index < table.size() && ranks[index] <= kListedRanks) {
        Answer(*s, "<hiscore><score rank=\"" + std::to_string(ranks[index]) + "\"/></hiscore>");
    } else {
        Answer(*s, "<hiscore/>");
    }
}

SCORE_SERVER_EXPORT void HiscoreServer_SubmitMedals(int server, const char*, const char*, const char*,
                                                    const char*, const char*, const char*) {
    if (TServer* s = Find(server)) Answer(*s, "<hiscore><medals/></hiscore>");
}

SCORE_SERVER_EXPORT int HiscoreServer_GetStatus(int server) {
    TServer* s = Find(server);
    if (!s) return 2;
    if (s->pollsLeft > 0) {
        --s->pollsLeft;
        return 0;
    }
    return 1;
}

SCORE_SERVER_EXPORT const char* HiscoreServer_GetContents(int server) {
    TServer* s = Find(server);
    return s ? s->reply.c_str() : "";
}

SCORE_SERVER_EXPORT void HiscoreServer_FreeLocalServer(int server) {
    g_servers.erase(server);
}
