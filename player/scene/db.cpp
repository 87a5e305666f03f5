// SPDX-License-Identifier: MIT
#include "player/scene/db.h"

#include "player/media/image_cache.h"

#include "player/scene/byte_stream.h"
#include "player/scene/file_util.h"
#include "player/scene/player.h"
#include "player/scene/scene_host.h"
#include "player/scene/text_table.h"
#include "shim/log/log.h"
#include "shim/win/ini_file.h"

namespace zp {

TZPDB::TZPDB(TZPPlayer& player) : TZPElement(player) {
    doc_ = this;
}

// The members of this class, keys_ among them, are destroyed before the base destructor runs, so
// leaving the children to the base would be too late.
TZPDB::~TZPDB() {
    // The children reach the key table while they go.
    FreeChildren();
}

namespace {

// The object exists for the side effect of its initialiser. Props is passed as a pointer and
// called only when the class table is built.
[[maybe_unused]] const bool kDBRegistered =
    RegisterElementClass({.Id = TZPClassId::DB, .Name = "TZPDB", .Props = &TZPDB::Props});

}  // namespace

const TZPClass& TZPDB::Class() const {
    return ClassOf(TZPClassId::DB);
}

// The order of this list is the layout of the document's record, so moving or inserting an entry
// changes how existing scene files are read. Access entries go through their setter, with its side
// effects, whenever the property is stored; Field entries only assign the member.
std::vector<TZPProp> TZPDB::Props() {
    return props::WithBase({
        props::Access<&TZPDB::CurKey, &TZPDB::SetCurKey>("CurKey"),
        props::Field<&TZPDB::initScreen_>("InitScreen"),
        props::Event<evVarRS>(),
        props::Event<evInit>(),
        props::Event<evAfterLoad>(),
        props::Event<evMouseDown>(),
        props::Event<evMouseUp>(),
        props::Event<evUpdate>(),
        props::Event<evProcess>(),
        props::Access<&TZPDB::FileRS, &TZPDB::SetFileRS>("FileRS"),
        props::Access<&TZPDB::FileFonts, &TZPDB::SetFileFonts>("FileFonts"),
        props::Field<&TZPDB::hxTransLev_>("hxTransLev"),
        props::Access<&TZPDB::DefLang, &TZPDB::SetDefLang>("DefLang"),
        props::Access<&TZPDB::Lang, &TZPDB::SetLang>("Lang"),
        props::Field<&TZPDB::loadingScreen_>("LoadingScreen"),
        props::NotSave(),
        props::Script<&TZPDB::exLoadImProcess_>("exLoadImProcess"),
        props::Access<&TZPDB::IniFile, &TZPDB::SetIniFile>("IniFile"),
        props::Access<&TZPDB::SoundFile, &TZPDB::SetSoundFile>("SoundFile"),
        props::Script<&TZPDB::exKeyDown_>("exKeyDown"),
        props::Script<&TZPDB::exExit_>("exExit"),
        props::Event<evMouseMove>(),
        props::Field<&TZPDB::maxMem_>("MaxMem"),
        props::Script<&TZPDB::exCheat_>("exCheat"),
        props::Field<&TZPDB::cheats_>("Cheats"),
        props::Access<&TZPDB::SaveErr, &TZPDB::SetSaveErr>("SaveErr"),
        props::Script<&TZPDB::exSetScreen_>("exSetScreen"),
        props::Field<&TZPDB::alwaysLoadIm_>("AlwaysLoadIm"),
        props::Field<&TZPDB::version_>("Version"),
        props::Event<evMouseIn>(),
        props::Event<evMouseOut>(),
        props::Tag(),
        props::Script<&TZPDB::exChangeRes_>("exChangeRes"),
        props::Field<&TZPDB::lastRSVersion_>("LastRSVersion"),
        props::Script<&TZPDB::exProgStart_>("exProgStart"),
        props::Script<&TZPDB::exKeyChar_>("exKeyChar"),
    });
}

// --- Scene file.

bool TZPDB::LoadSceneFile(const std::string& path) {
    // Freed before the read is tried, so a failed load leaves an empty document and not the
    // previous scene.
    FreeChildren();
    std::string bytes;
    if (!ReadWholeFile(path, kMaxSceneFileSize, bytes)) {
        shim::Log("Scene file %s cannot be read; the scene stays empty", path.c_str());
        return false;
    }
    TZPPlayer& player = Player();
    // Switched on only after the read succeeded, so the early return above cannot leave it on.
    player.BulkUpdate = true;
    // The store has the scene file's name with ".zps" in place of its last four characters.
    std::string store = path.size() >= 4 ? path.substr(0, path.size() - 4) : path;
    // "scene.dat" opens "scene.zps". A path under four characters is kept whole, "a.b" giving
    // "a.b.zps".
    store_.Open(store + ".zps");
    store_.ReadDirectory();
    // The particle picture's entry comes first in the cache; the picture, which may come from the store, is
    // looked for once an effect or a star needs it.
    if (TImageCache* images = player.Images()) particles_ = images->Reserve(kParticlePicture, true);
    LoadSceneBytes(bytes, path);
    player.BulkUpdate = false;
    return true;
}

void TZPDB::LoadSceneBytes(std::string_view bytes, std::string_view name) {
    // Clears the counts and first messages of an earlier load, which would otherwise mix with this
    // one.
    report_ = {};
    TZPReader stream(bytes);
    // The length is passed as a 32-bit integer, hence the cap. The limit for scene files, 512 MiB,
    // lies well below it, so it matters only to direct callers with larger buffers.
    LoadFromStream(stream, true, static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX)));
    // Waits until all records are read, because a variable may refer to an element that comes
    // later in the file.
    ResolveKeyRefs();
    // Records the state that Init goes back to when the scene was saved with variables. It follows
    // the line above so that resolved references are what is recorded.
    if (HasFileVars()) RememberInitialAll();
    // A string_view need not end in a zero byte, which the %s below requires.
    const std::string source(name);
    if (report_.Damaged > 0)
        shim::Log("Scene file %s: %d damaged record(s), read up to the damage; first: %s", source.c_str(),
                  report_.Damaged, report_.FirstDamage.c_str());
    if (report_.Skipped > 0)
        shim::Log("Scene file %s: %d record(s) skipped with their children; first: %s", source.c_str(),
                  report_.Skipped, report_.FirstSkip.c_str());
}

