// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace QN50 {

class TFile;

// The compressed XML container ("ZXML"), little-endian: the four characters "ZXML"; the packed size (bytes
// of the zlib stream, unsigned 32-bit); the plain size (bytes of the text once inflated, unsigned 32-bit);
// the zlib stream, zlib's own header and checksum included. Any file that does not begin so is plain text.
// The XML loader and the string tables read files through ReadXmlText, so both agree on this layout.

constexpr size_t kZxmlHeaderBytes = 12;

// The whole text of a file, followed by a zero byte.
struct TXmlText {
    std::unique_ptr<char[]> bytes;
    size_t length = 0;
};

enum class EXmlText {
    kOk,
    kEmpty,       // the file has no bytes
    kHeaderCut,   // a container whose sizes are cut short
    kUnreadable,  // a short read, sizes the file cannot hold, a bad zlib stream, or no memory
    kTooLarge,    // the text is (or a container says it is) larger than any document may be (kXmlMaxBytes)
    kTooDeep,     // elements nest deeper than any document may (ReadXmlDocument only)
};

// Reads an open file whole from its start: a container is inflated (its sizes checked against the file
// and against zlib's largest ratio first), anything else is taken as it stands. Nothing larger than
// kXmlMaxBytes is read.
EXmlText ReadXmlText(TFile& file, TXmlText& out);

}  // namespace QN50
