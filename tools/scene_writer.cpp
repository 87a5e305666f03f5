// SPDX-License-Identifier: MIT
#include "tools/scene_writer.h"

#include "engine/files/xml_guard.h"

#include "player/scene/byte_stream.h"
#include "player/scene/class_table.h"
#include "player/scene/convert.h"
#include "player/scene/db.h"
#include "player/scene/element.h"
#include "player/scene/file_util.h"
#include "player/scene/player.h"

#include <tinyxml.h>

#include <iconv.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace zp::tools {

namespace {

namespace fs = std::filesystem;

// --- Description.

class TCodePage {
public:
    // The descriptor stays at -1 in two cases: when no conversion is wanted (an empty name or
    // UTF-8) and when iconv does not know the name. Valid() tells them apart, so it has to be
    // asked before Convert, which copies the text unchanged in both.
    explicit TCodePage(const std::string& name) : name_(name) {
        if (!name_.empty() && !EqualNoCase(name_, "UTF-8")) cd_ = iconv_open(name_.c_str(), "UTF-8");
    }
    ~TCodePage() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    bool Valid() const {
        return name_.empty() || EqualNoCase(name_, "UTF-8") || cd_ != reinterpret_cast<iconv_t>(-1);
    }
    bool Convert(const std::string& in, std::string& out) const {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            out = in;
            return true;
        }
        out.clear();
        // Puts the descriptor back in its initial state, since one descriptor serves many strings
        // and an earlier one may have stopped in the middle of a sequence.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string source = in;
        char* src = source.data();
        size_t left = source.size();
        char buffer[256];
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof(buffer);
            const size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, sizeof(buffer) - room);
            // E2BIG means that the buffer filled up: what it holds is already appended, and the
            // next round goes on from where src now points. Other errors mean a character that the
            // code page lacks or broken UTF-8 in the input.
            if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
        }
        return true;
    }

private:
    std::string name_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// GetText gives null for an element without text, such as an empty one, and a std::string must not
// be built from null.
const char* Text(const TiXmlElement* e) {
    const char* t = e->GetText();
    return t ? t : "";
}

std::string TooDeep() {
    return "elements nest deeper than " + std::to_string(kMaxTreeDepth) + " levels, the most a scene file holds";
}

// `depth` is the element's level below the document (0 for the document).
bool ParseElement(const TiXmlElement* x, const TCodePage& cp, int depth, TElementDesc& out,
                  std::string& error) {
    // The document is level 0, so levels 0 to kMaxTreeDepth - 1 pass. The check comes before
    // anything is read, which also bounds this function's own recursion.
    if (depth >= kMaxTreeDepth) {
        error = TooDeep();
        return false;
    }
    out.ClassName = x->Value();
    for (const TiXmlAttribute* a = x->FirstAttribute(); a; a = a->Next()) {
        const std::string name = a->Name();
        if (name == "values") {
            // Overrides the number of values that Record states for the element; a negative number
            // there means all of the class's properties. Text that is no number reads as 0.
            out.ValueCount = std::atoi(a->Value());
            continue;
        }
        if (name == "withvars") {
            out.WithVars = EqualNoCase(a->Value(), "yes") || EqualNoCase(a->Value(), "true");
            continue;
        }
        std::string value;
        if (!cp.Convert(a->Value(), value)) {
            error = out.ClassName + "." + name + ": text not in the code page";
            return false;
        }
        // Attributes go in before child elements, and Record applies Props in order, so a property
        // given both ways is written with the child element's value.
        out.Props.emplace_back(name, value);
    }
    for (const TiXmlElement* c = x->FirstChildElement(); c; c = c->NextSiblingElement()) {
        const std::string tag = c->Value();
        std::string value;
        if (tag.starts_with("TZP")) {
            // The child is added first and filled in place. The recursion grows the child's own
            // lists and not this one, so the reference from back() stays good.
            out.Children.emplace_back();
            if (!ParseElement(c, cp, depth + 1, out.Children.back(), error)) return false;
        } else if (tag == "var") {
            TVarDesc v;
            const char* name = c->Attribute("name");
            const char* type = c->Attribute("type");
            // The record has one byte for the type. The letter itself is not checked here:
            // Variable decides what value follows it.
            if (!name || !type || std::string(type).size() != 1) {
                error = out.ClassName + ": a var needs a name and a one-letter type";
                return false;
            }
            if (!cp.Convert(name, v.Name) || !cp.Convert(Text(c), v.Value)) {
                error = out.ClassName + ": variable text not in the code page";
                return false;
            }
            v.Type = type[0];
            out.Vars.push_back(std::move(v));
        } else {
            if (!cp.Convert(Text(c), value)) {
                error = out.ClassName + "." + tag + ": text not in the code page";
                return false;
            }
            // Any other tag is a property whose value is the element's text, which suits long
            // values such as scripts. Whether the class has such a property comes out later, in
            // Record.
            out.Props.emplace_back(tag, value);
        }
    }
    return true;
}

