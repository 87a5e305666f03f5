// SPDX-License-Identifier: MIT
// The high-score client's exchange with a score server: every request is a form POST to the server address,
// or a call into the local server library when one is beside the program; replies are XML under "hiscore".
#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file.h"
#include "engine/files/file_data.h"
#include "engine/services/hiscores.h"
#include "engine/services/hiscores_state.h"
#include "engine/files/xml_file.h"
#include "engine/files/xml_guard.h"

namespace QN50 {

namespace {

// Runs high-score requests by one of two routes, the HTTP client or a loaded server library, and
// turns the replies into tables, rows and submission marks. A request method gives up any earlier
// score read, fills in the request, sends it and records its kind; PollRequest is then called
// until it no longer reports running, and picks the reading of the reply by that kind. Score lists
// are outlined and parsed on a worker thread that fills only its own job, which the polling thread
// later takes over into the shared m_state.
constexpr const char* kServerLibrary = "kvservlet_stub.so";
constexpr const char* kServerFile = "::hiscoreserver.txt";
// The most that is read of the server file; the buffer is one byte larger to hold the terminating
// zero.
constexpr int kMaxServerLine = 511;
constexpr int kMaxReplyDepth = 8;
constexpr const char* kNoConnection = "Unable to connect to server. Please try again later.";
constexpr const char* kXmlHeader = "<?xml version=\"1.0\"?>\n";

// Gives an optional library argument as null when it is empty. The pointer borrows from the text,
// which must outlive its use.
const char* OrNull(const TString& text) {
    return text.IsEmpty() ? nullptr : text.CStr();
}

// A missing element and one that does not begin with text both give an empty text, so callers need
// no null test.
TString ElementText(const TiXmlElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? TString(text) : TString();
}

// BuildMedalXml pastes texts between double quotes, and an unescaped quote or ampersand in a name
// would break the element.
std::string EncodeXml(const TString& text) {
    std::string out;
    TiXmlBase::EncodeString(text.CStr(), &out);
    return out;
}

// The setting values "<prefix>1", "<prefix>2" ... up to the first empty one.
std::vector<TString> NumberedSettings(const char* prefix) {
    std::vector<TString> values;
    for (int i = 1;; ++i) {
        TString value = GetConfig(FormatString("%s%d", prefix, i));
        if (value.IsEmpty()) break;
        values.push_back(value);
    }
    return values;
}

// Copies the elements of a medal text under the parent.
void AppendMedalElements(TiXmlElement& parent, const TString& medalText) {
    TiXmlDocument medals;
    XmlParseText(medals, medalText.CStr(), static_cast<size_t>(medalText.ByteLength()), TIXML_ENCODING_UTF8);
    // A medal text is a row of top-level elements with no common root, hence the walk over
    // siblings at document level.
    for (const TiXmlElement* medal = medals.FirstChildElement(); medal; medal = medal->NextSiblingElement()) {
        // TinyXML inserts a copy here, so the parent keeps nothing that belongs to the local
        // document.
        parent.InsertEndChild(*medal);
    }
}

// Whether a reply refuses the request: it has a "message" child (whose text is for the player) or a
// "protocolError" child (logged; its text is the player's only when verbose). Logs what it finds. Any thread.
bool IsRefusal(const TiXmlElement* userMessage, const TiXmlElement* error, bool verbose, TString* message) {
    // A "message" is looked at first: in a reply that has both, the protocol error is neither
    // logged nor shown.
    if (userMessage) {
        *message = ElementText(userMessage);
        Log(FormatString("HiScore User Message: %s\n", *message));
        return true;
    }
    if (error) {
        const TString errorText = ElementText(error);
        Log(FormatString("HiScore Protocol Error: %s\n", errorText));
        // When not verbose the message stays as the caller cleared it, and MessageRule then falls
        // back on a general text.
        if (verbose && errorText.NotEmpty()) *message = errorText;
        return true;
    }
    return false;
}

// The reply's "hiscore" root when it reports no message and no protocol error; otherwise null, with the text
// for the player in *message (a protocol error's only when verbose). Logs what it finds. Any thread.
const TiXmlElement* ReadReplyRoot(const char* text, size_t length, TiXmlDocument& document, bool verbose,
                                  TString* message) {
    *message = TString();
    const TiXmlElement* root = nullptr;
    // The raw text is checked before a tree is built from it. A reply that fails leaves root null
    // and ends in the parsing error below.
    if (XmlIsPlainAndShallow(text, length, kMaxReplyDepth)) {
        XmlParseText(document, text, length, TIXML_ENCODING_UTF8);
        root = document.RootElement();
    }
    if (!root || std::strcmp(root->Value(), "hiscore") != 0) {
        Log("HiScore XML parsing error!\n");
        return nullptr;
    }
    if (IsRefusal(root->FirstChildElement("message"), root->FirstChildElement("protocolError"), verbose,
                  message)) {
        return nullptr;
    }
    // The element belongs to the document passed in and must not be used after it is gone.
    return root;
}

// Where an element lies in a text: from its "<" to just after its end.
struct TSpan {
    size_t begin = 0, end = 0;
    // The span is half open, so equal ends mean that nothing was found or that the element has not
    // been closed yet.
    bool Found() const { return end > begin; }
};

// The parts of a score list's reply that are read, found in its text without building a tree of it (a server
// may send far more rows than are kept): the first top-level element's name and its first "message",
// "protocolError" and "scores" children; of that "scores" element, how many "score" children it has and the
// children from the first "score" on, as many as are kept.
struct TScoreReplyOutline {
    std::string rootName;
    TSpan message, protocolError;
    bool hasScores = false;
    size_t scoreCount = 0;
    std::vector<TSpan> rows;
};

// The open callback notes where an element begins and the close callback where it ends, while the
// flags between them tell which parent is open. Names count only at their own depth, so a
// "message" inside a score row is ignored. When the walk fails the outline may be partly filled,
// so the result must be tested before it is used.
bool OutlineScoreReply(const char* text, size_t length, TScoreReplyOutline* outline) {
    int topLevel = 0;
    bool inRoot = false, inScores = false, rowsBegun = false, inRow = false;
    TSpan* capturing = nullptr;
    TXmlPlainVisitor visitor;
    visitor.open = [&](int depth, std::string_view name, size_t begin) {
        if (depth == 0) {
            // Only the first top-level element is the root. A second one raises the count to 2 and
            // leaves inRoot false, so its children are passed over.
            inRoot = ++topLevel == 1;
            if (inRoot) outline->rootName.assign(name);
        } else if (depth == 1 && inRoot) {
            if (name == "message" && !outline->message.Found()) {
                capturing = &outline->message;
            } else if (name == "protocolError" && !outline->protocolError.Found()) {
                capturing = &outline->protocolError;
            } else if (name == "scores" && !outline->hasScores) {
                outline->hasScores = inScores = true;
            }
            // Closing an element at this depth clears the pointer, so it is set here only if the
            // element just opened was chosen above.
            if (capturing) capturing->begin = begin;
        } else if (depth == 2 && inScores) {
            if (name == "score") {
                ++outline->scoreCount;
                rowsBegun = true;
            }
            // Once the first "score" was seen, elements of other names are kept too, but
            // scoreCount leaves them out. For the children score, note, score the count is 2 and,
            // with room for them, three spans are kept; ReadScoreList then reads the first two,
            // score and note.
            if (rowsBegun && outline->rows.size() < static_cast<size_t>(TKvHiscores::kMaxRows)) {
                // Begins as an empty span, which ParseElementAt takes as not found until the close
                // callback sets its end.
                outline->rows.push_back({begin, begin});
                inRow = true;
            }
        }
        return true;
    };
    visitor.close = [&](int depth, size_t end) {
        if (depth == 0) {
            inRoot = false;
        } else if (depth == 1 && inRoot) {
            if (capturing) capturing->end = end;
            capturing = nullptr;
            inScores = false;
        } else if (depth == 2 && inRow) {
            outline->rows.back().end = end;
            inRow = false;
        }
        return true;
    };
    return XmlWalkPlain(text, length, kMaxReplyDepth, visitor);
}

// The element at a span of a text, parsed on its own into the document: a small tree, however long the text.
const TiXmlElement* ParseElementAt(const char* text, TSpan span, TiXmlDocument& document) {
    if (!span.Found()) return nullptr;
    XmlParseText(document, text + span.begin, span.end - span.begin, TIXML_ENCODING_UTF8);
    return document.RootElement();
}

// The score list of a reply: as many rows as it has "score" elements, read from the first of them on through
// the elements that follow it, but never more than were asked for. Only the elements kept are parsed, one at
// a time, so that a reply of any length costs no more memory than the rows it gives. Any thread.
THiscoreScoreList ReadScoreList(const char* text, size_t length, bool verbose) {
    THiscoreScoreList list;
    TScoreReplyOutline outline;
    if (!OutlineScoreReply(text, length, &outline) || outline.rootName != "hiscore") {
        Log("HiScore XML parsing error!\n");
        return list;
    }
    // IsRefusal needs both elements at the same time, and each lives in a document of its own.
    TiXmlDocument messageDocument, errorDocument;
    if (IsRefusal(ParseElementAt(text, outline.message, messageDocument),
                  ParseElementAt(text, outline.protocolError, errorDocument), verbose, &list.message)) {
        return list;
    }
    if (!outline.hasScores) {
        Log("HiScores parsed incorrectly\n");
        return list;
    }
    // A server may send more than the list asks for: what is kept is what was asked for.
    const size_t count = std::min(outline.scoreCount, static_cast<size_t>(TKvHiscores::kMaxRows));
    list.rows.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        TiXmlDocument document;
        const TiXmlElement* element =
            i < outline.rows.size() ? ParseElementAt(text, outline.rows[i], document) : nullptr;
        if (!element) {
            Log("HiScores parsed incorrectly\n");
            // A row that cannot be read discards those before it as well, so a caller gets the
            // whole list or no rows.
            return THiscoreScoreList();
        }
        THiscoreRow row;
        row.rank = XmlIntAttribute(element, "rank");
        row.score = XmlIntAttribute(element, "score");
        row.name = XmlAttribute(element, "name");
        row.gameData = XmlAttribute(element, "data");
        row.version = XmlAttribute(element, "ver");
        row.guid = XmlAttribute(element, "guid");
        row.flag = XmlAttribute(element, "anonymous") == TString("true") ? 1 : 0;
        // The first row marked as the account's own wins; ownRow is its index in the rows, counted
        // from 0.
        if (list.ownRow < 0 && XmlAttribute(element, "account") == TString("true"))
            list.ownRow = static_cast<int32_t>(i);
        list.rows.push_back(std::move(row));
    }
    // Set last, after every row was parsed; ParseScores hands it on as success or failure.
    list.read = true;
    return list;
}

}  // namespace

