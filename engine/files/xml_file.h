// SPDX-License-Identifier: MIT
#pragma once

#include <tinyxml.h>

#include "engine/base/string.h"
#include "engine/files/zxml.h"

namespace QN50 {

class TFile;

// TinyXML documents read and written through the engine's files, so that XML can come from the asset
// folder, pack archives, memory files and the compressed "ZXML" container (engine/files/zxml.h) alike.
// Failures are reported through the document's error state and a false result. Every document keeps to the
// limits of engine/files/xml_guard.h: one beyond them is refused before it is parsed (TIXML_ERROR), and only
// that is logged, with the document's name (its value: the path of a loaded file).

// Loads a virtual path; the document's value becomes the path. A file that does not open sets
// TIXML_ERROR_OPENING_FILE ("Failed to open file").
bool XmlLoadFile(TiXmlDocument& document, const TString& path,
                 TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// Loads an open file from its start, replacing the document's contents. Line ends are normalised first (CR
// LF and a lone CR become LF). Errors: a null file or a short read TIXML_ERROR_OPENING_FILE; an empty file
// TIXML_ERROR_DOCUMENT_EMPTY; a compressed header cut short gives false without an error code; a document
// beyond the limits TIXML_ERROR; otherwise the parser's own errors.
bool XmlLoadFile(TiXmlDocument& document, TFile* file, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// The two halves of XmlLoadFile, for readers that want the text first. ReadXmlDocument reads an open file
// whole (ReadXmlText) and checks it against the limits (XmlCheckDocument): kTooLarge or kTooDeep, logged
// with the name, for a document beyond them. XmlParseDocument parses what it read, line ends normalised; a
// text that was not read parses as an empty document.
EXmlText ReadXmlDocument(TFile& file, const TString& name, TXmlText& out);
bool XmlParseDocument(TiXmlDocument& document, const TXmlText& text,
                      TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// Writes the document as TinyXML prints it (each top-level node followed by a line feed), after the UTF-8
// byte-order mark when the loaded text had one. True when every byte was written.
bool XmlSaveFile(const TiXmlDocument& document, TFile* file);
// The printed document, as XmlSaveFile writes it.
TString XmlSaveToString(const TiXmlDocument& document);
// Parses text held in memory, up to its first zero byte or length bytes. TinyXML steps over a whole UTF-8
// sequence at a time, so a text that ends inside one would lead it past the terminator: the text is parsed
// from a copy followed by zero bytes enough for any sequence. A text larger than kXmlMaxBytes, or one that
// TinyXML would read nested deeper than kXmlMaxDepth, is refused (TIXML_ERROR, logged). True when the
// document parsed without error.
bool XmlParseText(TiXmlDocument& document, const char* text, size_t length,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

}  // namespace QN50
