// SPDX-License-Identifier: MIT
#include "player/media/picture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg's header needs the size types of <cstdio> first.
#include <jpeglib.h>

#include "player/script/char_case.h"

namespace zp {

namespace {

// Turns encoded picture bytes into packed ARGB words, top row first. A caller gets a format from
// PictureFormatOfName and passes it to DecodePicture, which clears the result and hands the bytes
// to the decoder of that format. The JPEG and PNG decoders check the size from the header before
// they allocate any pixels. A libjpeg error jumps from JpegErrorExit back into DecodeJpegInto,
// which returns false with the message left in TJpegError for DecodeJpeg to report.
bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// `manager` must stay the first member: libjpeg only knows a pointer to it, and JpegErrorExit
// casts that pointer back to the whole struct.
struct TJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect this handler to return, so it formats the message while `info` is still
// valid and then jumps.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    error->manager.format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Replaces the default handler, which prints messages to stderr.
void JpegNoMessage(j_common_ptr) {}

// libjpeg reports errors by jumping out of the call; nothing with a destructor lives in this frame.
bool DecodeJpegInto(const uint8_t* data, size_t size, TPicture& picture, TJpegError& error) {
    jpeg_decompress_struct info;
    // This fills in all the default handlers, so the two replacements have to come after it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegNoMessage;
    // The direct call gives 0 and decoding goes on; a jump from JpegErrorExit comes back here with
    // 1.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // The size is known once the header is read. A picture of 16384 x 16384 passes the side limit,
    // but its 268435456 pixels exceed the 67108864 allowed.
    if (!PictureSizeAllowed(info.image_width, info.image_height)) {
        std::snprintf(error.message, sizeof(error.message), "a JPEG of %u x %u pixels is refused",
                      info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Packed ARGB words lie in memory as B, G, R, A.
    info.out_color_space = JCS_EXT_BGRA;
    // jpeg_read_header chooses a default output colour space, so ours is set after it, and before
    // this call, which acts on it.
    jpeg_start_decompress(&info);
    picture.Width = static_cast<int>(info.output_width);
    picture.Height = static_cast<int>(info.output_height);
    picture.Pixels.assign(static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height), 0);
    // jpeg_read_scanlines advances output_scanline itself, which ends the loop. At width 100, row
    // 3 starts at Pixels[300].
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            &picture.Pixels[static_cast<size_t>(info.output_scanline) * static_cast<size_t>(picture.Width)]);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

// EndsWith compares exactly, so the name is put in upper case first: "a.Jpg" is a JPEG, while
// "a.jpg.bak" falls through to Bmp.
EPictureFormat PictureFormatOfName(const std::string& name) {
    const std::string upper = UpperCase1251(name);
    if (EndsWith(upper, ".TGA")) return EPictureFormat::Tga;
    if (EndsWith(upper, ".JPG") || EndsWith(upper, ".JPEG")) return EPictureFormat::Jpeg;
    if (EndsWith(upper, ".PNG")) return EPictureFormat::Png;
    return EPictureFormat::Bmp;
}

bool DecodePicture(const uint8_t* data, size_t size, EPictureFormat format, TPicture& picture,
                   std::string* error) {
    // Clears what an earlier decode left, such as Mask or HasAlpha, which not every decoder sets.
    picture = TPicture{};
    switch (format) {
        case EPictureFormat::Bmp:
            return DecodeBmp(data, size, picture, error);
        case EPictureFormat::Tga:
            return DecodeTga(data, size, picture, error);
        case EPictureFormat::Jpeg:
            return DecodeJpeg(data, size, picture, error);
        case EPictureFormat::Png:
            return DecodePng(data, size, picture, error);
    }
    return false;
}

// `error` must point to a string, as a failure writes to it unchecked. The picture is cleared
// then, since an error in the middle of the data leaves some rows decoded.
bool DecodeJpeg(const uint8_t* data, size_t size, TPicture& picture, std::string* error) {
    TJpegError jpegError{};
    if (!DecodeJpegInto(data, size, picture, jpegError)) {
        *error = std::string("JPEG: ") + jpegError.message;
        picture = TPicture{};
        return false;
    }
    picture.HasAlpha = false;
    return true;
}

bool DecodePng(const uint8_t* data, size_t size, TPicture& picture, std::string* error) {
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, data, size) == 0) {
        *error = std::string("PNG: ") + image.message;
        return false;
    }
    if (!PictureSizeAllowed(image.width, image.height)) {
        *error = "a PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " pixels is refused";
        // Reading has begun, so libpng holds memory that this early return must release;
        // png_image_finish_read releases it by itself.
        png_image_free(&image);
        return false;
    }
    // Has to be read before the next line replaces the source's format with the wanted one.
    picture.HasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    picture.Width = static_cast<int>(image.width);
    picture.Height = static_cast<int>(image.height);
    picture.Pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    // A row stride of 0 means rows without padding, which is how Pixels is laid out; no background
    // is needed because the alpha is kept.
    if (png_image_finish_read(&image, nullptr, picture.Pixels.data(), 0, nullptr) == 0) {
        *error = std::string("PNG: ") + image.message;
        picture = TPicture{};
        return false;
    }
    return true;
}

}  // namespace zp