// --- Values.

bool ParseInteger(std::string_view text, int64_t& out) {
    // Reads an optional sign, then decimal digits, or hexadecimal ones after "$" or "0x": "-$1F"
    // gives -31. The magnitude may reach 0xFFFFFFFF, more than a signed 32-bit field holds, so
    // callers check the range they need.
    std::string t(text);
    bool negative = false;
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    // Stops empty text, a lone sign and a prefix with no digits after it.
    if (i >= t.size()) return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(t.c_str() + i, &end, base);
    // The sign was taken above, but strtoull would accept another, so "--5" is refused explicitly.
    // A nonzero *end catches both trailing characters and text without digits.
    if (errno != 0 || *end != '\0' || t[i] == '-' || t[i] == '+' || v > 0xFFFFFFFFull) return false;
    out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

// The whole text must be used up, so "1.5x" fails. strtod takes the decimal separator from the
// current C locale.
bool ParseFloat(std::string_view text, double& out) {
    const std::string t(text);
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return *end == '\0';
}

using TKeyMap = std::map<std::string, int32_t>;

// An ordinal property value: a number, a value name of an enumeration, a boolean word or "@Id".
bool ParseOrdinal(const TZPProp& prop, std::string_view text, const TKeyMap& keys, int32_t& out) {
    // References are settled first, so an unknown Id is an error and is not tried as a name or
    // number. The result is the key of the element with that Id, which is why the keys must be
    // assigned before values are parsed.
    if (text.starts_with("@")) {
        const auto it = keys.find(std::string(text.substr(1)));
        if (it == keys.end()) return false;
        out = it->second;
        return true;
    }
    // Other text falls through, so a boolean may also be given as a number.
    if (prop.Kind == TZPKind::Boolean) {
        if (EqualNoCase(text, "true") || EqualNoCase(text, "yes")) {
            out = 1;
            return true;
        }
        if (EqualNoCase(text, "false") || EqualNoCase(text, "no")) {
            out = 0;
            return true;
        }
    }
    // A name stands for its position in the list: the third name gives 2.
    for (size_t i = 0; i < prop.EnumNames.size(); ++i) {
        if (EqualNoCase(prop.EnumNames[i], text)) {
            out = static_cast<int32_t>(i);
            return true;
        }
    }
    int64_t v;
    // UInt32 may use all 32 bits, so 0xFFFFFFFF passes for it while the other kinds stop at
    // INT32_MAX. Negative numbers down to INT32_MIN get through here for each kind, and Fits then
    // decides.
    if (!ParseInteger(text, v) || v < INT32_MIN || (prop.Kind != TZPKind::UInt32 && v > INT32_MAX))
        return false;
    out = Wrap32(v);
    return prop.Fits(out);
}

// --- Records.

void WriteValue(TZPWriter& w, TZPKind kind, const TValue& v) {
    // The property's kind picks the layout, not the value's own type, and whatever is neither
    // Float nor String is written as a 32-bit integer.
    if (kind == TZPKind::Float)
        w.Double(v.RawFloat());
    else if (kind == TZPKind::String)
        w.String(v.RawString());
    else
        w.Int32(static_cast<int32_t>(v.RawInt()));
}

// The values a new element of each class has.
class TDefaults {
public:
    // Reads the defaults off a real element, once per class, and keeps them. The player needed for
    // that is made on first use. The returned reference stays good while other classes are added,
    // as map entries do not move.
    const std::vector<TValue>& Of(const TZPClass& cls) {
        auto& values = cache_[cls.Name];
        if (!values.empty() || cls.Props.empty()) return values;
        if (!player_) {
            player_ = std::make_unique<TZPPlayer>();
            player_->NewDocument();
        }
        TZPDB& doc = *player_->Document();
        // A class without a Create function is read from the document itself. That one belongs to
        // the player, so the delete below covers just elements made here.
        TZPElement* e = cls.Create ? cls.Create(&doc) : &doc;
        for (int i = 0; i < cls.PropCount(); ++i) values.push_back(e->GetProp(i));
        if (e != &doc) delete e;
        return values;
    }

private:
    std::unique_ptr<TZPPlayer> player_;
    std::map<std::string_view, std::vector<TValue>> cache_;
};

// Works in three passes: collect the keys given in the description, assign the rest, then write
// the records. Writing comes last because an "@Id" may name an element further on in the tree. The
// maps are not cleared between runs, so one encoder serves one scene, and they hold element
// addresses, so the description must stay in place meanwhile.
class TSceneEncoder {
public:
    bool Encode(const TSceneDesc& scene, std::string& out, std::string& error) {
        // After collecting, this is the highest given key, and automatic keys count up from it:
        // with 2 and 5 given, the first automatic one is 6 and cannot meet a given one.
        int32_t next = 0;
        if (!CollectKeys(scene.Root, next, error)) return false;
        AssignKeys(scene.Root, next);
        TZPWriter w;
        if (!Record(scene.Root, true, w, error)) return false;
        out = w.Take();
        return true;
    }

private:
    const std::string* ExplicitKey(const TElementDesc& e) const {
        for (const auto& [name, value] : e.Props)
            if (EqualNoCase(name, "Key")) return &value;
        return nullptr;
    }

    bool CollectKeys(const TElementDesc& e, int32_t& highest, std::string& error) {
        // Elements without a Key are left out of the map, which is how AssignKeys recognises them.
        if (const std::string* key = ExplicitKey(e)) {
            int64_t v;
            if (!ParseInteger(*key, v) || v < 0 || v > INT32_MAX) {
                error = e.ClassName + ": Key \"" + *key + "\" is no key";
                return false;
            }
            keys_[&e] = static_cast<int32_t>(v);
            highest = std::max(highest, static_cast<int32_t>(v));
        }
        for (const TElementDesc& c : e.Children)
            if (!CollectKeys(c, highest, error)) return false;
        return true;
    }

    void AssignKeys(const TElementDesc& e, int32_t& next) {
        // emplace leaves an entry from CollectKeys alone, so a given key survives and just the new
        // entries take a number. Parents are numbered before their children, in document order.
        auto [it, added] = keys_.emplace(&e, 0);
        if (added) it->second = ++next;
        highest_ = std::max(highest_, it->second);
        // When several elements share an Id, the first in document order keeps it. The property
        // name matches in any case, but the Id itself is case-sensitive.
        for (const auto& [name, value] : e.Props)
            if (EqualNoCase(name, "Id") && !byId_.count(value)) byId_[value] = it->second;
        for (const TElementDesc& c : e.Children) AssignKeys(c, next);
    }

    bool Record(const TElementDesc& e, bool root, TZPWriter& w, std::string& error) {
        const TZPClass* cls = FindClass(e.ClassName);
        // The document class must stand at the root and may not appear below it.
        if (!cls || (root != (cls->Id == TZPClassId::DB))) {
            error = "\"" + e.ClassName + "\" is no class " + (root ? "for the document" : "of an element");
            return false;
        }
        // A copy of the defaults, so the description needs to name just what differs while the
        // record still carries a value for each property.
        std::vector<TValue> values = defaults_.Of(*cls);
        // Tells a value that was stated from a default that happens to be equal; the position, Key
        // and CurKey steps below depend on it.
        std::vector<bool> given(values.size(), false);
        for (const auto& [name, text] : e.Props) {
            const int i = cls->Find(name);
            if (i < 0) {
                error = e.ClassName + " has no property " + name;
                return false;
            }
            const TZPProp& prop = cls->Props[static_cast<size_t>(i)];
            TValue& v = values[static_cast<size_t>(i)];
            given[static_cast<size_t>(i)] = true;
            if (prop.Kind == TZPKind::String) {
                v = TValue::String(text);
            } else if (prop.Kind == TZPKind::Float) {
                double d;
                if (!ParseFloat(text, d)) return Bad(e, name, text, error);
                v = TValue::Float(d);
            } else {
                int32_t n;
                if (!ParseOrdinal(prop, text, byId_, n)) return Bad(e, name, text, error);
                v = TValue::Integer(n);
            }
        }
        // Classes that publish rX and rY read the position twice, the exact one last: a position given one
        // way is written both ways.
        for (const auto& [whole, exact] : {std::pair{"X", "rX"}, std::pair{"Y", "rY"}}) {
            const int w = cls->Find(whole), x = cls->Find(exact);
            if (x < 0) continue;
            const auto wi = static_cast<size_t>(w), xi = static_cast<size_t>(x);
            // X given as 12 alone makes rX 12.0; without this rX would keep its default and
            // override X on reading. When both are given, each stays as written.
            if (given[wi] && !given[xi]) values[xi] = TValue::Float(static_cast<double>(values[wi].RawInt()));
            if (given[xi] && !given[wi]) values[wi] = TValue::Integer(RoundHalfEven32(values[xi].RawFloat()));
        }
        const int keyIndex = cls->Find("Key");
        // Puts in the key that references to this element were resolved to. The index is used
        // unchecked, so each class is expected to have a Key property.
        if (!given[static_cast<size_t>(keyIndex)])
            values[static_cast<size_t>(keyIndex)] = TValue::Integer(keys_.at(&e));
        if (root) {
            // The highest key in the whole tree, given or automatic, which AssignKeys has finished
            // working out before the root is written.
            const int curKey = cls->Find("CurKey");
            if (!given[static_cast<size_t>(curKey)])
                values[static_cast<size_t>(curKey)] = TValue::Integer(highest_);
        }

        const bool withVars = e.WithVars || !e.Vars.empty();
        // A zero byte before the class name marks a record that has a variable list after its
        // values. TreeRecord uses the same mark.
        w.String(withVars ? std::string(1, '\0') + e.ClassName : e.ClassName);
        // A ValueCount from the description is written as it stands: 3 writes the count 3 and the
        // first three properties in class order.
        const int count = e.ValueCount < 0 ? cls->PropCount() : e.ValueCount;
        w.Int32(count);
        for (int i = 0; i < std::min(count, cls->PropCount()); ++i)
            WriteValue(w, cls->Props[static_cast<size_t>(i)].Kind, values[static_cast<size_t>(i)]);
        if (withVars) {
            w.Int32(static_cast<int32_t>(e.Vars.size()));
            for (const TVarDesc& v : e.Vars)
                if (!Variable(e, v, w, error)) return false;
        }
        for (const TElementDesc& c : e.Children) {
            // The child's length is not known yet, so its place is held by a zero and patched
            // afterwards. The four bytes of the length itself are left out: a record begun at 100
            // and finished at 124 gets 20.
            const size_t at = w.Size();
            w.Int32(0);
            if (!Record(c, false, w, error)) return false;
            w.PatchInt32(at, static_cast<int32_t>(w.Size() - at - 4));
        }
        return true;
    }

    bool Variable(const TElementDesc& e, const TVarDesc& v, TZPWriter& w, std::string& error) {
        w.String(v.Name);
        w.Byte(static_cast<uint8_t>(v.Type));
        int64_t n = 0;
        double d = 0;
        switch (v.Type) {
            case 'I':
                // A narrower range than for properties: 0xFFFFFFFF is refused here, as the field
                // is signed.
                if (!ParseInteger(v.Value, n) || n < INT32_MIN || n > INT32_MAX)
                    return Bad(e, v.Name, v.Value, error);
                w.Int32(static_cast<int32_t>(n));
                return true;
            case 'E':
                if (!ParseFloat(v.Value, d)) return Bad(e, v.Name, v.Value, error);
                w.Double(d);
                return true;
            case 'S':
                w.String(v.Value);
                return true;
            case 'O':
                // An element reference is stored as a key. "@Id" looks it up among the assigned
                // keys, while a plain number is written without checking that an element has it.
                if (v.Value.starts_with("@")) {
                    const auto it = byId_.find(v.Value.substr(1));
                    if (it == byId_.end()) return Bad(e, v.Name, v.Value, error);
                    n = it->second;
                } else if (!ParseInteger(v.Value, n) || n < INT32_MIN || n > INT32_MAX) {
                    return Bad(e, v.Name, v.Value, error);
                }
                w.Int32(static_cast<int32_t>(n));
                return true;
            case 'W':
                if (!ParseInteger(v.Value, n) || n < 0 || n > 0xFFFF) return Bad(e, v.Name, v.Value, error);
                // This type takes two 32-bit fields, a zero and then the number; TreeRecord writes
                // the same pair.
                w.Int32(0);
                w.Int32(static_cast<int32_t>(n));
                return true;
            default:
                // Any other type has no value.
                return true;
        }
    }

    // Returns false so that a caller can set the message and fail in one statement.
    static bool Bad(const TElementDesc& e, const std::string& name, const std::string& value,
                    std::string& error) {
        error = e.ClassName + "." + name + ": \"" + value + "\" does not suit it";
        return false;
    }

    // Filled by CollectKeys and AssignKeys together; once both are done it has an entry for each
    // element of the tree, which Record's at() relies on.
    std::map<const TElementDesc*, int32_t> keys_;
    std::map<std::string, int32_t> byId_;
    int32_t highest_ = 0;
    TDefaults defaults_;
};

// Writes the same record layout as TSceneEncoder::Record, but from live elements: keys and values
// are taken as the elements hold them, so there is nothing to parse and no failure to report. A
// change of layout has to be made in both.
void TreeRecord(TZPElement& e, TZPWriter& w) {
    const TZPClass& cls = e.Class();
    // HasFileVars keeps the list for an element that has no variables now; it is then written with
    // a count of 0.
    const bool withVars = e.HasFileVars() || e.Vars().Count() > 0;
    w.String(withVars ? std::string(1, '\0') + std::string(cls.Name) : std::string(cls.Name));
    w.Int32(cls.PropCount());
    for (int i = 0; i < cls.PropCount(); ++i)
        WriteValue(w, cls.Props[static_cast<size_t>(i)].Kind, e.GetProp(i));
    if (withVars) {
        w.Int32(e.Vars().Count());
        for (const TVar& v : e.Vars().Items()) {
            w.String(v.Name);
            const TValue& value = v.Value;
            // The type letter comes from the value. The order matters, because the last branch
            // writes anything not recognised before it as an integer.
            if (value.IsFloatKind()) {
                w.Byte('E');
                w.Double(value.RawFloat());
            } else if (value.IsString()) {
                w.Byte('S');
                w.String(value.RawString());
            } else if (value.IsElementRef()) {
                const TZPElement* target = e.Document()->ElementOf(value);
                w.Byte('O');
                // A reference whose element is not found is written as key 0.
                w.Int32(target ? target->Key() : 0);
            } else if (value.Kind() == TVarKind::Word) {
                w.Byte('W');
                w.Int32(0);
                w.Int32(static_cast<int32_t>(value.RawInt()));
            } else if (value.IsEmpty()) {
                // The type byte stands alone with no value after it, as in Variable's default
                // case.
                w.Byte('?');
            } else {
                w.Byte('I');
                w.Int32(static_cast<int32_t>(value.RawInt()));
            }
        }
    }
    for (int i = 0; i < e.ChildCount(); ++i) {
        const size_t at = w.Size();
        w.Int32(0);
        TreeRecord(*e.Child(i), w);
        w.PatchInt32(at, static_cast<int32_t>(w.Size() - at - 4));
    }
}

}  // namespace

