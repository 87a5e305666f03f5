// SPDX-License-Identifier: MIT
#include "player/scene/font.h"

#include "player/scene/byte_stream.h"
#include "shim/canvas/canvas.h"
#include "shim/log/log.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace zp {

namespace {

// An archive is this mark, a font count, then for each font its name, packed size, unpacked size
// and zlib data. An unpacked record is four 32-bit numbers, 256 glyphs of seven 16-bit numbers and
// one byte per atlas pixel: 16 + 3584 + width * height bytes.
constexpr std::string_view kMagic = "ZPFA";
constexpr size_t kHeaderBytes = 16;
constexpr size_t kGlyphBytes = 14;

std::string UpperName(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The field order here must stay the same as in `ReadPlainRecord`. Negative glyph offsets go out
// as their 16-bit pattern and are cast back on reading.
std::string PlainRecord(const TFontData& f) {
    TZPWriter w;
    w.Int32(f.LineHeight);
    w.Int32(f.Ascent);
    w.Int32(f.AtlasWidth);
    w.Int32(f.AtlasHeight);
    for (const TFontGlyph& g : f.Glyphs)
        for (int16_t v : {g.X, g.Y, g.Width, g.Height, g.Left, g.Top, g.Advance}) w.UInt16(uint16_t(v));
    w.Bytes(std::string_view(reinterpret_cast<const char*>(f.Atlas.data()), f.Atlas.size()));
    return w.Take();
}

// Fills `f` as it goes, so after a failure it may be half filled and the caller has to discard it.
bool ReadPlainRecord(std::string_view plain, TFontData& f, std::string& error) {
    TZPReader r(plain);
    r.ReadInt32(f.LineHeight);
    r.ReadInt32(f.Ascent);
    r.ReadInt32(f.AtlasWidth);
    if (!r.ReadInt32(f.AtlasHeight)) return error = "record shorter than its header", false;
    if (f.LineHeight < 0 || f.LineHeight > TFontData::kMaxAtlasSide || f.AtlasWidth < 1 || f.AtlasHeight < 1 ||
        f.AtlasWidth > TFontData::kMaxAtlasSide || f.AtlasHeight > TFontData::kMaxAtlasSide)
        return error = "sizes out of range", false;
    // Both sides are already known to lie in 1..`kMaxAtlasSide`, and the product is taken in
    // `size_t` rather than `int`.
    const size_t atlas = size_t(f.AtlasWidth) * size_t(f.AtlasHeight);
    // The size must match exactly. With that settled, the glyph and atlas reads below go without
    // checks of their own.
    if (plain.size() != kHeaderBytes + 256 * kGlyphBytes + atlas) return error = "record of the wrong size", false;
    for (TFontGlyph& g : f.Glyphs) {
        int16_t* fields[] = {&g.X, &g.Y, &g.Width, &g.Height, &g.Left, &g.Top, &g.Advance};
        for (int16_t* v : fields) {
            uint16_t u = 0;
            r.ReadUInt16(u);
            *v = int16_t(u);
        }
        // Keeps each glyph's source rectangle inside the atlas for drawing. The sums are computed
        // as `int`, so two large 16-bit values cannot wrap past the test. `Left`, `Top` and
        // `Advance` may be negative, and an empty glyph passes.
        if (g.X < 0 || g.Y < 0 || g.Width < 0 || g.Height < 0 || g.X + g.Width > f.AtlasWidth ||
            g.Y + g.Height > f.AtlasHeight)
            return error = "a glyph outside the atlas", false;
    }
    std::string bytes;
    r.ReadBytes(atlas, bytes);
    f.Atlas.assign(bytes.begin(), bytes.end());
    return true;
}

// Blends the 8-bit channel at `shift`: from 0 to 200 with t = 0.25 gives 50. A glyph reaching
// outside its line gives t below 0 or above 1, and the clamp then holds the result in 0..255.
uint8_t Lerp(uint32_t a, uint32_t b, int shift, double t) {
    const double va = a >> shift & 0xFF, vb = b >> shift & 0xFF;
    return static_cast<uint8_t>(std::clamp(std::lround(va + (vb - va) * t), 0L, 255L));
}

uint32_t LerpColour(uint32_t a, uint32_t b, double t) {
    return uint32_t(Lerp(a, b, 24, t)) << 24 | uint32_t(Lerp(a, b, 16, t)) << 16 | uint32_t(Lerp(a, b, 8, t)) << 8 |
           Lerp(a, b, 0, t);
}

uint32_t WithAlpha(uint32_t rgb, uint32_t alpha) {
    return (alpha & 0xFF) << 24 | (rgb & 0xFFFFFF);
}

}  // namespace

std::string EncodeFontArchive(const std::vector<TFontData>& fonts) {
    TZPWriter w;
    w.Bytes(kMagic);
    w.Int32(int32_t(fonts.size()));
    for (const TFontData& f : fonts) {
        w.String(f.Name);
        const std::string plain = PlainRecord(f);
        // `packedSize` goes in as the buffer's capacity, the worst case for this input, and comes
        // back as the length really used, to which the string is then cut.
        uLongf packedSize = compressBound(uLong(plain.size()));
        std::string packed(packedSize, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(plain.data()),
                  uLong(plain.size()), Z_BEST_COMPRESSION);
        packed.resize(packedSize);
        w.Int32(int32_t(packed.size()));
        // The unpacked size is stored because the decoder has to size its buffer before it can
        // unpack.
        w.Int32(int32_t(plain.size()));
        w.Bytes(packed);
    }
    return w.Take();
}

// All or nothing: one bad font empties `fonts` and `error` names it. `error` should be empty on
// entry, since its text tells a record refused by `ReadPlainRecord` from one that did not unpack.
bool DecodeFontArchive(std::string_view bytes, std::vector<TFontData>& fonts, std::string& error) {
    fonts.clear();
    TZPReader r(bytes);
    std::string magic;
    int32_t count = 0;
    if (!r.ReadBytes(kMagic.size(), magic) || magic != kMagic) return error = "not a font archive", false;
    if (!r.ReadInt32(count) || count < 0 || uint32_t(count) > kMaxFonts) return error = "bad font count", false;
    // The largest record a valid font can have. Declared sizes are held to it before the buffer
    // for unpacking is allocated.
    const size_t maxPlain = kHeaderBytes + 256 * kGlyphBytes + size_t(TFontData::kMaxAtlasSide) * TFontData::kMaxAtlasSide;
    for (int32_t i = 0; i < count; ++i) {
        TFontData f;
        int32_t packedSize = 0, plainSize = 0;
        std::string packed;
        // The sign tests come before the casts to `size_t`, which would turn a negative size into
        // a huge one.
        if (!r.ReadString(f.Name) || f.Name.size() > 255 || !r.ReadInt32(packedSize) || !r.ReadInt32(plainSize) ||
            packedSize < 0 || plainSize < 0 || size_t(plainSize) > maxPlain || !r.ReadBytes(size_t(packedSize), packed)) {
            fonts.clear();
            error = "font ";
            error += std::to_string(i);
            return error += " cut short", false;
        }
        std::string plain(size_t(plainSize), '\0');
        // In: the room available; out: the bytes produced. Data that unpacks to less than the
        // declared size is refused too.
        uLongf plainLength = uLongf(plainSize);
        if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainLength, reinterpret_cast<const Bytef*>(packed.data()),
                       uLong(packed.size())) != Z_OK ||
            plainLength != uLongf(plainSize) || !ReadPlainRecord(plain, f, error)) {
            fonts.clear();
            if (error.empty()) error = "record does not unpack";
            error = "font \"" + f.Name + "\": " + error;
            return false;
        }
        fonts.push_back(std::move(f));
    }
    return true;
}

