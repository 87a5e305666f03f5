// SPDX-License-Identifier: MIT
// The save state: for every element, the properties and variables that differ from its initial values, as
// flat records of the element's key, a name, a type character (I, E, W, O or S) and the value. Reading
// replays the records as assignments onto the freshly loaded scene.
#include "player/scene/byte_stream.h"
#include "player/scene/convert.h"
#include "player/scene/db.h"
#include "player/scene/file_util.h"
#include "player/scene/player.h"
#include "player/scene/scene_host.h"
#include "player/scene/user_folder.h"
#include "shim/log/log.h"

#include <filesystem>
#include <system_error>

namespace zp {

namespace {

void WriteHead(TZPWriter& out, int32_t key, std::string_view name, char type) {
    out.Int32(key);
    out.String(name);
    out.Byte(static_cast<uint8_t>(type));
}

// A property's value: integers and enumerations as I, floats as E, strings as S.
void WritePropRecord(TZPWriter& out, int32_t key, std::string_view name, const TValue& v) {
    if (v.IsFloatKind()) {
        WriteHead(out, key, name, 'E');
        out.Extended(v.RawFloat());
    } else if (v.IsString()) {
        WriteHead(out, key, name, 'S');
        out.String(v.RawString());
    } else {
        WriteHead(out, key, name, 'I');
        out.Int32(static_cast<int32_t>(v.RawInt()));
    }
}

// A variable's value by its kind; kinds without a record type of their own go as S with their text.
void WriteVarRecord(TZPWriter& out, int32_t key, const TVar& var, const TZPDB& doc) {
    const TValue& v = var.Value;
    switch (v.Kind()) {
        case TVarKind::Integer:
        case TVarKind::Byte:
        case TVarKind::ShortInt:
            WriteHead(out, key, var.Name, 'I');
            out.Int32(static_cast<int32_t>(v.RawInt()));
            break;
        case TVarKind::Boolean:
            WriteHead(out, key, var.Name, 'I');
            out.Int32(v.RawInt() ? -1 : 0);
            break;
        case TVarKind::Float:
            WriteHead(out, key, var.Name, 'E');
            out.Extended(v.RawFloat());
            break;
        case TVarKind::Word:
            WriteHead(out, key, var.Name, 'W');
            out.UInt16(static_cast<uint16_t>(v.RawInt()));
            break;
        case TVarKind::LongWord: {
            const TZPElement* target = doc.ElementOf(v);
            WriteHead(out, key, var.Name, 'O');
            out.Int32(target ? target->Key() : 0);
            break;
        }
        default:
            WriteHead(out, key, var.Name, 'S');
            out.String(v.AsText());
            break;
    }
}

}  // namespace

void TZPElement::WriteState(TZPWriter& out) {
    // Animation keys are poses, not state.
    if (IsClass(TZPClassId::AnKey)) return;
    if (!notSave_) {
        const TZPClass& cls = Class();
        for (size_t i = 0; i < cls.Props.size(); ++i) {
            if (!cls.Saved[i]) continue;
            const TValue v = cls.Props[i].Get(*this);
            const TValue& initial = InitialProp(static_cast<int>(i));
            if (!initial.IsEmpty() && initial == v) continue;
            WritePropRecord(out, key_, cls.UpperNames[i], v);
        }
        for (const TVar& v : vars_.Items()) {
            TVar initial;
            if (initialVars_.Find(v.Name, initial) && initial.Value == v.Value) continue;
            WriteVarRecord(out, key_, v, *doc_);
        }
        if (IsClass(TZPClassId::ImList)) {
            TVar elements;
            if (GetVar("ELEMENTS", elements)) WriteVarRecord(out, key_, elements, *doc_);
        }
    }
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->WriteState(out);
}

void TZPDB::SetFileRS(const std::string& v) {
    // The open file stays when the name is the same but for case.
    if (!saveFile_.empty() && EqualNoCase(v, fileRS_)) {
        fileRS_ = v;
        return;
    }
    saveFile_.clear();
    fileRS_ = v;
    TZPPlayer& player = Player();
    player.UserFolder = UserFolderFor(fileRS_, IdText());
    if (fileRS_.empty()) return;
    const std::string_view name = fileRS_[0] == '%' ? std::string_view(fileRS_).substr(1) : fileRS_;
    std::string path;
    if (!FileInFolder(player.UserFolder, name, path)) {
        shim::Log("Save-state file name \"%s\" refused: it must name a file inside %s", fileRS_.c_str(),
                  player.UserFolder.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!std::filesystem::exists(path, ec)) {
        // Made empty at once, like a file opened for writing: loading it then applies nothing.
        if (!WriteFileAtomic(path, {})) {
            shim::Log("Save-state file %s cannot be created; the scene saves nothing", path.c_str());
            return;
        }
    }
    saveFile_ = path;
}

bool TZPDB::SaveState() {
    if (saveFile_.empty()) return true;
    TZPWriter out;
    WriteState(out);
    // A failure is logged there, with its reason; the previous save stays.
    const bool ok = WriteFileAtomic(saveFile_, out.Data());
    Player().ResetTimer();
    return ok;
}

TZPStateRead TZPDB::ReadState() {
    if (saveFile_.empty()) return TZPStateRead::NoFile;
    std::string bytes;
    if (!ReadWholeFile(saveFile_, kMaxStateFileSize, bytes)) {
        shim::Log("Save state %s cannot be read", saveFile_.c_str());
        return TZPStateRead::NoFile;
    }
    return ApplyState(bytes, saveFile_);
}

TZPStateRead TZPDB::ApplyState(std::string_view bytes, std::string_view name) {
    TZPPlayer& player = Player();
    player.BulkUpdate = true;
    player.SetLoadNow(false);
    TZPReader r(bytes);
    TZPStateRead result = TZPStateRead::Complete;
    bool looked = false;
    int32_t lastKey = 0;
    TZPElement* element = nullptr;
    while (!r.AtEnd()) {
        const size_t start = r.Position();
        int32_t key = 0;
        uint8_t type = 0;
        TVar record;
        bool ok = r.ReadInt32(key) && r.ReadString(record.Name) && r.ReadByte(type);
        int32_t i;
        switch (ok ? type : 0) {
            case 'I':
                ok = ok && r.ReadInt32(i);
                if (ok) record.Value = TValue::Integer(i);
                break;
            case 'E': {
                double d;
                ok = ok && r.ReadExtended(d);
                if (ok) record.Value = TValue::Float(d);
                break;
            }
            case 'W': {
                uint16_t w;
                ok = ok && r.ReadUInt16(w);
                if (ok) record.Value = TValue::Word(w);
                break;
            }
            case 'O': {
                ok = ok && r.ReadInt32(i);
                const TZPElement* target = ok ? ElementByKey(i) : nullptr;
                record.Value = TValue::LongWord(target ? target->Ref() : 0);
                break;
            }
            case 'S': {
                std::string s;
                ok = ok && r.ReadString(s);
                if (ok) record.Value = TValue::String(std::move(s));
                break;
            }
            default:
                // An unknown type carries no value: the record is skipped.
                if (ok) continue;
                break;
        }
        if (!ok) {
            // The file ends there: what was applied stays, and the load completes as a stopped one does.
            shim::Log("Save state %.*s is damaged at offset %zu: the records before it were applied, the rest "
                      "is ignored",
                      static_cast<int>(name.size()), name.data(), start);
            result = TZPStateRead::Damaged;
            break;
        }
        if (key == Key() && EqualNoCase(record.Name, "VERSION")) {
            double version;
            if (record.Value.ToNumber(version) && version < lastRSVersion_) {
                result = TZPStateRead::Stopped;
                break;
            }
        }
        if (!looked || key != lastKey) {
            element = ElementByKey(key);
            lastKey = key;
            looked = true;
        }
        if (element && !element->NotSave()) element->SetVar(record.Name, record);
    }
    player.SetLoadNow(true);
    player.BulkUpdate = false;
    AfterLoad();
    player.ResetTimer();
    return result;
}

}  // namespace zp
