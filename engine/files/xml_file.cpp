// SPDX-License-Identifier: MIT
#include "engine/files/xml_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/files/file.h"
#include "engine/files/xml_guard.h"
#include "engine/files/zxml.h"

namespace QN50 {

namespace {

// Loads, checks, parses and prints TinyXML documents through the engine's file objects. A load by
// path opens the file and goes on to the overload for open files; there ReadXmlDocument reads the
// text and checks it against the limits, XmlParseDocument normalises its line ends, and
// XmlParseText checks the result once more and parses it. Saving goes the other way, through a
// stream in memory into a TFile.
void SetDocumentError(TiXmlDocument& document, int error) {
    document.SetError(error, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
}

// CR LF and a lone CR become LF; the text is taken up to its first zero byte.
std::string NormaliseLineEnds(const char* text, size_t length) {
    std::string result;
    result.reserve(length);
    const char* end = text + std::strlen(text);
    for (const char* p = text; p < end;) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (!cr) cr = end;
        result.append(p, cr);
        if (cr == end) break;
        result += '\n';
        // CR LF is stepped over as a pair, a lone CR by itself: "a\r\nb\rc" becomes "a\nb\nc". For
        // a CR at the very end, cr[1] is the closing zero byte.
        p = cr[1] == '\n' ? cr + 2 : cr + 1;
    }
    return result;
}

}  // namespace

bool XmlLoadFile(TiXmlDocument& document, const TString& path, TiXmlEncoding encoding) {
    // Set before the file is opened, because the overload below takes the name for its log
    // messages from the document.
    document.SetValue(path.CStr());
    TFile* file = FileOpen(path, kFileRead);
    if (!file) {
        // TinyXML keeps the first error of a document and ignores later ones, so an old error
        // would hide this one. The old contents stay here, unlike in the overload below.
        document.ClearError();
        SetDocumentError(document, TiXmlBase::TIXML_ERROR_OPENING_FILE);
        return false;
    }
    bool result = XmlLoadFile(document, file, encoding);
    FileClose(file);
    return result;
}

bool XmlLoadFile(TiXmlDocument& document, TFile* file, TiXmlEncoding encoding) {
    // A fresh document drops the contents, the error and the parse position; the name and tab size stay.
    const std::string name = document.ValueStr();
    const int tabSize = document.TabSize();
    document = TiXmlDocument(name);
    document.SetTabSize(tabSize);

    if (!file) {
        SetDocumentError(document, TiXmlBase::TIXML_ERROR_OPENING_FILE);
        return false;
    }
    TXmlText text;
    switch (ReadXmlDocument(*file, name.c_str(), text)) {
        case EXmlText::kOk:
            break;
        case EXmlText::kEmpty:
            SetDocumentError(document, TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
            return false;
        case EXmlText::kHeaderCut:
            // The document is left empty with no error set, so a caller sees this failure only in
            // the result, not in Error().
            return false;
        case EXmlText::kUnreadable:
            SetDocumentError(document, TiXmlBase::TIXML_ERROR_OPENING_FILE);
            return false;
        case EXmlText::kTooLarge:
        case EXmlText::kTooDeep:
            SetDocumentError(document, TiXmlBase::TIXML_ERROR);
            return false;
    }
    return XmlParseDocument(document, text, encoding);
}

EXmlText ReadXmlDocument(TFile& file, const TString& name, TXmlText& out) {
    const EXmlText result = ReadXmlText(file, out);
    // ReadXmlText stopped at the size limit, so XmlCheckDocument never sees this text and the
    // refusal is logged here.
    if (result == EXmlText::kTooLarge) LogXmlRefused(name, EXmlLimit::kTooLarge);
    if (result != EXmlText::kOk) return result;
    switch (XmlCheckDocument(name, std::string_view(out.bytes.get(), out.length))) {
        case EXmlLimit::kWithin:
            return EXmlText::kOk;
        case EXmlLimit::kTooLarge:
            // The text is dropped, so a refused document leaves the caller nothing to parse by
            // mistake.
            out = TXmlText();
            return EXmlText::kTooLarge;
        case EXmlLimit::kTooDeep:
            out = TXmlText();
            return EXmlText::kTooDeep;
    }
    return EXmlText::kOk;
}

bool XmlParseDocument(TiXmlDocument& document, const TXmlText& text, TiXmlEncoding encoding) {
    // Ends in TinyXML's error for an empty document and a false result.
    if (!text.bytes) return XmlParseText(document, "", 0, encoding);
    const std::string normalised = NormaliseLineEnds(text.bytes.get(), text.length);
    return XmlParseText(document, normalised.data(), normalised.size(), encoding);
}

bool XmlParseText(TiXmlDocument& document, const char* text, size_t length, TiXmlEncoding encoding) {
    // The text ends at whichever comes first: "ab\0cd" with length 5 gives 2. A null text counts
    // as empty.
    const size_t size = text ? strnlen(text, length) : 0;
    const TString name = document.Value()[0] ? document.Value() : "(text in memory)";
    if (size > kXmlMaxBytes) {
        LogXmlRefused(name, EXmlLimit::kTooLarge);
        SetDocumentError(document, TiXmlBase::TIXML_ERROR);
        return false;
    }
    std::string padded(text ? text : "", size);
    padded.append(kXmlParsePadding, '\0');
    // Measured on the same padded copy that is parsed, and before parsing, because TinyXML calls
    // itself for each nested level and a very deep text could use up the stack. A depth equal to
    // the limit still passes.
    if (TinyXmlNestingDepth(padded.c_str(), encoding) > kXmlMaxDepth) {
        LogXmlRefused(name, EXmlLimit::kTooDeep);
        SetDocumentError(document, TiXmlBase::TIXML_ERROR);
        return false;
    }
    document.Parse(padded.c_str(), nullptr, encoding);
    return !document.Error();
}

bool XmlSaveFile(const TiXmlDocument& document, TFile* file) {
    if (FileError(file)) return false;
    // TinyXML prints to a C stream; a stream in memory keeps its output byte for byte.
    char* bytes = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&bytes, &length);
    if (!out) return false;
    bool printed = document.SaveFile(out);
    // fclose stands first so that the stream is closed even when printing failed. It also has to
    // come before the write: bytes and length are final only once the stream is flushed or closed.
    printed = std::fclose(out) == 0 && printed;
    bool written = printed && FileWrite(file, bytes, length) == length;
    // The buffer made by open_memstream belongs to the caller, so it is freed whether or not the
    // write worked.
    std::free(bytes);
    return written && !FileError(file);
}

TString XmlSaveToString(const TiXmlDocument& document) {
    TFile file;
    // An empty string stands for failure, whether the buffer did not open or the document was not
    // written whole.
    if (!file.Open("buffer:", kFileWrite) || !XmlSaveFile(document, &file)) return TString();
    return file.ReadAllText();
}

}  // namespace QN50
