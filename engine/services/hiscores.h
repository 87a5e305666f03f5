// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/string.h"

class TiXmlDocument;
class TiXmlElement;

namespace QN50 {

// Request kinds, as PollRequest reads the reply.
enum THiscoreRequest : int32_t {
    kHiscoreRequestSubmit = 0,
    kHiscoreRequestScores = 1,
    kHiscoreRequestTables = 2,
};

// Results of PollRequest.
enum THiscorePoll : int {
    kHiscorePollDone = 0,
    kHiscorePollRunning = 1,
    kHiscorePollFailed = 2,
};

// Submit flags.
enum THiscoreSubmitFlags : int {
    kSubmitScore = 1,
    kSubmitMedals = 2,
};

// The game's high-score client: per game mode a local table of the best scores of everyone on this computer
// (at most kMaxRows rows, best first), the players' remembered score-server logins and their medals, all kept
// in the enciphered file "user:hiscore.dat"; and the exchange with a score server (its score tables, a
// table's scores, submitting a player's best local score or medals), over HTTP or through the optional local
// server library "kvservlet_stub.so" beside the program.
//
// Requests run in the background, one at a time (starting one cancels the last): start one, then call
// PollRequest (the windows do it from a 20 ms timer) until it no longer answers kHiscorePollRunning.
// Main thread only.
//
// Settings read at construction: "encryptionkey" (the game's data key), "kvgamehandle" (else "gamename"),
// "version", "kvgamemodename1".. and "kvgamemedalname1".. (for the library), "programdir", "hiscorehost"
// (the host of the built-in server address); "hiscoreverbose" when a reply reports a protocol error. Files:
// "hiscoreserver.txt" in the current folder (its first line names the server), the elements
// "hiscorelanguage" and "hiscoredefaulterror" of "::assets/settings.xml".
class TKvHiscores {
public:
    static constexpr int32_t kMaxRows = 500;

    // Loads the score file, the server library and the server address. With persist false the score file is
    // read but never written.
    explicit TKvHiscores(bool persist);
    // Cancels a running transfer and frees the server library (after HiscoreServer_FreeLocalServer).
    ~TKvHiscores();

    TKvHiscores(const TKvHiscores&) = delete;
    TKvHiscores& operator=(const TKvHiscores&) = delete;

    // kind 0: the request language (ignored when the settings file fixes it); 1: the current player (which
    // forgets the remembered account); 2: the current game mode. Other kinds do nothing.
    void SetInfo(int kind, const TString& value);

    // Starts fetching the server's score tables.
    void RequestCategories();
    int GetCategoryCount() const;
    // The display name of table index; false (name untouched) outside 0 .. count - 1 or without output.
    bool GetCategoryName(int index, TString* name) const;
    // Starts fetching the scores of a table (a table index outside the list asks for the mode's default).
    void RequestScores(int tableIndex);
    // kHiscorePollRunning while the request runs; kHiscorePollDone when it ended well (after a submission,
    // *qualified tells whether the score entered the server's list); kHiscorePollFailed with *message set to
    // the text for the player. Either output may be null.
    int PollRequest(TString* message, bool* qualified);
    // Starts a submission for the current player: flags kSubmitScore sends the best local score of the
    // current mode (with the medals too when kSubmitMedals is set and a password is given), kSubmitMedals
    // alone the medals. An empty password submits anonymously. remember keeps {account, password} as the
    // player's login, else forgets it. False (nothing sent) for a non-ASCII account or nothing to send.
    bool Submit(const TString& account, const TString& password, bool remember, int flags);

    // Records a score for the current player in the current mode's table, then saves. With keepBestOnly the
    // player keeps one row, replaced only by a higher score (its guid stays).
    void LogHighScore(int score, bool keepBestOnly, const TString& gameData);
    // Removes every local row of the player from every table and the player's medals, then saves.
    void RemovePlayerScores(const TString& player);
    // The current player's remembered login; false when none (outputs may be null).
    bool GetUserLogin(TString* account, TString* password) const;

    // Rows of the current mode's local table (0 without one), or of the last server list received.
    int GetScoreCount(bool local) const;
    // Row index of that table; outputs may be null. False for a missing table or an index out of range.
    bool GetScore(bool local, int index, int* rank, TString* name, bool* flag, int* score,
                  TString* gameData) const;
    // kind 0: the player's best local row not yet submitted; 1: the player's own row in the server list;
    // 2: the player's best local row. False when there is none (or for other kinds).
    bool GetPlayerScore(int kind, int* score, int* rank, TString* gameData) const;

    // The current player's medals: not yet submitted, all, and one of them (perMode 1 for a medal of one
    // game mode, 0 for one of the whole game).
    int NumMedalsToSubmit() const;
    int NumEarnedMedals() const;
    bool GetMedal(int index, TString* name, int* perMode, TString* mode, TString* gameData) const;

    // The score server's address as chosen at construction (for logs and tests).
    TString GetServerAddress() const;
    // True when the local server library is in use.
    bool HasServerLibrary() const;

private:
    struct TState;

    void LoadScoreFile();
    // A score file that cannot be used is moved aside (persisting clients only) and, when tell is set, the
    // player is told where it went.
    void RejectScoreFile(bool tell);
    void SaveScoreFile();
    void LoadServerLibrary();
    void ReadLanguageSettings();
    void ReadServerFile();
    bool SubmitScore(const TString& account, const TString& password, bool remember, bool withMedals);
    bool SubmitMedals(const TString& medalText, const TString& account, const TString& password,
                      bool remember);
    TString BuildMedalXml(bool withType) const;
    TString EncipherDocument(const TiXmlElement& element);
    // Begins the form of a score ("submit", "score") or medal ("medals", "medals") submission.
    void DescribeSubmission(const char* action, const char* field, const TiXmlElement& document);
    void StoreLogin(const TString& account, const TString& password, bool remember);
    // The reply's "hiscore" root when it reports no message and no protocol error, else null (the message set
    // and logged).
    const TiXmlElement* CheckReply(const TString& reply, TiXmlDocument& document);
    bool ParseTables(const TString& reply);
    // Starts reading the score list of the finished request's reply on a thread of its own.
    void StartScoreRead();
    // Once the read has ended: the server table and own row become the list's; whether it was read, and
    // whether the reply says the game mode was missing.
    bool ParseScores(bool* missingType);
    TString MessageRule() const;

    std::unique_ptr<TState> m_state;
};

// The score file's checksum: byte i of the data is XORed into byte (i mod 4) of the value, byte 0 the least
// significant.
uint32_t ScoreFileChecksum(int32_t count, const uint8_t* bytes);

}  // namespace QN50
