// SPDX-License-Identifier: MIT
#include "tests/player/media_fixture.h"

#include <fstream>
#include <iterator>

namespace zp::test {

// Reads through unformatted stream iterators, so whitespace bytes survive. A file that cannot be
// opened gives an empty vector, not a failure.
std::vector<uint8_t> MediaFolderTest::Bytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MediaFolderTest::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // An output stream creates the file but not its folders, so these have to exist first.
    std::filesystem::create_directories(Path(name).parent_path());
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Needs at least width * height entries in indices, top row first and without padding.
std::vector<uint8_t> IndexedBitmap(int width, int height, const std::vector<uint32_t>& palette,
                                   const std::vector<uint8_t>& indices) {
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8.
    const int stride = (width + 3) / 4 * 4;
    const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * 4;
    const uint32_t offset = 14 + 40 + paletteBytes;
    const uint32_t size = offset + static_cast<uint32_t>(stride * height);
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    out.push_back('B');
    out.push_back('M');
    put(size, 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(8, 2);
    put(0, 4);
    put(static_cast<uint32_t>(stride * height), 4);
    put(2835, 4);
    put(2835, 4);
    put(static_cast<uint32_t>(palette.size()), 4);
    put(0, 4);
    // Written low byte first, 0xRRGGBB becomes blue, green, red and a zero reserved byte.
    for (uint32_t colour : palette) put(colour & 0x00FFFFFF, 4);
    // A positive height in the header means bottom-up rows, so the last row is written first.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < stride; ++x)
            out.push_back(x < width ? indices[static_cast<size_t>(y * width + x)] : 0);
    }
    return out;
}

}  // namespace zp::test