// The text of the latest reply comes first, then the default error, then the built-in sentence, so
// the player is never shown an empty message.
TString TKvHiscores::MessageRule() const {
    if (m_state->message.NotEmpty()) return m_state->message;
    if (m_state->defaultError.NotEmpty()) return m_state->defaultError;
    return kNoConnection;
}

// Only the first line counts, and of that at most 511 bytes. A missing file leaves the address as
// it is.
void TKvHiscores::ReadServerFile() {
    TFile* file = FileOpen(kServerFile, kFileRead);
    if (!file) return;
    char line[kMaxServerLine + 1] = {};
    const size_t read = FileRead(file, line, kMaxServerLine);
    FileClose(file);
    line[read] = '\0';
    // The count stops at the first carriage return or line feed, or at the end of the text if
    // there is none. For "ab" followed by a line end it is 2, which leaves "ab".
    line[std::strcspn(line, "\r\n")] = '\0';
    // An empty first line names no server; the built-in address stays.
    if (line[0]) m_state->serverAddress = line;
}

// Finds and opens the library, resolves its entry points, then creates the server and describes
// the game to it. The order matters, since the set-up calls need the handle that create returns.
void TKvHiscores::LoadServerLibrary() {
    TState& s = *m_state;
    // Only from the program's own folder: a bare name would be looked for along the system's library path.
    std::string folder = GetConfig("programdir").CStr();
    if (folder.empty() || folder[0] != '/') return;
    if (folder.back() != '/') folder += '/';
    const std::string path = folder + kServerLibrary;
    std::error_code error;
    // With an error code passed in, a failed look-up counts as no library instead of throwing.
    if (!std::filesystem::exists(path, error)) return;
    if (!s.serverLibrary.Open(path)) {
        Log(FormatString("HiScores: %s not loaded: %s", path.c_str(), s.serverLibrary.Error().c_str()));
        return;
    }
    shim::Library& library = s.serverLibrary;
    THiscoreServerExports& server = s.server;
    const char* missing = nullptr;
    auto resolve = [&library](auto& slot, const char* name) {
        // The function type comes from the slot. Its declaration has to match the library's
        // export, because a look-up by name cannot check the signature.
        slot = library.Function<std::remove_reference_t<decltype(slot)>>(name);
        return slot != nullptr;
    };
    auto require = [&resolve, &missing](auto& slot, const char* name) {
        // The remaining names are still resolved after a miss, but only the first missing one is
        // kept for the log.
        if (!resolve(slot, name) && !missing) missing = name;
    };
    require(server.create, "HiscoreServer_CreateLocalServer");
    require(server.requestCategoryInformation, "HiscoreServer_RequestCategoryInformation");
    require(server.requestScores, "HiscoreServer_RequestScores");
    require(server.submitScore, "HiscoreServer_SubmitScore");
    require(server.submitMedals, "HiscoreServer_SubmitMedals");
    require(server.getStatus, "HiscoreServer_GetStatus");
    require(server.getContents, "HiscoreServer_GetContents");
    require(server.freeLocalServer, "HiscoreServer_FreeLocalServer");
    // All or nothing: one missing export closes the library, and the table is cleared so that no
    // pointer into the unloaded code remains.
    if (missing) {
        Log(FormatString("HiScores: %s has no %s; scores go over HTTP", path.c_str(), missing));
        library.Close();
        server = THiscoreServerExports();
        return;
    }
    // The set-up calls are optional: a library without them is used without them.
    resolve(server.setServerInfo, "HiscoreServer_SetServerInfo");
    resolve(server.loadServerDefFile, "HiscoreServer_LoadServerDefFile");

    s.serverHandle = server.create();
    // With a game handle in the settings the server is described from them, and without one it
    // loads its own definition file. If there is a handle but no mode name, neither set-up call is
    // made.
    if (GetConfig("kvgamehandle").NotEmpty()) {
        const std::vector<TString> modes = NumberedSettings("kvgamemodename");
        const std::vector<TString> medals = NumberedSettings("kvgamemedalname");
        if (!modes.empty() && server.setServerInfo) {
            // These arrays borrow their pointers from modes and medals, which stay unchanged until
            // the call has returned.
            std::vector<const char*> modeNames, medalNames;
            for (const TString& mode : modes) modeNames.push_back(mode.CStr());
            for (const TString& medal : medals) medalNames.push_back(medal.CStr());
            server.setServerInfo(s.serverHandle, s.gameHandle.CStr(), s.key.CStr(), modeNames.data(),
                                 static_cast<int>(modeNames.size()),
                                 medalNames.empty() ? nullptr : medalNames.data(),
                                 static_cast<int>(medalNames.size()));
        }
    } else if (server.loadServerDefFile) {
        server.loadServerDefFile(s.serverHandle);
    }
}

