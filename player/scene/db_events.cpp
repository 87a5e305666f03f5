// SPDX-License-Identifier: MIT
// The document's events: keys, typed characters and cheat codes, screen switches, stars, and the names
// scripts read and write on it.
#include "player/scene/db.h"

#include "player/media/image_cache.h"
#include "player/media/sound_player.h"
#include "player/scene/convert.h"
#include "player/scene/player.h"
#include "shim/canvas/canvas.h"

#include <numbers>

namespace zp {

namespace {

// A cheat code longer than this cannot be matched, since HandleChar keeps only this many of the
// latest characters.
constexpr size_t kTypedBuffer = 10;

}  // namespace

// Returns a position counted from 1, and 0 when the character is not found. A wide character is
// stored as the mark 0x01 and two bytes, the way HandleChar writes it, and the jump plus the
// loop's own step pass over all three. Looking for 0x41 in the bytes 01 41 04 41 skips the first
// 0x41, which is half of a wide character, and returns 4.
size_t PosCharSkipWide(char c, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c) return i + 1;
        if (text[i] == '\x01') i += 2;
    }
    return 0;
}

// Searches direct children only; when two share an id, the earlier one in child order is returned.
TZPElement* TZPDB::ChildById(const std::string& name) const {
    for (int i = 0; i < ChildCount(); ++i)
        if (EqualNoCase(Child(i)->IdText(), name)) return Child(i);
    return nullptr;
}

void TZPDB::KeyDown(int32_t key) {
    Player().KeyDowned = key;
    RunEvent(exKeyDown_, "key_Down");
}

void TZPDB::RunExit() {
    RunEvent(exExit_, "Exit");
}

// A character takes one of three routes: into the focused text as a single byte, into the focused
// text in Unicode mode, or, with no text in focus, into the cheat buffer.
void TZPDB::HandleChar(uint32_t code) {
    TZPPlayer& player = Player();
    TZPElement* text = player.FocusedText && player.FocusedText->TypedText() ? player.FocusedText : nullptr;
    if (text && !unicode_) {
        // One-byte text cannot hold codes above 255; '#' (35) and '$' (36) are dropped as well,
        // before the script is asked.
        if (code > 255 || code == 35 || code == 36) return;
        if (code < 32 && code != 8) {
            text->SetTypedText(*text->TypedText());
        } else if (code == 8) {
            std::string t = *text->TypedText();
            if (!t.empty()) t.pop_back();
            text->SetTypedText(t);
        } else {
            // The script may filter the character (KEYDOWNED below 32) or replace it.
            player.KeyDowned = static_cast<int32_t>(code);
            RunEvent(exKeyChar_, player.Script().EventName());
            // The script may have moved the focus, so the element is touched again only if it is
            // still the focused one.
            if (player.FocusedText == text && player.KeyDowned > 31)
                text->SetTypedText(*text->TypedText() + static_cast<char>(player.KeyDowned & 0xFF));
        }
        return;
    }
    if (text) {
        std::string t = *text->TypedText();
        if (code == 8) {
            // A wide character goes as a whole: removing only its last byte would leave the mark
            // to claim whatever byte is typed next.
            if (t.size() >= 3 && t[t.size() - 3] == '\x01')
                t.resize(t.size() - 3);
            else if (!t.empty())
                t.pop_back();
        } else if (code >= 32 && code <= 119) {
            t += static_cast<char>(code);
        } else if (code >= 128) {
            // Mark, low byte, high byte: code 0x0416 is stored as 01 16 04.
            t += '\x01';
            t += static_cast<char>(code & 0xFF);
            t += static_cast<char>((code >> 8) & 0xFF);
        } else {
            return;
        }
        text->SetTypedText(t);
        return;
    }
    typed_ += static_cast<char>(code & 0xFF);
    if (typed_.size() > kTypedBuffer) typed_.erase(0, typed_.size() - kTypedBuffer);
    // The added semicolons let the first and last codes match like those in the middle, and whole
    // codes only. The loop works on copies, so a Cheat script that changes the document's own
    // strings does not disturb it.
    const std::string codes = ";" + cheats_ + ";";
    const std::string typed = typed_;
    // Tries every ending of the buffer, longest first. With the codes "god;od" and "xgod" typed,
    // the event runs twice, for "god" and then for "od". The buffer is not emptied by a match.
    for (size_t i = 0; i < typed.size(); ++i) {
        const std::string candidate = typed.substr(i);
        if (codes.find(";" + candidate + ";") == std::string::npos) continue;
        lastCheat_ = candidate;
        RunEvent(exCheat_, "Cheat");
    }
}

