// SPDX-License-Identifier: MIT
#include "engine/files/settings_file.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/cipher.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/startup_phase.h"
#include "engine/base/tls.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/files/file_system.h"
#include "engine/files/xml_file.h"
#include "engine/files/xml_guard.h"
#include "shim/win/folders.h"

namespace QN50 {

namespace {

// Reads settings from an XML file into the settings table and derives "cheatmode" from other
// settings. LoadSettings records the program's folders, installs the observer and then reads the
// file, so storing "encryptionkey" or "cheatcode" from it runs RunCheatLock. What is said before
// the log opens is held in two function-local stores, the last failure and the early messages,
// which ReportMissingDataKey and LogEarlySettingsMessages log later.
void CheatLockObserver(const TString& key, const TString&) {
    if (key == TString("encryptionkey") || key == TString("cheatcode")) RunCheatLock();
}

// Why the last settings file could not be read; kept for the log, which may open later.
TString& SettingsFailure() {
    // Allocated once and never freed, so the text stays usable while other static objects are
    // destroyed at exit.
    static TString* failure = new TString;
    return *failure;
}

// What was said before the log was open, for LogEarlySettingsMessages.
std::vector<TString>& EarlyMessages() {
    static std::vector<TString>* messages = new std::vector<TString>;
    return *messages;
}

void TellUserEarly(const TString& message) {
    TellUser(message);
    // An empty log path is taken to mean that the log is not open yet; once it has a path, nothing
    // more is queued.
    if (GetLogPath().IsEmpty()) EarlyMessages().push_back(message);
}

}  // namespace

void LoadSettings() {
    TStartupPhase phase(TStartupPhaseId::kSettings);
    SetCurrentThreadIndex();
    RecordProgramFolders();
    // Must come before the file is read: the settings arrive one at a time, and the observer is
    // what reacts when the key or the code is stored.
    InstallCheatLock();
    LoadSettingsFile("::assets/settings.xml");
}

void RecordProgramFolders() {
    std::string program = shim::ProgramPath();
    // The + 1 keeps the slash: "/opt/game/run" gives "/opt/game/". With no slash, npos + 1 wraps
    // to 0 and the folder is empty.
    std::string folder = program.substr(0, program.rfind('/') + 1);
    // Read before SetCurrentFolder below changes it; afterwards the folder the program was started
    // from could no longer be found this way.
    std::string startup = shim::CurrentFolder();
    SetConfig("exepath", ToEngine(program));
    SetConfig("programdir", ToEngine(folder));
    // The program's files ("assets/", "final.txt") are found relative to its own folder from here on.
    shim::SetCurrentFolder(folder);
    SetConfig("startupdir", ToEngine(startup));
}

bool LoadSettingsFile(const TString& path) {
    TString failure;
    TiXmlDocument document(path.CStr());
    TFile file;
    if (!file.Open(path, kFileRead)) {
        // A missing file is no damage; one that is there but cannot be opened is.
        if (FileExists(path)) failure = "it cannot be opened";
    } else {
        TXmlText text;
        switch (ReadXmlDocument(file, path, text)) {
            case EXmlText::kOk:
                if (!XmlParseDocument(document, text, TIXML_ENCODING_UTF8)) {
                    failure = FormatString("%s (line %d, column %d)", document.ErrorDesc(),
                                           document.ErrorRow(), document.ErrorCol());
                }
                break;
            case EXmlText::kEmpty:
                failure = "it is empty";
                break;
            case EXmlText::kHeaderCut:
                failure = "it is cut short";
                break;
            case EXmlText::kUnreadable:
                failure = "it is damaged or cannot be read whole";
                break;
            case EXmlText::kTooLarge:
                // The shift turns bytes into whole megabytes: a limit of 3145728 bytes would be
                // shown as 3.
                failure = FormatString("it is larger than %d MB", static_cast<int>(kXmlMaxBytes >> 20));
                break;
            case EXmlText::kTooDeep:
                failure = FormatString("it nests elements deeper than %d levels", kXmlMaxDepth);
                break;
        }
    }
    // A missing file comes here with no failure text and gives a quiet false; any other failure
    // has its reason, which is kept and told. No setting from the file has been stored yet, so the
    // table holds nothing of a file that failed.
    if (!file.IsOpen() || failure.NotEmpty()) {
        if (failure.NotEmpty()) {
            SettingsFailure() = FormatString("Settings file %s cannot be read: %s", path, failure);
            TellPlayer(SettingsFailure());
        }
        return false;
    }
    RunCheatLock();
    const TiXmlElement* root = document.RootElement();
    // A document that parses but has no root element counts as read and sets nothing.
    if (!root) return true;
    std::string refused;
    for (const TiXmlElement* element = root->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        const TString key(element->Value());
        if (IsProgramRecordedSetting(key)) {
            // Libraries are loaded from the program folder: a content file must not move it.
            const std::string name = ToStd(key);
            // The commas around both sides make this match whole names: "dir" is not found in
            // "exepath,programdir", because ",dir," does not occur there. A setting repeated in
            // the file is thus named once in the message.
            if (("," + refused + ",").find("," + name + ",") == std::string::npos) {
                refused += (refused.empty() ? "" : ",") + name;
            }
            continue;
        }
        const char* text = element->GetText();
        // GetText gives null when the element has no text as its first child; the setting is then
        // stored as empty, not skipped.
        SetConfig(key, text ? text : "");
    }
    if (!refused.empty()) {
        TellUserEarly(
            FormatString("Settings file %s may not set %s: the program records its own folders, and "
                         "keeps what it recorded",
                         path, refused.c_str()));
    }
    return true;
}

void LogEarlySettingsMessages() {
    for (const TString& message : EarlyMessages()) Log(message);
    // Emptied after logging, so a second call does not log the same messages again.
    EarlyMessages().clear();
}

void ReportMissingDataKey() {
    static std::once_flag once;
    // Several stores may call this, also from different threads; call_once lets one of them do the
    // telling while the others wait for it.
    std::call_once(once, [] {
        if (SettingsFailure().NotEmpty()) Log(SettingsFailure());
        TellPlayer(
            "The settings give no data key (\"encryptionkey\"): player progress and high scores are not "
            "saved in this run");
    });
}

void InstallCheatLock() {
    AddSettingObserver(CheatLockObserver);
}

void RemoveCheatLock() {
    RemoveSettingObserver(CheatLockObserver);
}

void RunCheatLock() {
    TString key = GetConfig("encryptionkey");
    TString code = GetConfig("cheatcode");
    bool unlocked = false;
    // With either one missing no cipher is made and the result stays locked.
    if (key.NotEmpty() && code.NotEmpty()) {
        TCipher cipher(key);
        TString decoded = cipher.DecryptString(code);
        // A code that does not decipher gives the empty text, which must not match a computer id that is
        // not known yet.
        unlocked = decoded.NotEmpty() && decoded == GetConfig("computerid");
    }
    // This does not start the lock again, since CheatLockObserver reacts only to the two settings
    // read above.
    SetConfig("cheatmode", unlocked ? "1" : "0");
}

}  // namespace QN50