void TKvHiscores::RequestCategories() {
    TState& s = *m_state;
    s.AbandonScoreRead();
    s.http.Begin(s.serverAddress, true);
    s.http.AddParam("lang", s.language);
    s.http.AddParam("ver", "1.0");
    s.http.AddParam("action", "tables");
    s.http.AddParam("game", s.gameHandle);
    // The HTTP parameters are filled in for both routes; with the library only the sending is left
    // out.
    if (s.UsesLibrary()) {
        s.server.requestCategoryInformation(s.serverHandle, s.gameHandle.CStr());
    } else {
        s.http.Send(1);
    }
    s.requestKind = kHiscoreRequestTables;
}

void TKvHiscores::RequestScores(int tableIndex) {
    TState& s = *m_state;
    // An index outside the list, such as -1, is not an error: the request then names no table and
    // the library gets null for it.
    const bool inList = tableIndex >= 0 && static_cast<size_t>(tableIndex) < s.tables.size();
    const TString tableId = inList ? s.tables[static_cast<size_t>(tableIndex)].id : TString();
    // Without this, PollRequest would find the earlier read still in place and report its rows as
    // the answer to the new request.
    s.AbandonScoreRead();
    s.http.Begin(s.serverAddress, true);
    s.http.AddParam("lang", s.language);
    s.http.AddParam("ver", "1.0");
    s.http.AddParam("action", "get");
    s.http.AddParam("game", s.gameHandle);
    s.http.AddParam("type", s.gameMode);
    if (inList) s.http.AddParam("table", tableId);
    // The same limit that ReadScoreList applies to the rows it keeps.
    s.http.AddParam("numScores", kMaxRows);
    if (s.rememberedAccount.NotEmpty()) s.http.AddParam("username", s.rememberedAccount);
    if (s.UsesLibrary()) {
        s.server.requestScores(s.serverHandle, s.gameHandle.CStr(), s.gameMode.CStr(),
                               inList ? tableId.CStr() : nullptr, OrNull(s.rememberedAccount));
    } else {
        s.http.Send(1);
    }
    s.requestKind = kHiscoreRequestScores;
}

