// SPDX-License-Identifier: MIT
#include "tests/player/media/media_fixture.h"

#include <fstream>
#include <iterator>

namespace zp::test {

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<uint8_t> MediaFolderTest::Bytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MediaFolderTest::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // An output stream creates the file but not its folders, so these must exist first.
    std::filesystem::create_directories(Path(name).parent_path());
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Appends the lowest `bytes` bytes of the value, low byte first whatever the host's byte order:
// 0x0102 in 2 bytes becomes 02 01.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// File header and 40-byte information header of an uncompressed bitmap.
void BitmapHeaders(std::vector<uint8_t>& out, int width, int height, int bits, uint32_t paletteCount,
                   uint32_t imageBytes) {
    // Pixels start after both headers and the palette: 1078 with 256 colours, 54 with none.
    const uint32_t offset = 14 + 40 + paletteCount * 4;
    out.push_back('B');
    out.push_back('M');
    Put(out, offset + imageBytes, 4);
    Put(out, 0, 4);
    Put(out, offset, 4);
    Put(out, 40, 4);
    Put(out, static_cast<uint32_t>(width), 4);
    // A positive height means the bottom row is stored first, so callers must write their rows
    // from last to first.
    Put(out, static_cast<uint32_t>(height), 4);
    Put(out, 1, 2);
    Put(out, static_cast<uint32_t>(bits), 2);
    Put(out, 0, 4);
    Put(out, imageBytes, 4);
    Put(out, 2835, 4);
    Put(out, 2835, 4);
    Put(out, paletteCount, 4);
    Put(out, 0, 4);
}

}  // namespace

std::vector<uint8_t> ArgbBitmap(int width, int height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> out;
    // Four-byte pixels need no row padding.
    BitmapHeaders(out, width, height, 32, 0, static_cast<uint32_t>(width * height * 4));
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) Put(out, pixels[static_cast<size_t>(y * width + x)], 4);
    return out;
}

std::vector<uint8_t> IndexedBitmap(int width, int height, const std::vector<uint32_t>& palette,
                                   const std::vector<uint8_t>& indices) {
    // Rows are padded to a multiple of 4 bytes: width 7 takes 8, width 16 stays 16.
    const int stride = (width + 3) / 4 * 4;
    std::vector<uint8_t> out;
    BitmapHeaders(out, width, height, 8, static_cast<uint32_t>(palette.size()),
                  static_cast<uint32_t>(stride * height));
    // The fourth byte of a palette entry is reserved, so alpha is cleared.
    for (uint32_t colour : palette) Put(out, colour & 0x00FFFFFF, 4);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < stride; ++x)
            out.push_back(x < width ? indices[static_cast<size_t>(y * width + x)] : 0);
    }
    return out;
}

}  // namespace zp::test
