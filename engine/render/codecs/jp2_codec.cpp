// SPDX-License-Identifier: MIT
// JPEG 2000 through OpenJPEG over an engine file. The library's own messages are not logged: a bad file
// simply fails its load.
#include <openjpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/files/file.h"
#include "engine/render/codecs/image_codecs.h"

namespace QN50 {

namespace {

// Decodes a JP2 file or raw codestream into a BGRA buffer. LoadJp2Image picks the codec from the
// first bytes, lets the library pull data through the three stream callbacks, and checks the
// header's sizes before decoding. ConvertImage then reads the components through TComponent, which
// maps picture pixels to samples and brings them to 8 bits. The stream holds only a pointer to the
// TFile on the loader's stack, so it is destroyed before that function returns.
constexpr uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                       0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};
// The library allocates 4 bytes per sample of every component before it decodes; bound that too.
constexpr int64_t kMaxSamples = 4 * kMaxImagePixels;

OPJ_SIZE_T ReadStream(void* buffer, OPJ_SIZE_T count, void* user) {
    size_t got = static_cast<TFile*>(user)->Read(buffer, count);
    // OpenJPEG takes -1, not 0, as the end of the stream.
    return got == 0 ? static_cast<OPJ_SIZE_T>(-1) : got;
}

OPJ_OFF_T SkipStream(OPJ_OFF_T count, void* user) {
    TFile* file = static_cast<TFile*>(user);
    int64_t at = file->Tell();
    // The library skips relative to the current position, so the target is computed from Tell and
    // sought from the start.
    if (at < 0 || file->Seek(at + count, kSeekStart) != 0) return -1;
    return count;
}

OPJ_BOOL SeekStream(OPJ_OFF_T offset, void* user) {
    return static_cast<TFile*>(user)->Seek(offset, kSeekStart) == 0 ? OPJ_TRUE : OPJ_FALSE;
}

// The codec the file's first bytes announce; OPJ_CODEC_UNKNOWN for anything but a JP2 file or a raw
// codestream.
OPJ_CODEC_FORMAT DetectFormat(TFile& file) {
    uint8_t head[sizeof(kJp2Signature)] = {};
    size_t got = file.Read(head, sizeof(head));
    // Detection consumed up to 12 bytes; the library has to read the file from its first byte.
    file.Seek(0, kSeekStart);
    if (got == sizeof(head) && std::memcmp(head, kJp2Signature, sizeof(head)) == 0) return OPJ_CODEC_JP2;
    // Four bytes are enough here, so a file too short for the JP2 signature can still be taken as
    // a codestream.
    if (got >= sizeof(kCodestreamStart) &&
        std::memcmp(head, kCodestreamStart, sizeof(kCodestreamStart)) == 0) {
        return OPJ_CODEC_J2K;
    }
    return OPJ_CODEC_UNKNOWN;
}

// One component read as 8-bit samples for the picture's pixels; invalid when the component cannot be
// read.
class TComponent {
public:
    TComponent(const opj_image_t& image, int index) {
        // FindAlphaComponent's -1 for "no alpha" ends here and leaves the component invalid.
        if (index < 0 || static_cast<OPJ_UINT32>(index) >= image.numcomps) return;
        const opj_image_comp_t& comp = image.comps[index];
        // At divides by dx and dy, and a zero w or h would make its unsigned upper bound wrap
        // around.
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0) return;
        if (comp.prec == 0 || comp.prec > 31) return;
        m_comp = &comp;
        m_imageX0 = image.x0;
        m_imageY0 = image.y0;
    }

    bool IsValid() const { return m_comp != nullptr; }

    // The sample covering pixel (x, y) of the picture, reduced to 8 bits: fewer bits are shifted up, more
    // are scaled down (a right shift), signed samples are moved to the unsigned range first.
    uint8_t At(uint32_t x, uint32_t y) const {
        // Picture pixels lie on the image's reference grid; dividing by the subsampling step gives
        // the component's own grid. With dx 2 and both origins 0, pixels 6 and 7 both read column
        // 3.
        int64_t column = static_cast<int64_t>((m_imageX0 + x) / m_comp->dx) - m_comp->x0;
        int64_t row = static_cast<int64_t>((m_imageY0 + y) / m_comp->dy) - m_comp->y0;
        // The division rounds down and can land before the first sample: with image origin 1, dx 2
        // and component origin 1, pixel 0 gives column -1, which becomes 0.
        column = std::clamp<int64_t>(column, 0, m_comp->w - 1);
        row = std::clamp<int64_t>(row, 0, m_comp->h - 1);
        int64_t value = m_comp->data[row * m_comp->w + column];
        int precision = static_cast<int>(m_comp->prec);
        // A signed 8-bit sample of -128 becomes 0, and 127 becomes 255.
        if (m_comp->sgnd) value += int64_t{1} << (precision - 1);
        // Values outside the declared precision would otherwise wrap in the cast to a byte.
        value = std::clamp<int64_t>(value, 0, (int64_t{1} << precision) - 1);
        // A 4-bit 15 becomes 240; below, a 12-bit 4095 becomes 255.
        if (precision <= 8) return static_cast<uint8_t>(value << (8 - precision));
        return static_cast<uint8_t>(value >> (precision - 8));
    }

private:
    const opj_image_comp_t* m_comp = nullptr;
    uint32_t m_imageX0 = 0, m_imageY0 = 0;
};