// With both flags set the score leads, and SubmitScore adds the medals itself. False means that no
// request was begun: the account is not plain ASCII, no flag applies or there is nothing to send.
bool TKvHiscores::Submit(const TString& account, const TString& password, bool remember, int flags) {
    TState& s = *m_state;
    if (!account.IsAscii()) {
        Log(FormatString("ERROR -------- ERROR -------- Invalid User name %s", account));
        return false;
    }
    if (flags & kSubmitScore) return SubmitScore(account, password, remember, (flags & kSubmitMedals) != 0);
    const auto* medals = s.MedalsOf(s.player);
    if ((flags & kSubmitMedals) && medals && !medals->empty()) {
        // PollRequest marks the result under these two names, so a change of player or mode before
        // the reply comes does not misdirect it.
        s.submitPlayer = s.player;
        s.submitMode = s.gameMode;
        s.medalsPending = true;
        return SubmitMedals(BuildMedalXml(true), account, password, remember);
    }
    return false;
}

bool TKvHiscores::SubmitScore(const TString& account, const TString& password, bool remember,
                              bool withMedals) {
    TState& s = *m_state;
    // Cleared first, because a value left from an earlier submission would mark medals that this
    // one does not carry.
    s.medalsPending = false;
    const THiscoreTable* table = s.CurrentTable();
    const THiscoreRow* row = nullptr;
    // A null table gives no rounds at all, and the loop ends at the first row under the player's
    // name.
    for (size_t i = 0; table && i < table->rows.size() && !row; ++i) {
        if (SameName(table->rows[i].name, s.player)) row = &table->rows[i];
    }
    const auto* medals = s.MedalsOf(s.player);
    const bool hasMedals = medals && !medals->empty();
    s.submitPlayer = s.player;
    s.submitMode = s.gameMode;
    // With no score row the medals may still go alone, as a medal submission; with neither,
    // nothing is sent.
    if (!row) {
        if (!withMedals || !hasMedals) return false;
        s.medalsPending = true;
        return SubmitMedals(BuildMedalXml(true), account, password, remember);
    }

    // An empty password stands for an unregistered player: the document then has no password and
    // no medals, and no account is remembered.
    const bool registered = password.NotEmpty();
    TiXmlElement score("score");
    score.SetAttribute("guid", row->guid.CStr());
    score.SetAttribute("name", account.CStr());
    if (registered) score.SetAttribute("password", password.CStr());
    score.SetAttribute("type", s.gameMode.CStr());
    if (s.gameHandle.NotEmpty()) score.SetAttribute("game", s.gameHandle.CStr());
    score.SetAttribute("score", row->score);
    if (row->gameData.NotEmpty()) score.SetAttribute("data", row->gameData.CStr());
    if (row->version.NotEmpty()) score.SetAttribute("ver", row->version.CStr());
    TString medalText;
    if (withMedals && registered && hasMedals) {
        medalText = BuildMedalXml(false);
        AppendMedalElements(score, medalText);
        s.medalsPending = true;
    }
    s.rememberedAccount = registered ? account : TString();

    // Begins the HTTP request and fills it, so it has to come before Send.
    DescribeSubmission("submit", "score", score);
    if (s.UsesLibrary()) {
        // The library takes the fields one by one together with the key, instead of the document
        // built above.
        s.server.submitScore(s.serverHandle, s.gameHandle.CStr(), s.gameMode.CStr(), account.CStr(),
                             password.CStr(), row->guid.CStr(), row->version.CStr(), row->gameData.CStr(),
                             row->score, s.key.CStr(), medalText.CStr());
    } else {
        s.http.Send(1);
    }
    s.requestKind = kHiscoreRequestSubmit;
    // Stored before the answer is known. PollRequest erases it again if the server rejects the
    // name or password.
    StoreLogin(account, password, remember);
    return true;
}

