// SPDX-License-Identifier: MIT
// The files of frame animations: the XML description and the older binary ".anm" chunk file.
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/files/xml_file.h"
#include "engine/render/animated_texture.h"

namespace QN50 {

namespace {

// Reads a frame animation's description into TAnimatedTexture. ReadAnimationFile() finds the file
// and hands it to LoadXml() or LoadAnm(), which fill the sheet data, the frames and either
// timelines or a script; afterwards it sets the folder and lets image and mask names given by the
// caller win. TAnmReader keeps the binary path within the file's bytes and remembers a bad length
// until the loader asks. Both loaders write members as they go, so a failed read can leave some
// already changed. This constant, about 24.8 days in milliseconds, is the length of a timeline
// that gives none.
constexpr int32_t kEndlessMs = 2147483647;
// No animation file comes near this; a larger one is refused before it is read into memory.
constexpr int64_t kMaxAnmBytes = 64 * 1024 * 1024;

TString Attribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? TString(value) : TString();
}

bool HasAttribute(const TiXmlElement& element, const char* name) {
    return element.Attribute(name) != nullptr;
}

int32_t IntAttribute(const TiXmlElement& element, const char* name) {
    return Attribute(element, name).ToInt();
}

int32_t CountChildren(const TiXmlElement& parent, const char* name) {
    int32_t count = 0;
    for (const TiXmlElement* e = parent.FirstChildElement(name); e; e = e->NextSiblingElement(name)) ++count;
    return count;
}

// Up to six numbers, each read with the C library's conversion from the first blank after the start of
// the one before; values not given stay as they are.
void ReadTransform(const char* text, float values[6]) {
    const char* at = text;
    for (int i = 0; i < 6; ++i) {
        values[i] = std::strtof(at, nullptr);
        // At the end of the text, at + 1 would point past the terminator, so the search must not
        // run. An empty text therefore sets the first value to 0 and leaves the other five.
        if (*at == '\0') return;
        const char* next = std::strchr(at + 1, ' ');
        if (!next) return;
        at = next;
    }
}

// The folder part of a name, up to and including its last "/" or "\".
TString PathFolder(const TString& name) {
    int32_t slash = -1;
    for (int32_t i = 0; i < name.Length(); ++i) {
        const uint32_t c = name.CharAt(i);
        if (c == '/' || c == '\\') slash = i;
    }
    // Without a separator slash is -1 and the result is empty; "a/b" has it at 1 and gives "a/".
    return name.Substr(0, slash + 1);
}

// The binary file in memory. Numbers past the end read as 0, as a short file gives them; a count that
// asks for more bytes than are left marks the file malformed.
class TAnmReader {
public:
    explicit TAnmReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // Bytes not yet read; the length and count checks below compare against this.
    size_t Left() const { return m_at < m_bytes.size() ? m_bytes.size() - m_at : 0; }
    bool Malformed() const { return m_malformed; }