// Advances are summed as integers and scaled once: 5, 6 and 7 at scale 1.5 give 27. Bytes are
// taken as unsigned, so those from 128 up index the upper half of the table.
double TZPFont::TextWidth(std::string_view text, double scale) const {
    int64_t sum = 0;
    for (unsigned char c : text) sum += data_.Glyphs[c].Advance;
    return double(sum) * scale;
}

// `x`, `y` is the top left of the line, not the baseline. `atlas_` is used unchecked, so calls go
// through `Draw`, which makes it first.
void TZPFont::DrawGlyphs(shim::canvas::ICanvas& canvas, std::string_view text, double x, double y, double scale,
                         uint32_t top, uint32_t bottom, uint32_t drawFx) {
    // A font may carry a line height of 0, which would otherwise divide by zero below.
    const double line = std::max(1, data_.LineHeight);
    double pen = x;
    for (unsigned char c : text) {
        const TFontGlyph& g = data_.Glyphs[c];
        // An empty glyph draws nothing but still moves the pen. For the gradient, a glyph with Top
        // 5 and Height 10 in a line of 20 runs from 0.25 to 0.75 of the way between the colours.
        if (g.Width > 0 && g.Height > 0) {
            // The gradient runs over the line: each glyph takes the colours of its own top and bottom.
            const uint32_t ct = LerpColour(top, bottom, g.Top / line), cb = LerpColour(top, bottom, (g.Top + g.Height) / line);
            canvas.DrawPattern(*atlas_, 0,
                               shim::canvas::RectQuad(float(pen + g.Left * scale), float(y + g.Top * scale),
                                                      float(g.Width * scale), float(g.Height * scale)),
                               shim::canvas::Color4(ct, cb),
                               shim::canvas::TRectF{float(g.X), float(g.Y), float(g.X + g.Width), float(g.Y + g.Height)},
                               drawFx);
        }
        pen += g.Advance * scale;
    }
}