// Unlike a score submission, this one sets the password attribute even when it is empty and
// remembers the account in either case. It leaves medalsPending and the submit names alone, so
// callers set them beforehand.
bool TKvHiscores::SubmitMedals(const TString& medalText, const TString& account, const TString& password,
                               bool remember) {
    TState& s = *m_state;
    if (!account.IsAscii()) {
        Log(FormatString("ERROR -------- ERROR -------- Invalid User name %s", account));
        return false;
    }
    s.rememberedAccount = account;
    TiXmlElement medals("medals");
    medals.SetAttribute("name", account.CStr());
    medals.SetAttribute("password", password.CStr());
    if (s.gameHandle.NotEmpty()) medals.SetAttribute("game", s.gameHandle.CStr());
    AppendMedalElements(medals, medalText);

    DescribeSubmission("medals", "medals", medals);
    if (s.UsesLibrary()) {
        s.server.submitMedals(s.serverHandle, s.gameHandle.CStr(), s.gameMode.CStr(), account.CStr(),
                              password.CStr(), medalText.CStr(), s.key.CStr());
    } else {
        s.http.Send(1);
    }
    s.requestKind = kHiscoreRequestSubmit;
    StoreLogin(account, password, remember);
    return true;
}

// Joins one element for each of the player's medals, without a root around them; a player with no
// medal list gives an empty text. The mode is written as "type" only when asked for, and only for
// medals whose "per" is "type".
TString TKvHiscores::BuildMedalXml(bool withType) const {
    const auto* medals = m_state->MedalsOf(m_state->player);
    std::string text;
    if (!medals) return TString();
    for (const THiscoreMedal& medal : *medals) {
        text += "<medal name=\"" + EncodeXml(medal.name) + "\" per=\"" + EncodeXml(medal.per) + "\"";
        if (withType && SameName(medal.per, "type")) text += " type=\"" + EncodeXml(medal.mode) + "\"";
        text += "/>";
    }
    return TString(text.data(), static_cast<int32_t>(text.size()));
}

