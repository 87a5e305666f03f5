// SPDX-License-Identifier: MIT
// Windows bitmaps and TGA pictures: read here rather than through a library, since an alpha mask needs
// a bitmap's raw pixel bytes, not the colours its palette gives them.
#include <algorithm>
#include <bit>

#include "player/media/picture.h"

namespace zp {

namespace {

// Builds the value byte by byte, so neither the alignment of `p` nor the machine's byte order
// matters: 0x34 0x12 gives 0x1234. Nothing is checked here; the caller makes sure both bytes
// exist.
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p) {
    // The casts come before the shifts because a byte is promoted to signed int, where 0x80 or
    // more shifted by 24 would not fit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Parts are not clamped: a value above 255 would spill into the channel next to it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Stores the message and gives false, so a decoder can leave with a single return statement.
// `error` must not be null.
bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// One channel of a packed pixel selected by a bit mask, scaled to 8 bits. The masks come from the file:
// an empty one gives 0, and one with gaps counts as wide as from its lowest to its highest bit.
struct TChannelMask {
    uint32_t mask = 0;
    // Number of zero bits below the lowest set bit of the mask.
    int shift = 0;
    int bits = 0;

    explicit TChannelMask(uint32_t m = 0) : mask(m) {
        // An empty mask stops here: it has 32 trailing zeros, and a shift by 32 is undefined for a
        // 32-bit value.
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        // 0x7C00 gives a shift of 10 and 5 bits.
        bits = static_cast<int>(std::bit_width(mask >> shift));
    }
    uint32_t Value(uint32_t pixel) const {
        if (bits == 0) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        // Wider channels keep their upper 8 bits.
        if (bits >= 8) return v >> (bits - 8);
        const uint32_t top = (1u << bits) - 1;
        // Scales so that the largest value becomes exactly 255, with rounding: in a 5-bit channel
        // 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
        return (v * 255 + top / 2) / top;
    }
};

// Run-length pixel data of 8 or 4 bits (bottom row first) into one index per pixel, top row first.
// Pixels the data skips keep index 0. False for data that ends before its end-of-picture mark.
bool DecodeRle(const uint8_t* data, size_t size, uint32_t bits, size_t width, size_t height,
               std::vector<uint8_t>& indices) {
    // `x` and `y` are the place of the next pixel, with `y` counted from the bottom row; `at` is
    // the next unread byte.
    size_t x = 0, y = 0, at = 0;
    auto put = [&](uint32_t index) {
        // Pixels beyond the right edge or above the top are dropped, but `x` still moves on. A row
        // never wraps into the next one: only an end-of-line mark or a move changes `y`.
        if (x < width && y < height) indices[(height - 1 - y) * width + x] = static_cast<uint8_t>(index);
        ++x;
    };
    while (at + 2 <= size) {
        const uint8_t count = data[at], value = data[at + 1];
        at += 2;
        // At 4 bits a count of 3 with value 0x5A gives the indices 5, 10, 5. A count of 0 is an
        // escape, and the second byte then says what follows.
        if (count > 0) {
            // A run: one index, or two alternating ones at 4 bits.
            for (uint32_t i = 0; i < count; ++i)
                put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move on
            if (at + 2 > size) return false;
            // Both steps are unsigned bytes, so a move goes only right and up from the current
            // place.
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {  // `value` indices as they are, padded to an even number of bytes
            // Five indices at 4 bits take 3 bytes, and the padding below makes that 4.
            const size_t bytes = bits == 8 ? value : (value + 1u) / 2;
            if (at + bytes > size) return false;
            for (uint32_t i = 0; i < value; ++i) {
                put(bits == 8 ? data[at + i] : (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 15));
            }
            at += bytes + (bytes & 1);
        }
        // `y` may equal `height`, since the last row can have its own end-of-line mark before the
        // end-of-picture mark. Anything higher is damaged data.
        if (y > height) return false;
    }
    return false;
}

}  // namespace

// Checks the headers first, then reads channel masks and palette, and makes the pixels once the
// raw data is known to be long enough. `picture.Mask` receives each pixel's palette index, or its
// first stored byte above 8 bits, for use as an alpha mask. Run-length data can still fail after
// `picture` has been resized, so its content counts only when the result is true.
bool DecodeBmp(const uint8_t* data, size_t size, TPicture& picture, std::string* error) {
    // 26 bytes are the 14-byte file header and the smallest information header of 12, so the
    // fields read before the next size check are in range.
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return Fail(error, "not a Windows bitmap");
    const uint32_t pixelOffset = Le32(data + 10);
    const uint32_t headerSize = Le32(data + 14);
    // The sum is made in 64 bits, so a huge header size cannot wrap round and pass.
    if (headerSize < 12 || 14 + static_cast<uint64_t>(headerSize) > size)
        return Fail(error, "bitmap header cut short");
    const uint8_t* h = data + 14;
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0, colorsUsed = 0;
    // The 12-byte header has unsigned 16-bit sizes, no compression field and palette entries of 3
    // bytes instead of 4.
    bool core = headerSize == 12;
    if (core) {
        width = Le16(h + 4);
        height = Le16(h + 6);
        bits = Le16(h + 10);
    } else {
        if (headerSize < 40) return Fail(error, "bitmap header of an unknown size");
        width = static_cast<int32_t>(Le32(h + 4));
        height = static_cast<int32_t>(Le32(h + 8));
        bits = Le16(h + 14);
        compression = Le32(h + 16);
        colorsUsed = Le32(h + 32);
    }
    const bool topDown = height < 0;
    // A negative height marks rows stored top first. In 64 bits even the lowest 32-bit value can
    // be negated.
    if (topDown) height = -height;
    if (!PictureSizeAllowed(width, height)) {
        return Fail(error, "a bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels is refused");
    }
    // Each run-length method goes with one depth only; method 1 at 4 bits, for example, is refused
    // below.
    const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    if (compression != 0 && compression != 3 && compression != 6 && !rle) {
        return Fail(error, "bitmaps stored with method " + std::to_string(compression) + " at " +
                               std::to_string(bits) + " bits are not read");
    }
    if (rle && topDown) return Fail(error, "run-length bitmaps are stored bottom up");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Fail(error, std::to_string(bits) + "-bit bitmaps are not read");
    }

    // Channel masks: given by bit-field headers, else the defaults of the depth.
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    // The first byte after the headers. Separate channel masks come here and push the palette
    // further back.
    size_t tableOffset = 14 + headerSize;
    if (compression == 3 || compression == 6) {
        // Headers of 52 bytes or more hold the masks themselves, and from 56 bytes an alpha mask
        // too. After a shorter header they follow as a block of their own.
        if (headerSize >= 52) {
            red = Le32(h + 40);
            green = Le32(h + 44);
            blue = Le32(h + 48);
            if (headerSize >= 56) alpha = Le32(h + 52);
        } else {
            const size_t count = compression == 6 ? 4 : 3;
            if (tableOffset + count * 4 > size) return Fail(error, "bitmap masks cut short");
            red = Le32(data + tableOffset);
            green = Le32(data + tableOffset + 4);
            blue = Le32(data + tableOffset + 8);
            if (count == 4) alpha = Le32(data + tableOffset + 12);
            tableOffset += count * 4;
        }
    } else if (bits == 16) {
        // Five bits per channel. The top bit belongs to no mask, and with `alpha` left at 0 the
        // pixels come out opaque.
        red = 0x7C00, green = 0x03E0, blue = 0x001F;
    } else if (bits >= 24) {
        red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
        // The fourth byte of a plain 32-bit bitmap is alpha when any pixel uses it (see below).
        if (bits == 32) alpha = 0xFF000000;
    }

    std::vector<uint32_t> palette;
    if (bits <= 8) {
        // A count of 0, or one above what the depth can address, means the full table: at 8 bits
        // both 0 and 300 give 256 entries.
        const uint32_t entries = colorsUsed != 0 && colorsUsed <= (1u << bits) ? colorsUsed : 1u << bits;
        const size_t entrySize = core ? 3 : 4;
        // A palette cut off by the end of the file is no error; indices without an entry become
        // opaque black below.
        for (uint32_t i = 0; i < entries && tableOffset + (i + 1) * entrySize <= size; ++i) {
            const uint8_t* e = data + tableOffset + i * entrySize;
            // Entries are stored blue, green, red. A fourth byte is not used.
            palette.push_back(Argb(255, e[2], e[1], e[0]));
        }
    }

    const auto w = static_cast<size_t>(width), rows = static_cast<size_t>(height);
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, which gives (120
    // + 31) / 32 * 4 = 16 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    // The offset is compared first, so the subtraction cannot wrap. Run-length data has no fixed
    // length, so DecodeRle checks its bounds while reading.
    if (pixelOffset > size || (!rle && stride * static_cast<uint64_t>(height) > size - pixelOffset)) {
        return Fail(error, "bitmap pixel data cut short");
    }
    picture.Width = static_cast<int>(width);
    picture.Height = static_cast<int>(height);
    picture.Pixels.assign(w * rows, 0);
    // The zeros matter for run-length data: DecodeRle does not write the pixels that the data
    // skips.
    picture.Mask.assign(w * rows, 0);
    if (rle && !DecodeRle(data + pixelOffset, size - pixelOffset, bits, w, rows, picture.Mask)) {
        return Fail(error, "run-length bitmap data damaged or cut short");
    }
    const TChannelMask r(red), g(green), b(blue), a(alpha);
    bool anyAlpha = false;
    for (size_t y = 0; y < rows; ++y) {
        // Run-length pictures need no source row, as their indices already stand in
        // `picture.Mask`, top row first.
        const uint8_t* row = rle ? nullptr : data + pixelOffset + (topDown ? y : rows - 1 - y) * stride;
        uint32_t* out = &picture.Pixels[y * w];
        uint8_t* mask = &picture.Mask[y * w];
        for (size_t x = 0; x < w; ++x) {
            if (bits <= 8) {
                if (!rle) {
                    // The leftmost pixel sits in the highest bits of its byte. At 1 bit, pixel 9
                    // is in byte 1 and is shifted down by 8 - 1 - 1 = 6.
                    const size_t bit = x * bits;
                    mask[x] =
                        static_cast<uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
                }
                const uint32_t index = mask[x];
                out[x] = index < palette.size() ? palette[index] : 0xFF000000;
                continue;
            }
            const uint8_t* p = row + x * (bits / 8);
            mask[x] = p[0];
            const uint32_t pixel = bits == 16   ? Le16(p)
                                   : bits == 24 ? (Le16(p) | uint32_t(p[2]) << 16)
                                                : Le32(p);
            const uint32_t av = a.mask != 0 ? a.Value(pixel) : 255;
            // One pixel with alpha above 0 is enough to make the whole channel count.
            if (a.mask != 0 && av != 0) anyAlpha = true;
            out[x] = Argb(av, r.Value(pixel), g.Value(pixel), b.Value(pixel));
        }
    }
    // An alpha channel that is 0 everywhere is an unused byte: the picture is opaque.
    picture.HasAlpha = anyAlpha;
    if (alpha != 0 && !anyAlpha) {
        for (uint32_t& pixel : picture.Pixels) pixel |= 0xFF000000;
    }
    return true;
}

// Decodes into a buffer in the file's own pixel order and turns that the right way up at the end,
// so a failure leaves `picture` unchanged. `picture.Mask` is not written.
bool DecodeTga(const uint8_t* data, size_t size, TPicture& picture, std::string* error) {
    if (size < 18) return Fail(error, "TGA header cut short");
    const uint8_t idLength = data[0], mapType = data[1], type = data[2];
    const uint16_t mapFirst = Le16(data + 3), mapLength = Le16(data + 5);
    const uint8_t mapDepth = data[7];
    const int64_t width = Le16(data + 12), height = Le16(data + 14);
    const uint8_t depth = data[16], descriptor = data[17];
    // How many bits the header declares for alpha. With 0, the alpha stored in colour pixels and
    // map entries is ignored.
    const int alphaBits = descriptor & 0x0F;
    const bool rightToLeft = (descriptor & 0x10) != 0, topDown = (descriptor & 0x20) != 0;
    // Bit 3 of the type marks run-length data: type 10 is type 2 in packets. The base is 1 for
    // colour-mapped, 2 for true colour and 3 for grey.
    const int base = type & ~8;
    const bool rle = (type & 8) != 0;
    if ((base != 1 && base != 2 && base != 3) || type > 11)
        return Fail(error, "not a TGA picture this player reads");
    if (!PictureSizeAllowed(width, height)) {
        return Fail(error, "a TGA of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels is refused");
    }
    // Serves both map entries and direct pixels; the caller checks that the bytes are there.
    auto readColor = [](const uint8_t* p, int bitsPerPixel, bool withAlpha) -> uint32_t {
        switch (bitsPerPixel) {
            case 15:
            case 16: {
                const uint16_t v = Le16(p);
                // Repeats the upper three bits below the five, so the full range is reached: 16
                // gives 132 and 31 gives 255.
                auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
                const uint32_t alpha = bitsPerPixel == 16 && withAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
                return Argb(alpha, five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
            }
            case 24:
                return Argb(255, p[2], p[1], p[0]);
            case 32:
                return Argb(withAlpha ? p[3] : 255, p[2], p[1], p[0]);
            default:
                return 0xFF000000;
        }
    };

    size_t offset = 18 + static_cast<size_t>(idLength);
    std::vector<uint32_t> map;
    // A map is read whatever the picture type, since the pixel data begins only after it.
    if (mapType == 1) {
        if (mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32) {
            return Fail(error, "TGA colour map of " + std::to_string(mapDepth) + " bits is not read");
        }
        // Rounded up to whole bytes, so 15-bit entries take 2.
        const size_t entrySize = (mapDepth + 7) / 8;
        if (offset + mapLength * entrySize > size) return Fail(error, "TGA colour map cut short");
        for (size_t i = 0; i < mapLength; ++i)
            map.push_back(readColor(data + offset + i * entrySize, mapDepth, alphaBits > 0));
        offset += mapLength * entrySize;
    }
    int pixelBits = depth;
    if (base == 1 && (mapType != 1 || (depth != 8 && depth != 16)))
        return Fail(error, "TGA colour-mapped picture without a map");
    if (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        return Fail(error, std::to_string(depth) + "-bit TGA pictures are not read");
    }
    if (base == 3 && depth != 8 && depth != 16)
        return Fail(error, std::to_string(depth) + "-bit grey TGA pictures are not read");
    const size_t pixelSize = static_cast<size_t>(pixelBits + 7) / 8;
    auto decode = [&](const uint8_t* p) -> uint32_t {
        if (base == 1) {
            const uint32_t index = pixelBits == 8 ? p[0] : Le16(p);
            // Indices count from `mapFirst`: with 16 there, index 18 is map entry 2. The first
            // comparison keeps the subtraction from wrapping, and indices outside the map become
            // opaque black.
            return index >= mapFirst && index - mapFirst < map.size() ? map[index - mapFirst] : 0xFF000000;
        }
        if (base == 3) {
            // A 16-bit grey pixel is a grey byte and an alpha byte, whatever alpha bits the header
            // declares.
            const uint32_t alpha = pixelBits == 16 ? p[1] : 255;
            return Argb(alpha, p[0], p[0], p[0]);
        }
        return readColor(p, pixelBits, alphaBits > 0);
    };

    const auto w = static_cast<size_t>(width), rows = static_cast<size_t>(height), count = w * rows;
    // Checked before the pixels are made: raw data holds every pixel, run-length data at least one pixel
    // and a packet byte for every 128.
    const size_t available = size > offset ? size - offset : 0;
    // For 300 run-length pixels at 24 bits, at least 3 packets of 4 bytes must be there.
    if ((!rle && count * pixelSize > available) ||
        (rle && (count + 127) / 128 > available / (1 + pixelSize))) {
        return Fail(error, "TGA pixel data cut short");
    }
    std::vector<uint32_t> pixels(count);
    size_t done = 0;
    if (!rle) {
        for (; done < count; ++done) pixels[done] = decode(data + offset + done * pixelSize);
    } else {
        while (done < count) {
            if (offset >= size) return Fail(error, "TGA pixel data cut short");
            const uint8_t packet = data[offset++];
            // The low seven bits hold the length less one, so 0x83 stands for 4 pixels. The length
            // is cut to the pixels still wanted; packets may run across row ends because the
            // buffer is one long sequence.
            const size_t run = std::min<size_t>((packet & 0x7F) + 1, count - done);
            // The top bit set means one stored pixel repeated; otherwise that many separate pixels
            // follow.
            if (packet & 0x80) {
                if (offset + pixelSize > size) return Fail(error, "TGA pixel data cut short");
                std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(done), run, decode(data + offset));
                offset += pixelSize;
            } else {
                if (offset + run * pixelSize > size) return Fail(error, "TGA pixel data cut short");
                for (size_t i = 0; i < run; ++i) pixels[done + i] = decode(data + offset + i * pixelSize);
                offset += run * pixelSize;
            }
            done += run;
        }
    }
    picture.Width = static_cast<int>(width);
    picture.Height = static_cast<int>(height);
    picture.Pixels.resize(count);
    for (size_t y = 0; y < rows; ++y) {
        // Rows are stored bottom first unless the descriptor says otherwise.
        const size_t sourceRow = topDown ? y : rows - 1 - y;
        for (size_t x = 0; x < w; ++x) {
            picture.Pixels[y * w + x] = pixels[sourceRow * w + (rightToLeft ? w - 1 - x : x)];
        }
    }
    // Taken from the header alone: unlike in DecodeBmp, an alpha channel that is 0 everywhere is
    // kept.
    picture.HasAlpha = alphaBits > 0 || (base == 3 && pixelBits == 16);
    return true;
}

}  // namespace zp
