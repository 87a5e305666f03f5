// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace QN50 {

// TinyXML parses nested elements by recursion, so a few hundred kilobytes of "<a><a><a>..." exhaust the
// stack; and it steps over a UTF-8 sequence by the length of its lead byte, so a broken one can hide a "<"
// from it or carry it past the end of the text. Text that comes from outside (score files, server replies)
// passes this check first. It accepts plain well-formed XML in whole UTF-8 sequences (elements with quoted
// attributes, text, comments, CDATA sections, the "<?xml ...?>" declaration, several top-level elements)
// nested at most maxDepth deep, and refuses everything else, including forms TinyXML would read differently
// (unquoted attribute values, "<!DOCTYPE", other "<?" instructions, a stray "<"). Non-recursive; the text
// ends at length or at its first zero byte.
bool XmlIsPlainAndShallow(const char* text, size_t length, int maxDepth);

}  // namespace QN50
