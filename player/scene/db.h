// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/element.h"
#include "player/scene/font.h"
#include "player/scene/store.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace shim {
class IniFile;
}
namespace shim::canvas {
class TCanvasImage;
}

namespace zp {

struct TZPIm;
class TTextTable;

// The picture whose frames particles and stars are drawn with, beside the program or in the store.
inline constexpr const char* kParticlePicture = "particles.bmp";

// How reading a save state ended.
enum class TZPStateRead {
    NoFile,    // no save-state file: nothing happened
    Complete,  // every record was read
    Stopped,   // a VERSION record older than LastRSVersion ended the reading
    Damaged,   // the file ended inside a record: read as its end, the records before it stay applied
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
    // Loads the whole scene at start, from files of the current folder: the vendor addresses, the scene file
    // (an empty document when it is missing), the particle picture and the Unicode mode. False when the scene
    // file is missing or cannot be read.
    bool LoadScene(const std::string& path);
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

    // --- Texts, settings and sounds.
    // The text of a text id "Section.Key" (an id without "." is looked up in section "Default"); empty when
    // there is none.
    std::string GetText(const std::string& id);
    // Resolves a sound alias "Section.Key" of the sound-alias file: its value "volume:file", or "file" played
    // at 100. An empty section or key gives no file and volume 0; without an alias file nothing changes. An
    // alias the file lacks (the file may be missing or damaged) gives no file and is said once in the log.
    void LookupSound(const std::string& id, std::string& file, int32_t& volume) const;
    // The settings file in the user folder; nullptr when the scene names none.
    shim::IniFile* Settings() const { return settings_.get(); }
    // Texts carry 16-bit characters as byte 1, low byte, high byte ("unicode\unicode.fnt" was found).
    bool UnicodeMode() const { return unicode_; }
    struct TGlyph {
        uint16_t Index = 0;  // pattern of the glyph picture
        uint8_t Width = 0;   // advance in pixels
    };
    // The glyph table of Unicode mode, by UTF-16 code.
    const std::vector<TGlyph>& Glyphs() const { return glyphs_; }
    // Reads "unicode\unicode.fnt": a count line, that many lines of a hexadecimal UTF-16 code and a width
    // (glyph i is pattern i of the glyph picture), then the font's name.
    static void ReadGlyphTable(std::string_view text, std::vector<TGlyph>& glyphs, std::string& fontName);
    const std::string& UnicodeFontName() const { return unicodeFont_; }
    TZPIm* GlyphPicture() const { return glyphPicture_; }
    // The picture stars and particles draw with, its frames cut by its ".an" description; nullptr when it
    // is missing (then nothing is drawn). Looked for on first use.
    std::shared_ptr<shim::canvas::TCanvasImage> ParticleTexture();
    // Asks the image cache for the particle picture's entry (and in Unicode mode the glyph picture) again.
    void TakePinnedPictures();

    // --- Events of the document.
    // The first child whose Id equals the name without regard to case.
    TZPElement* ChildById(const std::string& name) const;
    // A key went down: KEYDOWNED becomes its code and exKeyDown runs.
    void KeyDown(int32_t key);
    // A typed character: into the focused text element, or to the cheat codes.
    void HandleChar(uint32_t code);
    const std::string& LastCheat() const { return lastCheat_; }
    void RunExit();
    // After each picture a screen switch loads: exLoadImProcess runs and one frame is shown.
    void LoadingProcess();
    // Screens with AllwaysLoad become resident and load their resources; the others stop being resident.
    void PreloadScreens();
    // Completes a pending screen switch: loads the resident screens' pictures, makes the pending screen
    // current, runs exSetScreen and the screen's Show.
    void ReloadMedia();
    // Draws the active stars of a layer with the particle picture.
    void DrawStars(int32_t layer);
    // What the hover test finds on the screen at (x, y): the topmost layer's hit.
    TZPElement* ElementAt(TZPElement* screen, int32_t x, int32_t y, uint8_t threshold) const;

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
    // Reads the font archive beside the program (else from the store) into the font list.
    void SetFileFonts(const std::string& v);
    TZPFontList& Fonts() { return fonts_; }
    const std::string& DefLang() const { return defLang_; }
    void SetDefLang(const std::string& v);
    // A language file that does not exist gives way to the first of "eng.lng", "rus.lng", "deu.lng" found.
    const std::string& Lang() const { return lang_; }
    void SetLang(const std::string& v);
    // Opens the settings file in the user folder and reads the volumes, the display mode and the pointer.
    const std::string& IniFile() const { return iniFile_; }
    void SetIniFile(const std::string& v);
    const std::string& SoundFile() const { return soundFile_; }
    void SetSoundFile(const std::string& v);
    int32_t MaxMem() const { return maxMem_; }
    const std::string& Cheats() const { return cheats_; }
    // Script errors and variable reports are appended to the error file (the program folder's).
    bool SaveErr() const { return saveErr_; }
    void SetSaveErr(bool v);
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
    bool GetVar(const std::string& name, TVar& out) override;
    bool SetVar(const std::string& name, TVar& value) override;

private:
    friend TZPElement;
    void MoveKey(TZPElement* element, int32_t oldKey, int32_t newKey);
    void DropKey(int32_t key, const TZPElement* element);
    void ReadSettings();
    void WriteSetting(const char* key, int32_t value);
    void StartUnicodeMode();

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

    std::unique_ptr<shim::IniFile> settings_;
    std::unique_ptr<shim::IniFile> langTable_;
    std::unique_ptr<shim::IniFile> defLangTable_;
    std::unique_ptr<shim::IniFile> soundTable_;
    // Sound aliases the sound-alias file lacks, each said once.
    mutable std::unordered_set<std::string> missingSounds_;
    std::unique_ptr<TTextTable> unicodeTable_;
    TZPFontList fonts_;
    bool unicode_ = false;
    std::vector<TGlyph> glyphs_;
    std::string unicodeFont_;
    TZPIm* glyphPicture_ = nullptr;
    TZPIm* particles_ = nullptr;
    std::string typed_;
    std::string lastCheat_;

    std::unordered_map<int32_t, TZPElement*> keys_;
    TZPStore store_;
    std::string saveFile_;
    TZPLoadReport report_;
};

// The 1-based position of the first byte of the text equal to `c`, where a wide-character escape (byte 1 and
// the two bytes after it) is skipped as a whole; 0 when absent.
size_t PosCharSkipWide(char c, std::string_view text);

}  // namespace zp