// Prepares everything but the sending. The document goes, enciphered, as the value of the named
// field.
void TKvHiscores::DescribeSubmission(const char* action, const char* field, const TiXmlElement& document) {
    TState& s = *m_state;
    s.AbandonScoreRead();
    s.http.Begin(s.serverAddress, true);
    s.http.AddParam("lang", s.language);
    s.http.AddParam("ver", "1.0");
    s.http.AddParam("game", s.gameHandle);
    s.http.AddParam("action", action);
    s.http.AddParam(field, EncipherDocument(document));
}

TString TKvHiscores::EncipherDocument(const TiXmlElement& element) {
    TiXmlPrinter printer;
    element.Accept(&printer);
    // Printing a lone element gives no XML declaration, so it is put in front by hand.
    const std::string text = std::string(kXmlHeader) + printer.CStr();
    TCipher& cipher = m_state->cipher;
    // The first call has no buffer and returns the size needed; the second fills a buffer of that
    // size and returns 0 on success. A failure of either gives an empty text.
    const int32_t capacity = cipher.Encrypt(text.data(), static_cast<int32_t>(text.size()), nullptr, 0, true);
    if (capacity <= 0) return TString();
    std::vector<char> out(static_cast<size_t>(capacity));
    if (cipher.Encrypt(text.data(), static_cast<int32_t>(text.size()), out.data(), capacity, true) != 0)
        return TString();
    // Read up to the first zero byte, so the cipher's output has to be text that ends with a zero
    // inside the buffer.
    return TString(out.data());
}

