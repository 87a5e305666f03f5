// SPDX-License-Identifier: MIT
#include "engine/files/settings_file.h"

#include <cstring>
#include <mutex>
#include <string>

#include "engine/base/cipher.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/startup_phase.h"
#include "engine/base/tls.h"
#include "engine/files/file_index.h"
#include "engine/files/file_system.h"
#include "engine/files/xml_file.h"
#include "shim/win/folders.h"

namespace QN50 {

namespace {

void CheatLockObserver(const TString& key, const TString&) {
    if (key == TString("encryptionkey") || key == TString("cheatcode")) RunCheatLock();
}

// Why the last settings file could not be read; kept for the log, which may open later.
TString& SettingsFailure() {
    static TString* failure = new TString;
    return *failure;
}

}  // namespace

void LoadSettings() {
    TStartupPhase phase(TStartupPhaseId::kSettings);
    SetCurrentThreadIndex();
    RecordProgramFolders();
    InstallCheatLock();
    LoadSettingsFile("::assets/settings.xml");
}

void RecordProgramFolders() {
    std::string program = shim::ProgramPath();
    std::string folder = program.substr(0, program.rfind('/') + 1);
    std::string startup = shim::CurrentFolder();
    SetConfig("exepath", ToEngine(program));
    SetConfig("programdir", ToEngine(folder));
    // The program's files ("assets/", "final.txt") are found relative to its own folder from here on.
    shim::SetCurrentFolder(folder);
    SetConfig("startupdir", ToEngine(startup));
}

bool LoadSettingsFile(const TString& path) {
    TiXmlDocument document;
    if (!XmlLoadFile(document, path, TIXML_ENCODING_UTF8)) {
        // A missing file is no damage; one that is there but unreadable is skipped, and said so.
        if (document.ErrorId() != TiXmlBase::TIXML_ERROR_OPENING_FILE || FileExists(path)) {
            SettingsFailure() = FormatString("Settings file %s cannot be read: %s (line %d, column %d)", path,
                                             document.Error() ? document.ErrorDesc() : "cut short",
                                             document.ErrorRow(), document.ErrorCol());
            TellPlayer(SettingsFailure());
        }
        return false;
    }
    RunCheatLock();
    const TiXmlElement* root = document.RootElement();
    if (!root) return true;
    for (const TiXmlElement* element = root->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        const char* text = element->GetText();
        SetConfig(element->Value(), text ? text : "");
    }
    return true;
}

void ReportMissingDataKey() {
    static std::once_flag once;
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
    if (key.NotEmpty() && code.NotEmpty()) {
        TCipher cipher(key);
        TString decoded = cipher.DecryptString(code);
        // A code that does not decipher gives the empty text, which must not match a computer id that is
        // not known yet.
        unlocked = decoded.NotEmpty() && decoded == GetConfig("computerid");
    }
    SetConfig("cheatmode", unlocked ? "1" : "0");
}

}  // namespace QN50
