// SPDX-License-Identifier: MIT
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <functional>
#include <string_view>

#include "engine/base/string.h"

namespace QN50 {

// Every XML document the engine reads keeps to these limits, and one beyond them is refused before anything
// is built from it, with a log line naming it. XML readers build their trees by recursion (TinyXML's parser
// and destructor, the engine's own walks over nested elements), so nesting is what exhausts a stack, also
// the small stack of a script fiber; the size bounds the memory a tree takes. The deepest documents the
// engine reads (COLLADA skeletons) nest a few dozen levels, the largest (COLLADA meshes) some tens of MB.
constexpr int kXmlMaxDepth = 256;
constexpr size_t kXmlMaxBytes = size_t{64} << 20;

// TinyXML steps over a whole UTF-8 sequence at a time, so a text that ends inside one leads it past the
// terminator: texts are given to it followed by this many zero bytes.
constexpr size_t kXmlParsePadding = 8;

// How deep elements nest in the text as an XML reader tokenises it: comments, CDATA sections, processing
// instructions, declarations and quoted attribute values are passed over, an empty element counts as a
// level, an end tag closes the innermost open element whatever its name, and a "<" that starts no markup is
// text. Counting stops once it passes stopAbove. One pass, without recursion; the text ends at its end or
// at its first zero byte. openAtEnd, when given, receives how many elements are still open where counting
// stopped (more than 0 at the end of the text: the text is cut short).
int XmlNestingDepth(std::string_view text, int stopAbove = kXmlMaxDepth, int* openAtEnd = nullptr);

// How deep TinyXML's parser recurses on the text with the encoding it is given, up to where it stops. Its
// own way of reading is followed, with its own character routines: it reads some malformed text in ways of
// its own (an unquoted attribute value may hold a "<", a numeric character reference runs to the next ";",
// a UTF-8 lead byte is stepped over with whatever follows it). Where TinyXML stops at an error this may count
// on, never less. Counting stops once it passes stopAbove. text is zero-terminated and followed by
// kXmlParsePadding more zero bytes.
int TinyXmlNestingDepth(const char* text, TiXmlEncoding encoding, int stopAbove = kXmlMaxDepth);

enum class EXmlLimit { kWithin, kTooLarge, kTooDeep };

// Checks a document's text against kXmlMaxBytes and kXmlMaxDepth (by XmlNestingDepth); beyond them the log
// says so, naming the document.
EXmlLimit XmlCheckDocument(const TString& name, std::string_view text);
// The log line of a document refused for a limit.
void LogXmlRefused(const TString& name, EXmlLimit limit);

// TinyXML parses nested elements by recursion, so a few hundred kilobytes of "<a><a><a>..." exhaust the
// stack; and it steps over a UTF-8 sequence by the length of its lead byte, so a broken one can hide a "<"
// from it or carry it past the end of the text. Text that comes from outside (score files, server replies)
// passes this stricter check first. It accepts plain well-formed XML in whole UTF-8 sequences (elements with
// quoted attributes, text, comments, CDATA sections, the "<?xml ...?>" declaration, several top-level
// elements) nested at most maxDepth deep, and refuses everything else, including forms TinyXML would read
// differently (unquoted attribute values, "<!DOCTYPE", other "<?" instructions, a stray "<"). Non-recursive;
// the text ends at length or at its first zero byte.
bool XmlIsPlainAndShallow(const char* text, size_t length, int maxDepth);

// What XmlWalkPlain hands on of each element, in document order: as it opens, its depth (0 for a top-level
// element), its name and the position of its "<" in the text; as it closes, its depth and the position just
// after its end (its "/>" or end tag). Either may be empty; one that answers false stops the walk.
struct TXmlPlainVisitor {
    std::function<bool(int depth, std::string_view name, size_t begin)> open;
    std::function<bool(int depth, size_t end)> close;
};

// Reads a text as XmlIsPlainAndShallow does, handing its elements to the visitor as it goes and building
// nothing: a reader that keeps a few parts of a long text need not hold a tree of all of it. True when the
// text is accepted whole; false when it is refused, or the visitor stopped the walk (what the visitor saw
// until then may belong to a text refused further on).
bool XmlWalkPlain(const char* text, size_t length, int maxDepth, const TXmlPlainVisitor& visitor);

}  // namespace QN50
