// SPDX-License-Identifier: MIT
#pragma once

#include "player/element.h"
#include "player/store.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zp {

// How reading a save state ended.
enum class TZPStateRead {
    NoFile,    // no save-state file: nothing happened
    Complete,  // every record was read
    Stopped,   // a VERSION record older than LastRSVersion ended the reading
    Damaged,   // the file ended inside a record; the records before it stay applied
};

// What went wrong while a scene file was read: records cut short by damage, and child records whose class
// is unknown or not allowed under their parent (skipped with their subtree).
struct TZPLoadReport {
    int Damaged = 0;
    int Skipped = 0;
    std::string FirstDamage;
    std::string FirstSkip;
};

// The scene document: the root element, parent of the screens and of the top-level animations, and the
// owner of what is scene-wide (the key table, the store, the save-state file).
class TZPDB : public TZPElement {
public:
    // Scene files above this size are not read.
    static constexpr size_t kMaxSceneFileSize = size_t{512} << 20;
    // Save states above this size are not read.
    static constexpr size_t kMaxStateFileSize = size_t{256} << 20;

    explicit TZPDB(TZPPlayer& player);
    ~TZPDB() override;
    const TZPClass& Class() const override;
    static std::vector<TZPProp> Props();

    // --- Scene file.
    // Reads the scene file into the (empty) document: frees the children, opens the store beside the file
    // (its name with ".zps" for the last four characters), reads the records and resolves the element
    // references of the variables. A missing or unreadable file leaves the document empty (false).
    bool LoadSceneFile(const std::string& path);
    // Reads the document's record from memory; `name` names the source in log lines.
    void LoadSceneBytes(std::string_view bytes, std::string_view name);
    const TZPLoadReport& LoadReport() const { return report_; }
    // Noted by the reader.
    void NoteDamage(size_t offset, std::string_view className, std::string_view what);
    void NoteSkipped(size_t offset, std::string_view className, std::string_view parentClass);

    TZPStore& Store() { return store_; }

    // --- Keys.
    // The element recorded under the key (the last one given it); nullptr for negative keys and keys nobody
    // holds.
    TZPElement* ElementByKey(int32_t key) const;
    // The element a script value refers to; nullptr for other values and dead references.
    TZPElement* ElementOf(const TValue& value) const;

    // --- Save state.
    // The save-state file, or empty when there is none.
    const std::string& SaveFile() const { return saveFile_; }
    // Writes every element's changes to the save-state file (through a temporary file, renamed over the
    // old one) and resets the timer. False, logged, when the file could not be written.
    bool SaveState();
    // Reads the save-state file and applies its records; then runs the AfterLoad scripts unless the file was
    // damaged.
    TZPStateRead ReadState();
    // The same over bytes in memory; `name` names the source in log lines.
    TZPStateRead ApplyState(std::string_view bytes, std::string_view name);

    // --- Published values.
    int32_t CurKey() const { return curKey_; }
    // Also records the new value as the initial one.
    void SetCurKey(int32_t v);
    int32_t InitScreen() const { return initScreen_; }
    const std::string& FileRS() const { return fileRS_; }
    // Finds the user folder and the save-state file (creating their folders and an empty file when missing).
    void SetFileRS(const std::string& v);
    int32_t Version() const { return version_; }
    int32_t LastRSVersion() const { return lastRSVersion_; }
    int32_t LoadingScreen() const { return loadingScreen_; }
    uint8_t HxTransLev() const { return hxTransLev_; }
    const std::string& FileFonts() const { return fileFonts_; }
    const std::string& DefLang() const { return defLang_; }
    const std::string& Lang() const { return lang_; }
    const std::string& IniFile() const { return iniFile_; }
    const std::string& SoundFile() const { return soundFile_; }
    int32_t MaxMem() const { return maxMem_; }
    const std::string& Cheats() const { return cheats_; }
    bool SaveErr() const { return saveErr_; }
    bool AlwaysLoadIm() const { return alwaysLoadIm_; }
    const TZPScript& ExLoadImProcess() const { return exLoadImProcess_; }
    const TZPScript& ExKeyDown() const { return exKeyDown_; }
    const TZPScript& ExExit() const { return exExit_; }
    const TZPScript& ExCheat() const { return exCheat_; }
    const TZPScript& ExSetScreen() const { return exSetScreen_; }
    const TZPScript& ExChangeRes() const { return exChangeRes_; }
    const TZPScript& ExProgStart() const { return exProgStart_; }
    const TZPScript& ExKeyChar() const { return exKeyChar_; }

    // --- Operations of the document.
    // Only the document's own exProcess runs; its children are processed through the current screen.
    void Process() override;
    // When the scene was saved with its state (its record carried variables), every element returns to the
    // state recorded at load and exProgStart runs; otherwise every element initialises and the state
    // reached becomes the initial state.
    void Init() override;
    void InitPr() override;

private:
    friend TZPElement;
    void MoveKey(TZPElement* element, int32_t oldKey, int32_t newKey);
    void DropKey(int32_t key, const TZPElement* element);

    int32_t curKey_ = 0;
    int32_t initScreen_ = 0;
    std::string fileRS_;
    std::string fileFonts_;
    uint8_t hxTransLev_ = 0;
    std::string defLang_;
    std::string lang_;
    int32_t loadingScreen_ = 0;
    TZPScript exLoadImProcess_;
    std::string iniFile_;
    std::string soundFile_;
    TZPScript exKeyDown_;
    TZPScript exExit_;
    int32_t maxMem_ = 0;
    TZPScript exCheat_;
    std::string cheats_;
    bool saveErr_ = false;
    TZPScript exSetScreen_;
    bool alwaysLoadIm_ = false;
    int32_t version_ = 0;
    TZPScript exChangeRes_;
    int32_t lastRSVersion_ = 0;
    TZPScript exProgStart_;
    TZPScript exKeyChar_;

    std::unordered_map<int32_t, TZPElement*> keys_;
    TZPStore store_;
    std::string saveFile_;
    TZPLoadReport report_;
};

}  // namespace zp