// Each player has at most one login. Submitting without "remember" also forgets the one stored
// earlier.
void TKvHiscores::StoreLogin(const TString& account, const TString& password, bool remember) {
    TState& s = *m_state;
    if (remember) {
        s.logins[s.player] = THiscoreLogin{s.player, account, password};
    } else {
        s.logins.erase(s.player);
    }
}

// The state's message is cleared before the reply is read, so MessageRule afterwards speaks of
// this reply and not of an earlier one.
const TiXmlElement* TKvHiscores::CheckReply(const TString& reply, TiXmlDocument& document) {
    return ReadReplyRoot(reply.CStr(), static_cast<size_t>(reply.ByteLength()), document,
                         GetConfig("hiscoreverbose") == TString("1"), &m_state->message);
}

bool TKvHiscores::ParseTables(const TString& reply) {
    TState& s = *m_state;
    // Emptied before the reply is checked: a failed request leaves no tables, which PollRequest
    // uses later to explain a failed score request. A "tables" element without entries still
    // counts as success.
    s.tables.clear();
    TiXmlDocument document;
    const TiXmlElement* root = CheckReply(reply, document);
    const TiXmlElement* tables = root ? root->FirstChildElement("tables") : nullptr;
    if (!tables) return false;
    for (const TiXmlElement* table = tables->FirstChildElement("table"); table;
         table = table->NextSiblingElement("table")) {
        s.tables.push_back({XmlAttribute(table, "table"), XmlAttribute(table, "name")});
    }
    return true;
}

void TKvHiscores::StartScoreRead() {
    TState& s = *m_state;
    s.AbandonScoreRead();
    auto read = std::make_unique<THiscoreScoreRead>();
    // The worker keeps this plain pointer. Moving the owner into scoreRead does not move the job
    // itself, but the job must live until the worker has been joined.
    THiscoreScoreRead* job = read.get();
    if (s.UsesLibrary()) {
        const char* contents = s.server.getContents(s.serverHandle);
        // Copied before the thread starts, so the worker does not depend on what the library does
        // with its buffer. An HTTP reply is read in place from the transfer that the job holds.
        if (contents) job->copy.assign(contents, strnlen(contents, TSimpleHttpRequest::kMaxReplyBytes));
    } else {
        job->transfer = s.http.GetTransfer();
    }
    // The settings are the main thread's: the worker is given what it needs of them.
    const bool verbose = GetConfig("hiscoreverbose") == TString("1");
    job->worker = std::thread([job, verbose] {
        const char* body = job->transfer ? job->transfer->GetBody() : job->copy.c_str();
        if (!body) body = "";
        // Ends at the first zero byte or at the reply limit, whichever comes first.
        const std::string_view reply(body, strnlen(body, TSimpleHttpRequest::kMaxReplyBytes));
        job->list = ReadScoreList(reply.data(), reply.size(), verbose);
        // Searched for in the raw text, because the wording of a protocol error gets into the
        // list's message only when verbose.
        job->missingType = reply.find("Missing required parameter: type") != std::string_view::npos;
        // Must be the worker's last write. The release here pairs with the acquire in PollRequest,
        // so whoever sees true also sees the finished list.
        job->done.store(true, std::memory_order_release);
    });
    s.scoreRead = std::move(read);
}

// Called once done is true, so the join waits only for the thread to finish. The join cannot be
// left out, as destroying a thread that is still joinable ends the program. After a failed read
// the server table is left without rows.
bool TKvHiscores::ParseScores(bool* missingType) {
    TState& s = *m_state;
    THiscoreScoreRead& read = *s.scoreRead;
    read.worker.join();
    s.message = read.list.message;
    s.serverTable.rows = std::move(read.list.rows);
    s.ownRow = read.list.ownRow;
    // Copied out now, because the reset below destroys the object that read refers to.
    const bool parsed = read.list.read;
    *missingType = read.missingType;
    // The reply goes with the read and the transfer, here on the main thread.
    s.scoreRead.reset();
    s.http.ReleaseReply();
    return parsed;
}