// A component flagged as alpha wins; without a flag, only a colour image's fourth component is
// taken, so an unflagged second component of a grey image is ignored.
int FindAlphaComponent(const opj_image_t& image, bool grey) {
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        if (image.comps[i].alpha != 0) return static_cast<int>(i);
    }
    return !grey && image.numcomps >= 4 ? 3 : -1;
}

// Adding 0.5 before the truncating cast rounds to nearest: 99.6 gives 100, while -3 gives 0 and
// 300 gives 255.
uint8_t ToByte(double value) {
    return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

// Fills the BGRA buffer from the decoded components; returns whether alpha came from the file.
bool ConvertImage(const opj_image_t& image, uint32_t width, uint32_t height, uint8_t* pixels) {
    bool grey = image.color_space == OPJ_CLRSPC_GRAY || image.numcomps < 3;
    TComponent alpha(image, FindAlphaComponent(image, grey));
    if (grey) {
        TComponent level(image, 0);
        if (!level.IsValid()) return false;  // the buffer stays all zero
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* out = pixels + static_cast<size_t>(y) * width * 4;
            for (uint32_t x = 0; x < width; ++x, out += 4) {
                out[0] = out[1] = out[2] = level.At(x, y);
                out[3] = alpha.IsValid() ? alpha.At(x, y) : 255;
            }
        }
        return alpha.IsValid();
    }

    TComponent red(image, 0), green(image, 1), blue(image, 2);
    // The conversion mixes all three components, so when one is unreadable the others are copied
    // as they are and the missing one is 0.
    bool ycc = image.color_space == OPJ_CLRSPC_SYCC && red.IsValid() && green.IsValid() && blue.IsValid();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* out = pixels + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            if (ycc) {
                double luma = red.At(x, y);
                // Chroma is neutral at 128. Samples 100, 128, 228 give cb 0 and cr 100, hence red
                // 240, green 29 and blue 100.
                double cb = green.At(x, y) - 128.0;
                double cr = blue.At(x, y) - 128.0;
                out[0] = ToByte(luma + 1.772 * cb);
                out[1] = ToByte(luma - 0.344136 * cb - 0.714136 * cr);
                out[2] = ToByte(luma + 1.402 * cr);
            } else {
                out[0] = blue.IsValid() ? blue.At(x, y) : 0;
                out[1] = green.IsValid() ? green.At(x, y) : 0;
                out[2] = red.IsValid() ? red.At(x, y) : 0;
            }
            out[3] = alpha.IsValid() ? alpha.At(x, y) : 255;
        }
    }
    return alpha.IsValid();
}

void Silent(const char*, void*) {}

}  // namespace

bool LoadJp2Image(const TString& path, uint8_t** pixels, int32_t* width, int32_t* height, bool* hasAlpha) {
    TFile file;
    if (!file.Open(path, kFileRead)) return false;
    OPJ_CODEC_FORMAT format = DetectFormat(file);
    if (format == OPJ_CODEC_UNKNOWN) return false;

    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(format);
    opj_image_t* image = nullptr;
    uint8_t* decoded = nullptr;
    bool ok = stream && codec;
    if (ok) {
        opj_stream_set_user_data(stream, &file, nullptr);
        // A negative length would turn into a huge unsigned one, so it is raised to 0.
        opj_stream_set_user_data_length(stream, static_cast<OPJ_UINT64>(std::max<int64_t>(file.Length(), 0)));
        opj_stream_set_read_function(stream, ReadStream);
        opj_stream_set_skip_function(stream, SkipStream);
        opj_stream_set_seek_function(stream, SeekStream);
        opj_set_info_handler(codec, Silent, nullptr);
        opj_set_warning_handler(codec, Silent, nullptr);
        opj_set_error_handler(codec, Silent, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        ok = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) && image;
    }
    uint32_t imageWidth = 0, imageHeight = 0;
    if (ok) {
        // The corners are unsigned: an inverted pair would wrap to a large size, so it counts as 0
        // and is refused below.
        imageWidth = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
        imageHeight = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
        // The size test comes first and keeps the sample product within 64 bits. An 8192 x 8192
        // picture passes with four components and fails with five.
        ok = IsImageSizeAccepted(imageWidth, imageHeight) && image->numcomps > 0 &&
             static_cast<int64_t>(image->numcomps) * imageWidth * imageHeight <= kMaxSamples;
    }
    ok = ok && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    if (ok) {
        // Zero-filled because ConvertImage writes nothing when a grey image's only level component
        // is unreadable.
        decoded = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(imageWidth) * imageHeight * 4, 1));
        ok = decoded != nullptr;
    }
    if (ok) {
        *hasAlpha = ConvertImage(*image, imageWidth, imageHeight, decoded);
        *width = static_cast<int32_t>(imageWidth);
        *height = static_cast<int32_t>(imageHeight);
        *pixels = decoded;
    }
    // Success and failure both pass here, and each handle is released only if it was created.
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
    if (!ok) FreeJp2Image(decoded);
    return ok;
}

// Pairs with the std::calloc in LoadJp2Image; null is fine, as std::free ignores it.
void FreeJp2Image(uint8_t* pixels) {
    std::free(pixels);
}

}  // namespace QN50