namespace {

// A class name from a file as a log line can show it: no flag byte, no control bytes, not too long.
std::string Printable(std::string_view name) {
    if (!name.empty() && name[0] == '\0') name.remove_prefix(1);
    std::string out;
    // Without the cast, bytes from 128 up would be negative where char is signed, fall below 32
    // and show as '?'.
    for (char c : name.substr(0, 64)) out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    return out;
}

}  // namespace

void TZPDB::NoteDamage(size_t offset, std::string_view className, std::string_view what) {
    // The post-increment counts each call, while the text is built only for the first.
    if (report_.Damaged++ == 0)
        report_.FirstDamage =
            Printable(className) + " record at offset " + std::to_string(offset) + ": " + std::string(what);
}

void TZPDB::NoteSkipped(size_t offset, std::string_view className, std::string_view parentClass) {
    if (report_.Skipped++ == 0)
        report_.FirstSkip = "record at offset " + std::to_string(offset) + " of class \"" +
                            Printable(className) + "\" under " + std::string(parentClass);
}

// --- Keys.

TZPElement* TZPDB::ElementByKey(int32_t key) const {
    // MoveKey does not record negative keys, so there is nothing to look up.
    if (key < 0) return nullptr;
    const auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : it->second;
}

TZPElement* TZPDB::ElementOf(const TValue& value) const {
    return AsElement(Player().Script().ElementOf(value));
}

void TZPDB::MoveKey(TZPElement* element, int32_t oldKey, int32_t newKey) {
    DropKey(oldKey, element);
    // The newest holder replaces an earlier one. If A and then B take key 5, the entry is B;
    // moving A to 7 leaves 5 with B, whereas moving B away leaves 5 with nobody, although A still
    // carries it.
    if (newKey >= 0) keys_[newKey] = element;
}

void TZPDB::DropKey(int32_t key, const TZPElement* element) {
    // Only the element's own entry goes: with two elements of one key, the other may hold it.
    const auto it = keys_.find(key);
    if (it != keys_.end() && it->second == element) keys_.erase(it);
}

void TZPDB::SetSaveErr(bool v) {
    saveErr_ = v;
    // The script engine is told as well, so that its setting follows the property.
    Player().Script().SetSaveErrors(v);
}

void TZPDB::SetCurKey(int32_t v) {
    // Stored first: the call below passes only the property's name, so the new value must already
    // be in place.
    curKey_ = v;
    RememberInitial("CURKEY");
}

// --- Operations.

void TZPDB::Process() {
    RunEvent(Event(evProcess), "Process");
}

void TZPDB::Init() {
    TZPPlayer& player = Player();
    // The previous value is put back at the end, so a caller that is already inside a bulk update
    // stays in it.
    const bool bulk = player.BulkUpdate;
    player.BulkUpdate = true;
    if (HasFileVars()) {
        // The scene was saved with its state: that state is where it starts.
        player.SetLoadNow(false);
        // Comes before exProgStart, so the script sees the restored state and its own changes are
        // not overwritten.
        RestoreInitialAll();
        RunEvent(exProgStart_, player.Script().EventName());
        player.SetLoadNow(true);
    } else {
        TZPElement::Init();
        // Taken after the elements have initialised, so what their initialisation changed belongs
        // to the initial state.
        RememberInitialAll();
    }
    player.BulkUpdate = bulk;
}

void TZPDB::InitPr() {
    TZPPlayer& player = Player();
    const bool bulk = player.BulkUpdate;
    player.BulkUpdate = true;
    // Cleared before the base InitPr runs, so it does not meet marks left by an earlier
    // initialisation.
    ClearInitedAll();
    TZPElement::InitPr();
    player.BulkUpdate = bulk;
}

}  // namespace zp