// --- Screens.

void TZPDB::LoadingProcess() {
    // The script runs first, so what it changes is in place when the frame is presented.
    RunEvent(exLoadImProcess_, "LIProcess");
    Player().Window().PresentFrame();
}

void TZPDB::PreloadScreens() {
    for (int i = 0; i < ChildCount(); ++i) Child(i)->Preload();
}

// Switches to the pending screen: use counts are cleared, resident children ask for their pictures
// again, and what nobody asked for is released at the end. Does nothing unless a load is pending.
void TZPDB::ReloadMedia() {
    TZPPlayer& player = Player();
    if (!player.LoadingPending) return;
    if (TZPElement* hover = player.HoverElement) {
        // Cleared before the call, so the ms_Out script no longer finds this element hovered, and
        // again after it, in case the script set another.
        player.HoverElement = nullptr;
        hover->MouseOut();
    }
    player.HoverElement = nullptr;
    player.ButtonHeld = player.RightButton = false;
    TImageCache* images = player.Images();
    if (images) images->ClearImageUseCounts();
    // Without this LoadResources would return at once for elements already loaded, and their
    // pictures would stay uncounted.
    ResetLoaded();
    TakePinnedPictures();
    if (images) {
        images->SetForLoadCount(images->ForLoadCount() + 1);
        images->SetForLoadPos(0);
    }
    // Frames drawn while the pictures load show only the loading screen.
    player.CurrentScreen = nullptr;
    for (int i = 0; i < ChildCount(); ++i)
        if (Child(i)->Resident()) Child(i)->LoadResources();
    player.CurrentScreen = player.PendingScreen;
    // Comes before the SetScreen event and Show, so music started by their scripts is not faded
    // out with the old.
    if (TSoundPlayer* sounds = player.Sounds()) sounds->FadeOutAllMusic();
    RunEvent(exSetScreen_, "SetScreen", &Vars());
    if (player.CurrentScreen) player.CurrentScreen->Show();
    // Must follow the loading and Show, when the pictures in use have been asked for again.
    if (images) images->ReleaseUnusedImages();
    player.ResetTimer();
}

void TZPDB::TakePinnedPictures() {
    TImageCache* images = Player().Images();
    if (!images) return;
    // Only reserved here; ParticleTexture does the loading.
    particles_ = images->Reserve(kParticlePicture, true);
    if (unicode_) glyphPicture_ = images->LoadImage("unicode\\unicode.png", true);
}

std::shared_ptr<shim::canvas::TCanvasImage> TZPDB::ParticleTexture() {
    TImageCache* images = Player().Images();
    if (!images) return nullptr;
    // Loaded (or missed, and said so) the first time an effect or a star draws with it: a scene with neither
    // need not have the picture.
    particles_ = images->LoadImage(kParticlePicture, true);
    return images->GetImTexture(particles_);
}

TZPElement* TZPDB::ElementAt(TZPElement* screen, int32_t x, int32_t y, uint8_t threshold) const {
    if (!screen) return nullptr;
    // Goes from the highest layer down, so the first hit is the topmost. The counter is 64-bit
    // because a 32-bit one could not step below the smallest layer number to end the loop.
    for (int64_t layer = LayerHigh(); layer >= LayerLow(); --layer)
        if (TZPElement* hit = screen->HitTest(static_cast<int32_t>(layer), x, y, 0, threshold)) return hit;
    return nullptr;
}

// --- Stars.