// Checks the nesting, parses the XML, then walks the children of <scene>, leaving the element tree
// to ParseElement. Class and property names are not checked against the class table here;
// EncodeScene does that. Files named by a store are listed but not read.
bool ParseSceneDescription(const std::string& xml, const std::string& baseFolder, TSceneDesc& out,
                           std::string& error) {
    // Scripts keep their line breaks: a "//" comment ends at one.
    TiXmlBase::SetCondenseWhiteSpace(false);
    // TinyXML reads nested elements by recursion, so nesting is checked before it reads: <scene>, then the
    // elements, then a property given as a child element. It may step past the text's end over a broken
    // UTF-8 sequence, hence the padding.
    const int xmlDepthLimit = kMaxTreeDepth + 2;
    const std::string padded = xml + std::string(QN50::kXmlParsePadding, '\0');
    if (QN50::TinyXmlNestingDepth(padded.c_str(), TIXML_DEFAULT_ENCODING, xmlDepthLimit) > xmlDepthLimit) {
        error = "XML nests deeper than " + std::to_string(xmlDepthLimit) + " levels: " + TooDeep();
        return false;
    }
    TiXmlDocument doc;
    doc.Parse(padded.c_str());
    if (doc.Error()) {
        error = std::string("XML: ") + doc.ErrorDesc() + " at line " + std::to_string(doc.ErrorRow());
        return false;
    }
    const TiXmlElement* scene = doc.RootElement();
    if (!scene || std::string(scene->Value()) != "scene") {
        error = "the root element must be <scene>";
        return false;
    }
    const char* codepage = scene->Attribute("codepage");
    // Without the attribute, text is converted to CP1251. An empty attribute or "UTF-8" keeps it
    // as it is.
    TCodePage cp(codepage ? codepage : "CP1251");
    if (!cp.Valid()) {
        error = std::string("unknown code page ") + codepage;
        return false;
    }
    // Errors up to this point leave the caller's description untouched; later ones may leave it
    // partly filled.
    out = TSceneDesc{};
    bool haveRoot = false;
    for (const TiXmlElement* c = scene->FirstChildElement(); c; c = c->NextSiblingElement()) {
        const std::string tag = c->Value();
        if (tag == "store") {
            out.HasStore = true;
            for (const TiXmlElement* s = c->FirstChildElement(); s; s = s->NextSiblingElement()) {
                const std::string kind = s->Value();
                if (kind == "entry" && s->Attribute("name") && s->Attribute("file")) {
                    // Joining paths this way puts a relative file below baseFolder, while an
                    // absolute one replaces it.
                    out.Store.push_back(
                        {s->Attribute("name"), (fs::path(baseFolder) / s->Attribute("file")).string()});
                } else if (kind == "folder" && s->Attribute("path")) {
                    const fs::path folder = fs::path(baseFolder) / s->Attribute("path");
                    std::error_code ec;
                    std::vector<TStoreEntryDesc> files;
                    // A folder that cannot be opened sets ec and the loop does not run; a failure
                    // midway ends it. Both are reported after the loop.
                    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
                         it.increment(ec))
                        if (it->is_regular_file())
                            files.push_back(
                                {fs::relative(it->path(), folder).generic_string(), it->path().string()});
                    if (ec) {
                        error = "store folder " + folder.string() + " cannot be read";
                        return false;
                    }
                    // Directory order is not fixed, so sorting makes the store repeatable. Just
                    // this folder's files are sorted: entries and folders keep the order of the
                    // description.
                    std::sort(files.begin(), files.end(),
                              [](const auto& a, const auto& b) { return a.Name < b.Name; });
                    out.Store.insert(out.Store.end(), files.begin(), files.end());
                } else {
                    error = "a store holds <entry name file> and <folder path>";
                    return false;
                }
            }
        } else if (tag == "TZPDB" && !haveRoot) {
            // A second <TZPDB> fails the condition above and ends in the error branch. Several
            // <store> elements are accepted, and their entries are joined.
            haveRoot = true;
            if (!ParseElement(c, cp, 0, out.Root, error)) return false;
        } else {
            error = "<scene> holds one <TZPDB> and a <store>, not <" + tag + ">";
            return false;
        }
    }
    if (!haveRoot) {
        error = "no <TZPDB> in the description";
        return false;
    }
    return true;
}