// Meant to be called repeatedly until it returns something other than running. A score list passes
// through two waits, first for the transfer and then for the worker. Both pointers may be null;
// message is written on failure and qualified only when a submission succeeds.
int TKvHiscores::PollRequest(TString* message, bool* qualified) {
    TState& s = *m_state;
    s.ReapScoreReads(false);
    // A score list is read off the main thread; the request runs on until the read has ended.
    if (s.requestKind == kHiscoreRequestScores && s.scoreRead) {
        if (!s.scoreRead->done.load(std::memory_order_acquire)) return kHiscorePollRunning;
        bool missingType = false;
        if (ParseScores(&missingType)) return kHiscorePollDone;
        // Either explanation replaces the text taken from the reply, and a missing mode goes
        // before missing categories.
        if (missingType) {
            s.message = "Score request failed because game mode is not valid";
        } else if (s.tables.empty()) {
            s.message = "Score request failed because no category information has been received yet";
        }
        if (message) *message = MessageRule();
        return kHiscorePollFailed;
    }
    // The library's status is read by the same codes as the HTTP client's.
    const int status = s.UsesLibrary() ? s.server.getStatus(s.serverHandle) : s.http.GetStatus();
    if (status == kHttpRunning) return kHiscorePollRunning;
    if (status != kHttpDone) {
        // MessageRule is passed over here: no reply was read, so the state's message may still be
        // that of an earlier request.
        if (message) *message = s.defaultError.NotEmpty() ? s.defaultError : TString(kNoConnection);
        return kHiscorePollFailed;
    }

    if (s.requestKind == kHiscoreRequestScores) {
        // Read on a thread of its own: a long list must not hold up the frame.
        StartScoreRead();
        return kHiscorePollRunning;
    }
    const char* body = s.UsesLibrary() ? s.server.getContents(s.serverHandle) : s.http.GetBody();
    const TString reply =
        body ? TString(body, static_cast<int32_t>(strnlen(body, TSimpleHttpRequest::kMaxReplyBytes)))
             : TString();
    switch (s.requestKind) {
        case kHiscoreRequestSubmit: {
            TiXmlDocument document;
            const TiXmlElement* root = CheckReply(reply, document);
            if (!root) {
                if (message) *message = MessageRule();
                // Looked for in the raw reply, so that the login is dropped wherever in the reply
                // the error name stands.
                if (std::strstr(reply.CStr(), "hiscore.error.invalidUsernameOrPassword")) {
                    s.logins.erase(s.submitPlayer);
                }
                return kHiscorePollFailed;
            }
            // A "medals" child makes this the answer to a medal submission, which marks no score
            // row and never qualifies.
            if (!root->FirstChildElement("medals")) {
                // Looked up with find, so that a mode without local scores does not gain an empty
                // table.
                auto table = s.localTables.find(s.submitMode);
                if (table != s.localTables.end()) {
                    for (THiscoreRow& row : table->second.rows) {
                        if (SameName(row.name, s.submitPlayer)) row.submitted = 1;
                    }
                }
                SaveScoreFile();
                if (qualified) *qualified = root->FirstChildElement("score") != nullptr;
            } else if (qualified) {
                *qualified = false;
            }
            // Tells whether this submission carried medals, alone or inside a score, whichever
            // kind of reply came back.
            if (s.medalsPending) {
                if (auto* medals = s.MedalsOf(s.submitPlayer)) {
                    for (THiscoreMedal& medal : *medals) medal.submitted = true;
                }
            }
            s.medalsPending = false;
            SaveScoreFile();
            return kHiscorePollDone;
        }
        case kHiscoreRequestTables:
            if (ParseTables(reply)) return kHiscorePollDone;
            if (message) *message = MessageRule();
            return kHiscorePollFailed;
        // Any other kind has no reply to read, so the end of the transfer is the end of the
        // request.
        default:
            return kHiscorePollDone;
    }
}

}  // namespace QN50