    // Consumes four bytes whether or not they match, so a failed test cannot be retried with
    // another tag.
    bool Tag(const char* tag) {
        char read[4] = {};
        Bytes(read, 4);
        return std::memcmp(read, tag, 4) == 0;
    }
    int32_t Int() {
        uint8_t b[4] = {};
        Bytes(b, 4);
        // Least significant byte first, whatever the machine's own order: bytes 1, 2, 0, 0 give 1
        // + 512 = 513. Shifting unsigned values keeps a high top byte from overflowing a signed
        // integer.
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    float Float() {
        const auto bits = static_cast<uint32_t>(Int());
        float value;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    TString String() {
        const int32_t length = Int();
        // A zero or negative length is an empty text and does not mark the file malformed.
        if (length < 1) return TString();
        if (static_cast<size_t>(length) > Left()) {
            m_malformed = true;
            // Jumping to the end makes later numbers read as 0 and later tags fail, so the loader
            // soon reaches a check of Malformed().
            m_at = m_bytes.size();
            return TString();
        }
        TString text(reinterpret_cast<const char*>(m_bytes.data() + m_at), length);
        m_at += static_cast<size_t>(length);
        return text;
    }
    // A count of records of at least `recordBytes` each; more than the bytes left allow marks the file
    // malformed and gives 0.
    int32_t Count(int32_t count, size_t recordBytes) {
        if (count < 1) return 0;
        // Dividing the bytes left avoids the overflow that multiplying the count could cause. With
        // 100 bytes left and records of 60, one record fits and a count of 2 is refused. This
        // bounds the loops before they start.
        if (static_cast<size_t>(count) > Left() / recordBytes) {
            m_malformed = true;
            return 0;
        }
        return count;
    }

private:
    void Bytes(void* out, size_t count) {
        // Copies what is left when the file is short. Callers zero their buffer first, so the
        // missing bytes count as 0.
        const size_t n = std::min(count, Left());
        if (n) std::memcpy(out, m_bytes.data() + m_at, n);
        m_at += n;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
    bool m_malformed = false;
};

}  // namespace

// Takes the caller's earlier image and mask names, which replace those from the file when not
// empty. Returns false when no file is found, its kind is not accepted or its loader fails.
bool TAnimatedTexture::ReadAnimationFile(const TString& imageBefore, const TString& maskBefore) {
    TString base = m_assetName, options;
    const int32_t question = base.FindChar('?');
    // Everything from the question mark on is set aside, since it is no part of the file name, and
    // goes back on the image name after loading.
    if (question >= 0) {
        options = base.Substr(question);
        base = base.Substr(0, question);
    }
    const bool oldFiles = GetConfigBool("animreadoldscript");
    TString path = base;
    // The name is tried as given, then with ".xml", and with ".anm" only when the setting allows
    // old files. For "fx/burn" that means "fx/burn", "fx/burn.xml", "fx/burn.anm".
    if (!FileExists(path)) {
        path = base + ".xml";
        if (!FileExists(path) && oldFiles) path = base + ".anm";
        if (!FileExists(path)) return false;
    }
    bool read = false;
    if (path.Find(".xml", kSearchIgnoreCase) >= 0) {
        read = LoadXml(path);
    } else if (oldFiles && path.Find(".anm", kSearchIgnoreCase) >= 0) {
        read = LoadAnm(path);
    } else {
        return false;
    }
    if (read) {
        m_folder = PathFolder(base);
        if (imageBefore.NotEmpty()) m_imageName = imageBefore;
        if (maskBefore.NotEmpty()) m_maskName = maskBefore;
        // Added last so that it also lands on a name passed in by the caller: "burn.png" with
        // options "?a" becomes "burn.png?a". The mask name does not get them.
        m_imageName += options;
    }
    return read;
}

bool TAnimatedTexture::LoadXml(const TString& path) {
    TiXmlDocument document;
    XmlLoadFile(document, path);
    // Old timelines go before any check, whereas old frames stay until the img and framelist nodes
    // have been accepted.
    m_timelines.clear();

    const TiXmlElement* sequence = document.FirstChildElement();
    if (!sequence) {
        Log(FormatString("Animation %s does not contain a sequence node", m_assetName));
        return false;
    }
    m_sequenceName = Attribute(*sequence, "name");
    m_source = Attribute(*sequence, "source");

    const TiXmlElement* image = sequence->FirstChildElement("img");
    if (!image) {
        Log(FormatString("Animation %s does not contain an img node", m_assetName));
        return false;
    }
    // "regy" is read only together with "regx"; without "regx" both sheet values keep what they
    // held.
    if (HasAttribute(*image, "regx")) {
        m_sheetRegX = IntAttribute(*image, "regx");
        m_sheetRegY = IntAttribute(*image, "regy");
    }
    // TinyXML leaves the target unchanged when the attribute is missing, so the sheet size then
    // keeps its earlier value.
    image->QueryIntAttribute("w", &m_sheetWidth);
    image->QueryIntAttribute("h", &m_sheetHeight);
    m_imageName = Attribute(*image, "name");
    m_maskName = Attribute(*image, "mask");

    const TiXmlElement* frameList = sequence->FirstChildElement("framelist");
    if (!frameList) {
        Log(FormatString("Animation %s does not contain a framelist node", m_assetName));
        return false;
    }
    if (CountChildren(*frameList, "frame") == 0) {
        Log(FormatString("Animation %s does not contain any frames!", m_assetName));
        return false;
    }

    // Carry-over below looks at the last stored frame, so the list must be empty here or the first
    // frame would inherit from an older load.
    ClearFrames();
    for (const TiXmlElement* e = frameList->FirstChildElement("frame"); e;
         e = e->NextSiblingElement("frame")) {
        TAnimationFrame frame;
        frame.x = IntAttribute(*e, "x");
        frame.y = IntAttribute(*e, "y");
        frame.w = IntAttribute(*e, "w");
        frame.h = IntAttribute(*e, "h");
        frame.name = Attribute(*e, "name");
        const TString alpha = Attribute(*e, "alpha");
        // Unlike the registration point and transform, alpha is not inherited: a frame without it
        // is fully opaque.
        frame.alpha = alpha.NotEmpty() ? alpha.ToFloat() : 1.0f;
        // Registration points and transforms carry over from the frame before when a frame has none.
        const TAnimationFrame* previous = m_frames.empty() ? nullptr : &m_frames.back();
        // If frame 1 has regx 8 and frame 2 has none, frame 2 gets 8, and frame 3 can take it from
        // frame 2 in turn.
        if (HasAttribute(*e, "regx")) {
            frame.regX = IntAttribute(*e, "regx");
            frame.regY = IntAttribute(*e, "regy");
        } else if (previous) {
            frame.regX = previous->regX;
            frame.regY = previous->regY;
        }
        if (const char* xform = e->Attribute("xform")) {
            // A transform with fewer than six numbers keeps the new frame's defaults for the rest,
            // not the previous frame's values.
            ReadTransform(xform, frame.transform);
        } else if (previous) {
            std::copy(std::begin(previous->transform), std::end(previous->transform), frame.transform);
        }
        for (const TiXmlElement* a = e->FirstChildElement("anchor"); a; a = a->NextSiblingElement("anchor")) {
            frame.anchors.push_back({Attribute(*a, "name"), IntAttribute(*a, "x"), IntAttribute(*a, "y")});
        }
        AddFrame(std::move(frame));
    }

    bool anyTimeline = false;
    for (const TiXmlElement* t = sequence->FirstChildElement("timeline"); t;
         t = t->NextSiblingElement("timeline")) {
        std::shared_ptr<TKeyFramedAnimation> timeline = ReadTimeline(*t);
        // Timelines are keyed by name, so a later one of the same name replaces the earlier. This
        // includes unnamed ones, which are all called "main".
        m_timelines[timeline->GetName()] = timeline;
        anyTimeline = true;
    }
    if (!anyTimeline) CreateDefaultTimeline();

    if (GetConfigBool("animreadoldscript")) {
        if (const TiXmlElement* script = sequence->FirstChildElement("script")) {
            m_scriptText = Attribute(*script, "luascript");
            // The attribute has priority; the node's text is used only when that is empty.
            // GetText() can return null, hence the test before assigning.
            if (m_scriptText.IsEmpty() && script->GetText()) m_scriptText = script->GetText();
        }
    }
    return true;
}

// Builds one timeline; the result is never null, and a missing total time is logged and replaced
// rather than refused.
std::shared_ptr<TKeyFramedAnimation> TAnimatedTexture::ReadTimeline(const TiXmlElement& element) {
    TString name = Attribute(element, "name");
    if (name.IsEmpty()) name = "main";
    const int32_t frameTime = IntAttribute(element, "frametime");
    int32_t total = IntAttribute(element, "totaltime");
    if (total == 0) {
        const TiXmlDocument* document = element.GetDocument();
        Log(FormatString("ANIM [%s:%s] missing totaltime field", document ? document->Value() : "", name));
        total = kEndlessMs;
    }
    auto timeline = std::make_shared<TKeyFramedAnimation>(name, total, frameTime);
    for (const TiXmlElement* k = element.FirstChildElement("keyframe"); k;
         k = k->NextSiblingElement("keyframe")) {
        T2dKeyFrame keyFrame;
        // Files count frames from 1.
        keyFrame.frame = IntAttribute(*k, "frame") - 1;
        keyFrame.name = Attribute(*k, "name");
        static constexpr std::pair<const char*, int32_t> kCommands[] = {
            {"jumpto", kKeyFrameJump}, {"switchtotimeline", kKeyFrameSwitch}, {"lua", kKeyFrameLua}};
        for (const auto& [attribute, command] : kCommands) {
            const TString argument = Attribute(*k, attribute);
            if (argument.NotEmpty()) {
                keyFrame.command = command;
                keyFrame.argument = argument;
                break;
            }
        }
        keyFrame.duration = frameTime;
        const TString time = Attribute(*k, "time");
        // Without a "time" the key frame lasts the timeline's frame time; "pause" is stored as -1,
        // and any other text is read as a number.
        if (time.NotEmpty()) keyFrame.duration = time == "pause" ? -1 : time.ToInt();
        timeline->GetKeyFrames().PushBack(keyFrame);
    }
    // Runs after the last key frame is in the list, since a jump's target may stand later in the
    // file.
    timeline->ResolveJumpTargets();
    return timeline;
}

// Reads the sections in fixed order: ANIM, IMGN, FRMS, then an optional SCRP. The fields carry no
// names, so each read must stay in its place, even where the value is not used.
bool TAnimatedTexture::LoadAnm(const TString& path) {
    std::vector<uint8_t> bytes;
    {
        TFile file;
        if (!file.Open(path, kFileRead)) return false;
        // The length is checked before the buffer is sized from it, and a read that delivers fewer
        // bytes fails the load.
        const int64_t length = file.Length();
        if (length < 0 || length > kMaxAnmBytes) {
            Log(FormatString("Animation %s: %s is too large", m_assetName, path));
            return false;
        }
        bytes.resize(static_cast<size_t>(length));
        if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
    }
    TAnmReader in(std::move(bytes));
    m_timelines.clear();
    // A wrong tag fails quietly; a count or text reaching past the end is worth a line.
    const auto malformed = [&] {
        Log(FormatString("Animation %s: %s holds a count or a text longer than the file", m_assetName, path));
        ClearFrames();
        return false;
    };
    // A mismatch after an overlong text is reported here, because that text moved the reader to
    // the end and made this tag fail.
    const auto expect = [&](const char* tag) { return in.Tag(tag) || (in.Malformed() && malformed()); };

    if (!expect("ANIM")) return false;
    in.Int();
    const int32_t version = in.Int();
    m_sequenceName = in.String();
    m_source = in.String();

    if (!expect("IMGN")) return false;
    m_sheetRegX = in.Int();
    m_sheetRegY = in.Int();
    m_sheetWidth = in.Int();
    m_sheetHeight = in.Int();
    if (version == 1) {
        // Version 1 has four extra numbers here; they are read only to reach the image name.
        for (int i = 0; i < 4; ++i) in.Float();
    }
    m_imageName = in.String();
    m_maskName = in.String();

    if (!expect("FRMS")) return false;
    ClearFrames();
    // Each frame takes at least its numbers, its name length and its anchor count.
    const size_t frameBytes = 6 * 4 + (version > 1 ? 4 : 0) + 6 * 4 + 4 + 4;
    const int32_t frameCount = in.Count(in.Int(), frameBytes);
    // Stops at the first malformed frame. That frame may still be added half read, but the check
    // after the loop clears the whole list.
    for (int32_t i = 0; i < frameCount && !in.Malformed(); ++i) {
        TAnimationFrame frame;
        frame.regX = in.Int();
        frame.regY = in.Int();
        frame.x = in.Int();
        frame.y = in.Int();
        frame.w = in.Int();
        frame.h = in.Int();
        frame.alpha = version > 1 ? in.Float() : 1.0f;
        for (float& value : frame.transform) value = in.Float();
        frame.name = in.String();
        // x, y and the name's length.
        const int32_t anchorCount = in.Count(in.Int(), 3 * 4);
        for (int32_t a = 0; a < anchorCount && !in.Malformed(); ++a) {
            TFrameAnchor anchor;
            anchor.x = in.Int();
            anchor.y = in.Int();
            anchor.name = in.String();
            frame.anchors.push_back(std::move(anchor));
        }
        AddFrame(std::move(frame));
    }
    if (in.Malformed()) return malformed();

    // The script is the last section, so a missing tag costs nothing. Only a file without one gets
    // the default timeline; with a script the timelines stay empty here.
    if (in.Tag("SCRP")) {
        m_scriptText = in.String();
        if (in.Malformed()) return malformed();
    } else {
        CreateDefaultTimeline();
    }
    return true;
}

}  // namespace QN50