void TZPDB::DrawStars(int32_t layer) {
    TZPPlayer& player = Player();
    TImageCache* images = player.Images();
    shim::canvas::ICanvas* canvas = player.Canvas();
    if (!images || !canvas) return;
    TStarTable& stars = player.Stars();
    std::shared_ptr<shim::canvas::TCanvasImage> picture;
    for (int i = 0; i < TStarTable::kSize; ++i) {
        const TStarEntry& star = stars.At(i);
        if (!star.Active || star.Layer != layer) continue;
        // Fetched at the first star that belongs to this layer, so a layer without stars never
        // causes the load.
        if (!picture && !(picture = ParticleTexture())) return;
        const float w = static_cast<float>(picture->PatternWidth() * star.Scale);
        const float h = static_cast<float>(picture->PatternHeight() * star.Scale);
        // Fills the top byte of a colour that has it at zero: 0x00FF8000 becomes 0xFFFF8000.
        const auto colour = static_cast<uint32_t>(star.Colour) + 0xFF000000u;
        canvas->DrawPattern(*picture, star.Pattern,
                            shim::canvas::RotatedQuad(static_cast<float>(star.X), static_cast<float>(star.Y), w, h,
                                                      static_cast<float>(star.Angle * std::numbers::pi / 180)),
                            shim::canvas::Color4(colour), static_cast<uint32_t>(star.DrawMode));
    }
}

// --- Names.

bool TZPDB::GetVar(const std::string& name, TVar& out) {
    // The element's own names come first; the names below are reached only when it does not know
    // them.
    if (TZPElement::GetVar(name, out)) return true;
    const TZPPlayer& player = Player();
    if (name == "VOLMUZ") {
        out.Value = TValue::Integer(player.VolMuz);
    } else if (name == "CHEAT") {
        out.Value = TValue::String(lastCheat_);
    } else if (name == "UNICODE") {
        out.Value = TValue::Boolean(unicode_);
    } else if (name == "VOLSND") {
        out.Value = TValue::Integer(player.VolSnd);
    } else if (name == "FULLSCREEN") {
        out.Value = TValue::Byte(player.FullScreen ? 1 : 0);
    } else if (name == "WINMODEENABLE") {
        out.Value = TValue::Byte(player.ScreenTooSmall ? 0 : 1);
    } else if (name == "DESKTOPWIDTH") {
        out.Value = TValue::Integer(Player().Window().DesktopWidth());
    } else if (name == "SYSCURSOR") {
        out.Value = TValue::Byte(player.SysCursor ? 1 : 0);
    } else {
        return false;
    }
    return true;
}

bool TZPDB::SetVar(const std::string& name, TVar& value) {
    if (TZPElement::SetVar(name, value)) return true;
    TZPPlayer& player = Player();
    int32_t v = 0;
    // Only these four can be written. CHEAT, UNICODE, VOLSND's other read-only neighbours and
    // unknown names are reported as not set, before the value is converted.
    if (name != "VOLMUZ" && name != "VOLSND" && name != "FULLSCREEN" && name != "SYSCURSOR") return false;
    // A value that is no integer counts as 0, so it mutes a volume and turns a switch off.
    if (!value.Value.ToInteger(v)) v = 0;
    if (name == "VOLMUZ") {
        player.VolMuz = v;
        // The keys written here are the ones ReadSettings reads back when the settings file is
        // opened.
        WriteSetting("Muz", v);
        if (TSoundPlayer* sounds = player.Sounds()) sounds->ApplyMusicVolume();
    } else if (name == "VOLSND") {
        player.VolSnd = v;
        WriteSetting("Snd", v);
    } else if (name == "FULLSCREEN") {
        player.FullScreen = v != 0;
        WriteSetting("FS", player.FullScreen ? 1 : 0);
    } else {
        player.SysCursor = v != 0;
        player.Window().ShowSystemCursor(player.SysCursor);
        WriteSetting("SysCursor", player.SysCursor ? 1 : 0);
    }
    return true;
}

}  // namespace zp