bool EncodeScene(const TSceneDesc& scene, std::string& out, std::string& error) {
    TSceneEncoder encoder;
    return encoder.Encode(scene, out, error);
}

// The contents come first, then the directory, and the last four bytes give the directory's
// offset, so a reader starts from the end. Entries of 3 and 5 bytes lie at 0 and 3, the directory
// begins at 8, and the final number is 8.
std::string EncodeStore(const std::vector<std::pair<std::string, std::string>>& entries) {
    TZPWriter w;
    struct TEntry {
        std::string name;
        int32_t offset, size;
    };
    std::vector<TEntry> dir;
    for (const auto& [name, bytes] : entries) {
        std::string stored = UpperCaseName(name);
        // Descriptions and folder listings use "/", while the stored names separate folders with a
        // backslash.
        std::replace(stored.begin(), stored.end(), '/', '\\');
        // The offset is the size so far, so it has to be taken before the bytes are appended.
        dir.push_back({stored, static_cast<int32_t>(w.Size()), static_cast<int32_t>(bytes.size())});
        w.Bytes(bytes);
    }
    const auto directory = static_cast<int32_t>(w.Size());
    w.Int32(static_cast<int32_t>(dir.size()));
    for (const TEntry& e : dir) {
        w.String(e.name);
        w.Int32(e.offset);
        w.Int32(e.size);
    }
    w.Int32(directory);
    return w.Take();
}

// All files are read into memory before encoding starts, so one that cannot be read leaves out as
// it was.
bool EncodeStoreFiles(const std::vector<TStoreEntryDesc>& entries, std::string& out, std::string& error) {
    std::vector<std::pair<std::string, std::string>> blobs;
    for (const TStoreEntryDesc& e : entries) {
        std::string bytes;
        if (!ReadWholeFile(e.File, size_t{1} << 30, bytes)) {
            error = "store entry " + e.Name + ": " + e.File + " cannot be read";
            return false;
        }
        blobs.emplace_back(e.Name, std::move(bytes));
    }
    out = EncodeStore(blobs);
    return true;
}

std::string EncodeTree(TZPElement& root) {
    TZPWriter w;
    TreeRecord(root, w);
    return w.Take();
}

}  // namespace zp::tools
