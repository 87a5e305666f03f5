// SPDX-License-Identifier: MIT
// The document's files beside the program: the scene load, texts and languages, the settings file, sound
// aliases and the Unicode mode.
#include "player/scene/db.h"

#include "player/media/image_cache.h"
#include "player/media/media_host.h"
#include "player/media/sound_player.h"
#include "player/scene/file_util.h"
#include "player/scene/player.h"
#include "player/scene/text_table.h"
#include "player/scene/user_folder.h"
#include "player/script/star_table.h"
#include "player/script/wide_text.h"
#include "shim/log/log.h"
#include "shim/win/ini_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace zp {

namespace {

// Missing sound aliases told in the log per alias file; beyond this they are not told.
constexpr size_t kMaxToldSounds = 256;

// The first line of a file beside the program; empty when there is none.
std::string FirstLine(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!ReadMediaFile(".", name, bytes)) return {};
    std::string text(bytes.begin(), bytes.end());
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

bool Exists(const std::string& name) {
    return !FindMediaFile(".", name).empty();
}

// A file beside the program as a path to open: the file found (in any letter case), else the name as it
// would be made there. Empty, so that nothing is read, when the name leads out of the program folder.
std::string BesideProgram(const std::string& name) {
    return PathInFolder(".", name);
}

}  // namespace

bool TZPDB::LoadScene(const std::string& path) {
    TZPPlayer& player = Player();
    player.VendorUrl1 = FirstLine("website.url");
    player.VendorUrl2 = FirstLine("play.url");
    player.VendorLogo = Exists("fsdata\\logo_a.png") && Exists("fsdata\\logo_na.png");
    FreeChildren();
    const std::string file = FindMediaFile(".", path);
    if (file.empty()) {
        shim::Log("Scene file %s not found; the scene stays empty", path.c_str());
        return false;
    }
    if (!LoadSceneFile(file)) return false;
    if (Exists("unicode\\unicode.fnt")) StartUnicodeMode();
    return true;
}

void TZPDB::StartUnicodeMode() {
    // The TrueType face "unicode\unicode.ttf" is the text elements' to open; nothing is registered with the
    // system.
    unicodeTable_ = std::make_unique<TTextTable>();
    unicodeTable_->Load(BesideProgram("unicode\\unicode.lng"));
    unicode_ = true;
    if (TImageCache* images = Player().Images()) glyphPicture_ = images->LoadImage("unicode\\unicode.png", true);
    std::vector<uint8_t> bytes;
    ReadMediaFile(".", "unicode\\unicode.fnt", bytes);
    ReadGlyphTable(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), glyphs_,
                   unicodeFont_);
}

void TZPDB::ReadGlyphTable(std::string_view text, std::vector<TGlyph>& glyphs, std::string& fontName) {
    size_t pos = 0;
    auto nextLine = [&](std::string& line) {
        if (pos >= text.size()) return false;
        const size_t end = text.find('\n', pos);
        line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return true;
    };
    std::string line;
    int32_t count = 0;
    if (!nextLine(line) || !ParseIntegerText(line, count) || count < 0) count = 0;
    glyphs.clear();
    for (int32_t i = 0; i < count && nextLine(line); ++i) {
        unsigned code = 0;
        int width = 0;
        if (std::sscanf(line.c_str(), "%x %d", &code, &width) != 2 || code > 0xFFFF) continue;
        if (glyphs.size() <= code) glyphs.resize(code + 1);
        // Widths are given for a larger face than the one drawn.
        const double scaled = std::nearbyint(width / 1.7);
        glyphs[code].Index = static_cast<uint16_t>(i);
        glyphs[code].Width = static_cast<uint8_t>(std::clamp(scaled, 0.0, 255.0));
    }
    fontName = nextLine(line) ? line : std::string();
}

// --- Texts.

std::string TZPDB::GetText(const std::string& id) {
    std::string section, key;
    if (!SplitTextId(id, section, key) || !langTable_) return {};
    if (!unicode_) return langTable_->ReadString(section, key, {});
    std::string utf8;
    if (unicodeTable_ && unicodeTable_->Lookup(section, key, utf8)) return ProgramTextFromWide(WideFromUtf8(utf8));
    // The language file itself, read as 16-bit text: the whole value, however long.
    TTextTable table;
    if (!table.Load(BesideProgram(lang_)) || !table.Lookup(section, key, utf8)) return {};
    return ProgramTextFromWide(WideFromUtf8(utf8));
}

