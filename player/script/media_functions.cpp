// SPDX-License-Identifier: MIT
// Built-ins for texts, sounds, settings, files, the save state, stars and the program: GetText, GoToURL,
// Print, PlaySnd, PlayMuz, GetMuzPos, StopMuz, ExitGame, GetIni, SetIni, DelFile, SaveState, LoadState,
// AddStar, ImStarsR.
#include "player/script/builtin_call.h"
#include "player/script/star_table.h"
#include "player/script/wide_text.h"
#include "shim/win/directory.h"
#include "shim/win/ini_file.h"
#include "shim/win/web_page.h"

#include <cerrno>
#include <cstdio>

namespace zp {

namespace {

// Settings values written in the scene's Unicode mode: this prefix, then the UTF-8 bytes in hexadecimal.
constexpr std::string_view kHexValuePrefix = "#$#$";
// The longest UTF-8 form of a value SetIni writes in Unicode mode.
constexpr size_t kMaxUtf8Value = 1999;
// ImStarsR tries at most this many pixels per call, so a threshold no pixel reaches cannot stall a tick.
constexpr int32_t kMaxStarTries = 65536;

bool GetText(TBuiltinCall& c) {
    c.SetResult(TValue::String(c.Host().GetText(c.Text(0))));
    return true;
}

// Opens web addresses only: vendor links may be written without their scheme ("www.example.com"), which
// reads as http. Local files, programs and other schemes are refused without a report, as any refusal of the
// system is.
bool GoToURL(TBuiltinCall& c) {
    c.SetResult(TValue::Byte(0));
    const std::string address = shim::WebAddressOfLink(std::string(TrimBytes(c.Text(0))));
    if (!address.empty()) c.Host().OpenWebPage(address);
    return true;
}

bool Print(TBuiltinCall& c) {
    c.Host().Print(c.Text(0));
    c.SetResult(TValue::Byte(0));
    return true;
}

bool PlaySnd(TBuiltinCall& c) {
    c.Host().Media().PlaySound(c.Text(0));
    return true;
}

bool PlayMuz(TBuiltinCall& c) {
    int32_t position = 0;
    if (c.Count() == 2 && !c.Integer(1, position)) return false;
    c.Host().Media().PlayMusic(c.Text(0), c.Count() == 2, position);
    return true;
}

bool GetMuzPos(TBuiltinCall& c) {
    c.SetResult(TValue::Integer(c.Host().Media().MusicPosition(c.Text(0))));
    return true;
}

bool StopMuz(TBuiltinCall& c) {
    c.Host().Media().FadeOutAllMusic();
    return true;
}

bool ExitGame(TBuiltinCall& c) {
    c.Host().ExitGame();
    return true;
}

bool SaveState(TBuiltinCall& c) {
    c.Host().SaveState();
    return true;
}

bool LoadState(TBuiltinCall& c) {
    c.Host().LoadState();
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A settings value as Unicode mode reads it, in the program's text form.
std::string UnicodeValueFromFile(std::string_view value) {
    std::string bytes;
    if (value.substr(0, kHexValuePrefix.size()) == kHexValuePrefix) {
        for (size_t i = kHexValuePrefix.size(); i + 1 < value.size(); i += 2) {
            const int hi = HexDigit(value[i]), lo = HexDigit(value[i + 1]);
            if (hi < 0 || lo < 0) break;
            bytes += static_cast<char>(hi << 4 | lo);
        }
        return ProgramTextFromWide(WideFromUtf8(bytes));
    }
    // A value written by other means: UTF-8 when it is that, else its bytes as they stand.
    if (IsUtf8(value)) return ProgramTextFromWide(WideFromUtf8(value));
    return std::string(value);
}

// A value in the program's text form as Unicode mode writes it.
std::string UnicodeValueForFile(std::string_view text) {
    std::string utf8 = Utf8FromWide(WideFromProgramText(text));
    if (utf8.size() > kMaxUtf8Value) {
        // Cut at a character boundary: never inside a multi-byte sequence.
        size_t cut = kMaxUtf8Value;
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
        utf8.resize(cut);
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string out(kHexValuePrefix);
    for (unsigned char b : utf8) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

bool GetIni(TBuiltinCall& c) {
    shim::IniFile* ini = c.Host().Settings();
    if (!ini) return c.Fail("The scene has no settings file");
    if (!ini->IsReadable()) return c.Fail("Cannot read " + Quoted(ini->Path()));
    const std::string section = c.Text(0), key = c.Text(1), fallback = c.Text(2);
    // The Unicode form takes no default: a missing key reads as an empty value, which scenes made for that
    // form rely on.
    if (!c.Host().UnicodeMode()) {
        c.SetResult(TValue::String(ini->ReadString(section, key, fallback)));
    } else {
        c.SetResult(TValue::String(UnicodeValueFromFile(ini->ReadString(section, key, {}))));
    }
    return true;
}

bool SetIni(TBuiltinCall& c) {
    shim::IniFile* ini = c.Host().Settings();
    if (!ini) return c.Fail("The scene has no settings file");
    const std::string value = c.Host().UnicodeMode() ? UnicodeValueForFile(c.Text(2)) : c.Text(2);
    if (!ini->WriteString(c.Text(0), c.Text(1), value)) return c.Fail("Cannot write " + Quoted(ini->Path()));
    c.SetResult(TValue::Byte(0));
    return true;
}

// Deletes a file of the user folder. Names stay inside that folder; folders are not deleted.
bool DelFile(TBuiltinCall& c) {
    const std::string folder = c.Host().UserFolder();
    if (folder.empty()) return c.Fail("There is no user folder");
    std::string path;
    const int err = TrimBytes(c.Text(0)).empty() ? EISDIR : ResolveFileInFolder(folder, c.Text(0), path);
    if (err == EACCES || err == EISDIR)
        return c.Fail(Quoted(c.Text(0)) + " names no file of the user folder");
    c.SetResult(TValue::Byte(0));
    if (err != 0) return true;  // its folder does not exist, so neither does the file
    const int deleted = shim::DeleteFileNotFolder(path);
    if (deleted == EISDIR) return c.Fail(Quoted(c.Text(0)) + " is a folder");
    if (deleted != 0) return c.Fail("Cannot delete " + Quoted(c.Text(0)) + ": " + std::to_string(deleted));
    return true;
}

// Pattern, colour, layer and draw mode after the numbers of a star, from argument `first` on.
bool StarOptions(TBuiltinCall& c, int first, TStarTable::TNewStar& star, std::string& colour) {
    if (c.Count() > first && !c.Integer(first, star.Pattern)) return false;
    if (c.Count() > first + 1) colour = c.Text(first + 1);
    if (c.Count() > first + 2 && !c.Integer(first + 2, star.Layer)) return false;
    if (c.Count() > first + 3 && !c.Integer(first + 3, star.DrawMode)) return false;
    star.ColourText = colour;
    return true;
}

bool AddStar(TBuiltinCall& c) {
    TStarTable::TNewStar star;
    double* numbers[] = {&star.Angle,     &star.X,         &star.Y,     &star.Scale,
                         &star.AngleStep, &star.ScaleStep, &star.XStep, &star.YStep};
    for (int i = 0; i < 8; ++i)
        if (!c.Number(i, *numbers[i])) return false;
    std::string colour;
    if (!StarOptions(c, 8, star, colour)) return false;
    if (TStarTable* stars = c.Host().Stars()) stars->Add(star, c.Host().Random());
    c.SetResult(TValue::Byte(0));
    return true;
}

bool ImStarsR(TBuiltinCall& c) {
    TScriptElement* image = c.Element(0);
    if (!image) return false;
    int32_t count, threshold, spread;
    double scale;
    TStarTable::TNewStar star;
    if (!c.Integer(1, count) || !c.Integer(2, threshold) || !c.Number(3, scale) || !c.Integer(4, spread) ||
        !c.Number(5, star.ScaleStep) || !c.Number(6, star.Angle) || !c.Number(7, star.AngleStep) ||
        !c.Number(8, star.XStep) || !c.Number(9, star.YStep))
        return false;
    std::string colour;
    if (!StarOptions(c, 10, star, colour)) return false;

    TScriptHost& host = c.Host();
    TImagePicture picture;
    TStarTable* stars = host.Stars();
    if (!stars || !image->IsKindOf("TZPImage") || !image->ImagePicture(picture)) return true;
    int32_t absX, absY;
    image->AbsolutePosition(absX, absY);
    TRandom& random = host.Random();
    const int32_t tries = std::min(count, kMaxStarTries);
    for (int32_t i = 0; i < tries; ++i) {
        const int32_t x = random.Next(picture.Width);
        const int32_t y = random.Next(picture.Height);
        const uint32_t alpha = ReadImagePixel(image, picture.Frame, x, y) >> 24;
        if (static_cast<int64_t>(alpha) < threshold) continue;
        star.X = static_cast<double>(absX) + x;
        star.Y = static_cast<double>(absY) + y;
        star.Scale = scale + random.Next(spread) / 100.0;
        if (!stars->Add(star, random)) break;
    }
    return true;
}

}  // namespace

void AddMediaFunctions(TBuiltinMap& map) {
    map["GetText"] = {CallBuiltin<GetText>, Exactly(1)};
    map["GoToURL"] = {CallBuiltin<GoToURL>, Exactly(1)};
    map["Print"] = {CallBuiltin<Print>, Exactly(1)};
    map["PlaySnd"] = {CallBuiltin<PlaySnd>, Exactly(1)};
    map["PlayMuz"] = {CallBuiltin<PlayMuz>, AtLeast(1)};
    map["GetMuzPos"] = {CallBuiltin<GetMuzPos>, Exactly(1)};
    map["StopMuz"] = {CallBuiltin<StopMuz>, Exactly(1)};
    map["ExitGame"] = {CallBuiltin<ExitGame>, AnyCount()};
    map["GetIni"] = {CallBuiltin<GetIni>, Exactly(3)};
    map["SetIni"] = {CallBuiltin<SetIni>, Exactly(3)};
    map["DelFile"] = {CallBuiltin<DelFile>, Exactly(1)};
    map["SaveState"] = {CallBuiltin<SaveState>, AnyCount()};
    map["LoadState"] = {CallBuiltin<LoadState>, AnyCount()};
    map["AddStar"] = {CallBuiltin<AddStar>, Between(8, 12)};
    map["ImStarsR"] = {CallBuiltin<ImStarsR>, Between(10, 14)};
}

}  // namespace zp
