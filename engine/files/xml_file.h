// SPDX-License-Identifier: MIT
#pragma once

#include <tinyxml.h>

#include "engine/base/string.h"

namespace QN50 {

class TFile;

// TinyXML documents read and written through the engine's files, so that XML can come from the asset
// folder, pack archives, memory files and the compressed "ZXML" container (engine/files/zxml.h) alike.
// Failures are reported through the document's error state and a false result; nothing is logged.

// Loads a virtual path; the document's value becomes the path. A file that does not open sets
// TIXML_ERROR_OPENING_FILE ("Failed to open file").
bool XmlLoadFile(TiXmlDocument& document, const TString& path,
                 TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// Loads an open file from its start, replacing the document's contents. Line ends are normalised first (CR
// LF and a lone CR become LF). Errors: a null file or a short read TIXML_ERROR_OPENING_FILE; an empty file
// TIXML_ERROR_DOCUMENT_EMPTY; a compressed header cut short gives false without an error code; otherwise
// the parser's own errors.
bool XmlLoadFile(TiXmlDocument& document, TFile* file, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// Writes the document as TinyXML prints it (each top-level node followed by a line feed), after the UTF-8
// byte-order mark when the loaded text had one. True when every byte was written.
bool XmlSaveFile(const TiXmlDocument& document, TFile* file);
// The printed document, as XmlSaveFile writes it.
TString XmlSaveToString(const TiXmlDocument& document);
// Parses text held in memory, up to its first zero byte or length bytes. TinyXML steps over a whole UTF-8
// sequence at a time, so a text that ends inside one would lead it past the terminator: the text is parsed
// from a copy followed by zero bytes enough for any sequence. True when the document parsed without error.
bool XmlParseText(TiXmlDocument& document, const char* text, size_t length,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

}  // namespace QN50