void TZPDB::SetLang(const std::string& v) {
    if (v == lang_ && langTable_) return;
    std::string name = v;
    if (!Exists(name)) {
        for (const char* fallback : {"eng.lng", "rus.lng", "deu.lng"}) {
            if (Exists(fallback)) {
                name = fallback;
                break;
            }
        }
    }
    lang_ = name;
    langTable_ = std::make_unique<shim::IniFile>(BesideProgram(name));
}

void TZPDB::SetDefLang(const std::string& v) {
    if (v == defLang_ && defLangTable_) return;
    defLang_ = v;
    defLangTable_ = std::make_unique<shim::IniFile>(BesideProgram(v));
}

void TZPDB::SetSoundFile(const std::string& v) {
    if (v == soundFile_ && soundTable_) return;
    soundFile_ = v;
    soundTable_ = std::make_unique<shim::IniFile>(BesideProgram(v));
    missingSounds_.clear();
    if (!soundTable_->IsReadable())
        shim::Log("Sound-alias file %s cannot be read: its sounds and music are not played", v.c_str());
}

void TZPDB::SetFileFonts(const std::string& v) {
    if (v == fileFonts_) return;
    fileFonts_ = v;
    // Beside the program, else in the store.
    std::vector<uint8_t> bytes;
    std::string stored;
    if (ReadMediaFile(".", v, bytes)) {
        fonts_.Load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), v);
    } else if (store_.ReadEntry(std::string_view(v), stored)) {
        fonts_.Load(stored, v);
    } else {
        fonts_.Clear();
        if (!v.empty()) shim::Log("Font archive %s not found", v.c_str());
    }
}

void TZPDB::LookupSound(const std::string& id, std::string& file, int32_t& volume) const {
    std::string section, key;
    if (!SplitTextId(id, section, key)) {
        file.clear();
        volume = 0;
        return;
    }
    if (!soundTable_) return;
    const std::string value = soundTable_->ReadString(section, key, {});
    // The scene then plays nothing where it meant a sound or a tune: worth a line, once per alias.
    if (value.empty() && missingSounds_.size() < kMaxToldSounds &&
        missingSounds_.insert(section + '.' + key).second)
        shim::Log("Sound alias %s.%s is not in the sound-alias file %s: nothing is played for it",
                  section.c_str(), key.c_str(), soundFile_.c_str());
    const size_t colon = value.find(':');
    if (colon == std::string::npos) {
        file = value;
        volume = 100;
        return;
    }
    int32_t v = 0;
    if (ParseIntegerText(value.substr(0, colon), v)) volume = v;
    file = value.substr(colon + 1);
}

// --- Settings.

void TZPDB::SetIniFile(const std::string& v) {
    if (v == iniFile_ && settings_) return;
    iniFile_ = v;
    TZPPlayer& player = Player();
    std::string path;
    if (v.empty() || !FileInFolder(player.UserFolder, v, path)) {
        if (!v.empty())
            shim::Log("Settings file name \"%s\" refused: it must name a file inside %s", v.c_str(),
                      player.UserFolder.c_str());
        settings_.reset();
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    settings_ = std::make_unique<shim::IniFile>(path);
    ReadSettings();
}

void TZPDB::ReadSettings() {
    TZPPlayer& player = Player();
    // A value that is no number ends the reading: what follows keeps its previous value.
    int32_t v = 0;
    if (!ParseIntegerText(settings_->ReadString("Def", "Snd", "100"), v)) return;
    player.VolSnd = v;
    if (!ParseIntegerText(settings_->ReadString("Def", "Muz", "50"), v)) return;
    player.VolMuz = v;
    if (!ParseIntegerText(settings_->ReadString("Def", "FS", "1"), v)) return;
    player.FullScreen = v != 0;
    if (!ParseIntegerText(settings_->ReadString("Def", "SysCursor", "0"), v)) return;
    player.SysCursor = v != 0;
    player.Window().ShowSystemCursor(player.SysCursor);
    if (player.ScreenTooSmall) player.FullScreen = true;
    if (player.TestMode) player.FullScreen = false;
    player.Window().ApplyDisplaySettings();
}

void TZPDB::WriteSetting(const char* key, int32_t value) {
    // A file that cannot be written is logged there, with its reason.
    if (settings_) settings_->WriteString("Def", key, std::to_string(value));
}

}  // namespace zp
