// SPDX-License-Identifier: MIT
// Reading an element's scene-file record: the class name (a leading byte 0 flags variables), the count of
// property values and the values in published order, the variables, and the children, each prefixed by its
// size.
//
// Every record is bounded by its size: lengths and counts are checked against what is left of the record
// before anything is allocated, and after a child the reading goes on at the child's end whatever the child
// made of its bytes. So a damaged or unexpected record loses only itself.
#include "player/scene/byte_stream.h"
#include "player/scene/db.h"
#include "player/scene/element.h"

#include <algorithm>
#include <string>

namespace zp {

namespace {

// The smallest variable record: an empty name and a type character.
constexpr size_t kMinVariableRecord = 5;

bool ReadVariableValue(TZPReader& r, uint8_t type, TValue& out) {
    int32_t i;
    switch (type) {
        case 'E': {
            double d;
            if (!r.ReadDouble(d)) return false;
            out = TValue::Float(d);
            return true;
        }
        case 'I':
            if (!r.ReadInt32(i)) return false;
            out = TValue::Integer(i);
            return true;
        case 'O':
            // The key of an element; ResolveKeyRefs makes it a reference once every element exists.
            if (!r.ReadInt32(i)) return false;
            out = TValue::LongWord(static_cast<uint32_t>(i));
            return true;
        case 'S': {
            std::string s;
            if (!r.ReadString(s)) return false;
            out = TValue::String(std::move(s));
            return true;
        }
        case 'W': {
            // Two integers; the value is the low 16 bits of the second.
            int32_t unused;
            if (!r.ReadInt32(unused) || !r.ReadInt32(i)) return false;
            out = TValue::Word(static_cast<uint16_t>(i));
            return true;
        }
        default:
            // Any other type: the variable exists without a value.
            out.Clear();
            return true;
    }
}

}  // namespace

void TZPElement::LoadFromStream(TZPReader& stream, bool keepKeys, int32_t size) {
    const size_t start = stream.Position();
    const size_t length = size < 0 ? 0 : std::min(static_cast<size_t>(size), stream.Remaining());
    TZPReader record = stream.Sub(length);
    std::string what;
    std::string className;
    if (!record.ReadString(className)) {
        what = "no class name";
    } else {
        fileVars_ = !className.empty() && className[0] == '\0';
        ReadRecordBody(record, keepKeys, what);
    }
    if (!what.empty() && doc_) doc_->NoteDamage(start, Class().Name, what);
    stream.Seek(start + length);
}

bool TZPElement::ReadRecordBody(TZPReader& record, bool keepKeys, std::string& what) {
    int32_t n;
    if (!record.ReadInt32(n) || n < 0) {
        what = "no value count";
        return false;
    }
    const TZPClass& cls = Class();
    const int count = std::min(n, cls.PropCount());
    for (int i = 0; i < count; ++i) {
        const TZPProp& prop = cls.Props[static_cast<size_t>(i)];
        bool ok = false;
        if (prop.Kind == TZPKind::Float) {
            double d;
            ok = record.ReadDouble(d);
            if (ok) prop.SetFloat(*this, d);
        } else if (prop.Kind == TZPKind::String) {
            std::string s;
            ok = record.ReadString(s);
            if (ok) prop.SetString(*this, s);
        } else {
            int32_t v;
            ok = record.ReadInt32(v) && prop.Fits(v);
            if (ok) prop.SetOrd(*this, v);
        }
        if (!ok) {
            what = "value of " + std::string(prop.Name) + " missing or out of range";
            return false;
        }
    }
    if (n > cls.PropCount()) {
        // The kinds of the further values are unknown, so nothing after them can be placed: the rest of the
        // record goes.
        what = std::to_string(n) + " values for the " + std::to_string(cls.PropCount()) + " properties";
        return false;
    }
    if (fileVars_ && !ReadVariables(record, what)) return false;
    while (!record.AtEnd())
        if (!ReadChild(record, keepKeys, what)) return false;
    if (!keepKeys) NewKey();
    return true;
}

bool TZPElement::ReadVariables(TZPReader& record, std::string& what) {
    int32_t count;
    if (!record.ReadInt32(count) || count < 0 ||
        static_cast<size_t>(count) > record.Remaining() / kMinVariableRecord) {
        what = "variable count does not fit";
        return false;
    }
    vars_.Clear();
    for (int32_t i = 0; i < count; ++i) {
        TVar v;
        uint8_t type;
        if (!record.ReadString(v.Name) || !record.ReadByte(type) ||
            !ReadVariableValue(record, type, v.Value)) {
            what = "variable record cut short";
            return false;
        }
        // Names already present or not valid for a variable are dropped.
        vars_.AddVar(v);
    }
    return true;
}

bool TZPElement::ReadChild(TZPReader& record, bool keepKeys, std::string& what) {
    int32_t size;
    if (!record.ReadInt32(size) || size < 0) {
        what = "no child size";
        return false;
    }
    // A child running past its parent's end (a file cut short) is read as far as it goes, and ends the
    // parent.
    const bool cut = static_cast<size_t>(size) > record.Remaining();
    if (cut) {
        what = "child record runs past the end";
        size = static_cast<int32_t>(record.Remaining());
    }
    const size_t start = record.Position();
    std::string className;
    TZPReader peek = record.Sub(static_cast<size_t>(size));
    if (!peek.ReadString(className)) {
        if (doc_) doc_->NoteDamage(start, "child", "no class name");
    } else if (Depth() + 1 >= kMaxTreeDepth) {
        if (doc_) doc_->NoteDamage(start, className, "nested too deep");
    } else if (TZPElement* child = CreateElement(this, className)) {
        child->LoadFromStream(record, keepKeys, size);
    } else if (doc_) {
        doc_->NoteSkipped(start, className, Class().Name);
    }
    record.Seek(start + static_cast<size_t>(size));
    return !cut;
}

}  // namespace zp
