// SPDX-License-Identifier: MIT
#pragma once

// The high-score client's state record, shared by its three sources (tables, score file, server exchange).

#include <tinyxml.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/cipher.h"
#include "engine/base/string.h"
#include "engine/services/hiscores.h"
#include "engine/services/simple_http.h"
#include "shim/win/library.h"

namespace QN50 {

struct THiscoreRow {
    int32_t rank = 0;
    int32_t score = 0;
    TString name;
    TString gameData;
    TString version;
    uint8_t flag = 0;       // 1 for local rows; for server rows the server's "anonymous"
    uint8_t submitted = 0;  // local rows: accepted by the server
    TString guid;
};

struct THiscoreTable {
    TString name;
    std::vector<THiscoreRow> rows;  // best first
};

struct THiscoreMedal {
    TString name;
    TString per;  // "game" or "type"
    TString mode;
    TString gameData;
    bool submitted = false;
};

struct THiscoreLogin {
    TString player;
    TString account;
    TString password;
};

struct THiscoreServerTable {
    TString id;
    TString name;
};

// The local score-server library's exports.
struct THiscoreServerExports {
    int (*create)() = nullptr;
    void (*setServerInfo)(int, const char*, const char*, const char**, int, const char**, int) = nullptr;
    void (*loadServerDefFile)(int) = nullptr;
    void (*requestCategoryInformation)(int, const char*) = nullptr;
    void (*requestScores)(int, const char*, const char*, const char*, const char*) = nullptr;
    void (*submitScore)(int, const char*, const char*, const char*, const char*, const char*, const char*,
                        const char*, int, const char*, const char*) = nullptr;
    void (*submitMedals)(int, const char*, const char*, const char*, const char*, const char*,
                         const char*) = nullptr;
    int (*getStatus)(int) = nullptr;
    const char* (*getContents)(int) = nullptr;
    void (*freeLocalServer)(int) = nullptr;
};

// A server's score list as read from its reply: the rows (at most those asked for), the index of the
// player's own row among them (-1 for none), and, when the reply was refused, the text it gives the player.
struct THiscoreScoreList {
    bool read = false;
    std::vector<THiscoreRow> rows;
    int32_t ownRow = -1;
    TString message;
};

// A score list being read on a thread of its own, so that the frame loop never waits for a long reply (not
// even for a copy of it): the worker reads the reply where the transfer holds it, or a copy of a library's.
struct THiscoreScoreRead {
    std::thread worker;
    std::atomic<bool> done{false};
    std::shared_ptr<const TSimpleHttpRequest> transfer;  // keeps the reply alive
    std::string copy;                                    // a library's reply
    // The worker's, until done: the list, and whether the reply says the game mode was missing.
    THiscoreScoreList list;
    bool missingType = false;
};

struct TKvHiscores::TState {
    explicit TState(const TString& gameKey) : key(gameKey), cipher(gameKey) {}

    TString gameHandle;
    TString key;
    TString language = "en";
    TString gameVersion;
    TString player;
    TString gameMode;
    int32_t requestKind = kHiscoreRequestSubmit;
    TSimpleHttp http;
    std::vector<THiscoreServerTable> tables;
    TString serverAddress;
    TString message;
    TString rememberedAccount;
    THiscoreTable serverTable;
    int32_t ownRow = -1;
    std::map<TString, THiscoreTable> localTables;
    std::map<TString, std::vector<THiscoreMedal>> medals;
    std::map<TString, THiscoreLogin> logins;

    // The running submission, recorded when it starts: its rows and medals are found again by these names
    // when it completes, so a player removed or switched meanwhile is never marked by mistake.
    TString submitPlayer;
    TString submitMode;
    bool medalsPending = false;

    bool languageFixed = false;
    TString defaultError;
    TCipher cipher;
    bool persist = false;
    // The score file on disk was refused at load and could not be moved aside then: it is not replaced
    // until it can be.
    bool fileRejected = false;

    shim::Library serverLibrary;
    THiscoreServerExports server;
    int32_t serverHandle = 0;

    // The score list of the request under way, being read; and reads of requests given up since, each
    // joined once it has ended (all of them at destruction).
    std::unique_ptr<THiscoreScoreRead> scoreRead;
    std::vector<std::unique_ptr<THiscoreScoreRead>> abandonedReads;

    // A new request gives up the read of the last one's reply.
    void AbandonScoreRead() {
        if (scoreRead) abandonedReads.push_back(std::move(scoreRead));
    }
    // Joins the given-up reads that have ended; with wait, all of them.
    void ReapScoreReads(bool wait) {
        for (auto it = abandonedReads.begin(); it != abandonedReads.end();) {
            if (!wait && !(*it)->done.load(std::memory_order_acquire)) {
                ++it;
                continue;
            }
            (*it)->worker.join();
            it = abandonedReads.erase(it);
        }
    }

    bool UsesLibrary() const { return serverLibrary.IsOpen(); }
    THiscoreTable* CurrentTable() {
        auto found = localTables.find(gameMode);
        return found == localTables.end() ? nullptr : &found->second;
    }
    const THiscoreTable* CurrentTable() const {
        auto found = localTables.find(gameMode);
        return found == localTables.end() ? nullptr : &found->second;
    }
    std::vector<THiscoreMedal>* MedalsOf(const TString& name) {
        auto found = medals.find(name);
        return found == medals.end() ? nullptr : &found->second;
    }
    const std::vector<THiscoreMedal>* MedalsOf(const TString& name) const {
        auto found = medals.find(name);
        return found == medals.end() ? nullptr : &found->second;
    }
};

// Names are compared byte for byte.
inline bool SameName(const TString& a, const TString& b) {
    return a.ByteLength() == b.ByteLength() &&
           std::memcmp(a.CStr(), b.CStr(), static_cast<size_t>(a.ByteLength())) == 0;
}

// An attribute's text, empty when it is missing; its number by atoi's rules, 0 when it is missing.
inline TString XmlAttribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? TString(value) : TString();
}
inline int XmlIntAttribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? std::atoi(value) : 0;
}

// Standard competition ranking, best first: equal scores share the rank of the first of them.
void RankRows(std::vector<THiscoreRow>& rows);

}  // namespace QN50