void TZPFont::Draw(shim::canvas::ICanvas& canvas, std::string_view text, double x, double y, double scale,
                   const TFontStyle& style) {
    // The atlas image belongs to one canvas, so it is made at the first draw and again when
    // another canvas is passed. Each coverage byte becomes the alpha of a white pixel, 0x80 giving
    // 0x80FFFFFF, which leaves the colour to the quad.
    if (!atlas_ || atlasCanvas_ != &canvas) {
        std::vector<uint32_t> pixels(data_.Atlas.size());
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(data_.Atlas[i]) << 24 | 0xFFFFFF;
        atlas_ = canvas.CreateImage(pixels.data(), data_.AtlasWidth, data_.AtlasHeight, 1, 1);
        atlasCanvas_ = &canvas;
    }
    if (!atlas_) return;
    // The shadow and emboss take their alpha from the text, so they fade with it; the alpha in
    // `ShadowColour` is ignored.
    const uint32_t alphaTop = style.Top >> 24, alphaBottom = style.Bottom >> 24;
    if (style.Shadow) {
        const double d = 2 * scale;
        DrawGlyphs(canvas, text, x + d, y + d, scale, WithAlpha(style.ShadowColour, alphaTop),
                   WithAlpha(style.ShadowColour, alphaBottom), style.DrawFx);
    }
    if (style.Emboss) {
        // White up and to the left, black down and to the right, each at half the text's alpha
        // (255 gives 127). The text itself is drawn last, over both.
        DrawGlyphs(canvas, text, x - scale, y - scale, scale, WithAlpha(0xFFFFFF, alphaTop / 2),
                   WithAlpha(0xFFFFFF, alphaBottom / 2), style.DrawFx);
        DrawGlyphs(canvas, text, x + scale, y + scale, scale, WithAlpha(0, alphaTop / 2), WithAlpha(0, alphaBottom / 2),
                   style.DrawFx);
    }
    DrawGlyphs(canvas, text, x, y, scale, style.Top, style.Bottom, style.DrawFx);
}

// The old fonts go before decoding starts, so a refused archive leaves the list empty. `name`
// serves only the log.
bool TZPFontList::Load(std::string_view bytes, std::string_view name) {
    fonts_.clear();
    std::vector<TFontData> fonts;
    std::string error;
    if (!DecodeFontArchive(bytes, fonts, error)) {
        shim::Log("Font archive %.*s refused: %s", int(name.size()), name.data(), error.c_str());
        return false;
    }
    for (TFontData& f : fonts) Add(std::make_shared<TZPFont>(std::move(f)));
    return true;
}

// A font whose name differs only in ASCII case replaces the earlier one, so the last of two
// duplicates in an archive stays.
void TZPFontList::Add(std::shared_ptr<TZPFont> font) {
    fonts_[UpperName(font->Name())] = std::move(font);
}

// Returns shared ownership, so a font a caller holds outlives a later `Load`; an unknown name
// gives null.
std::shared_ptr<TZPFont> TZPFontList::Find(std::string_view name) const {
    const auto it = fonts_.find(UpperName(name));
    return it == fonts_.end() ? nullptr : it->second;
}

}  // namespace zp
