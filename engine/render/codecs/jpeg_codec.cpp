// SPDX-License-Identifier: MIT
// JPEG through libjpeg over the engine's files. The library's extended colour spaces give the engine's
// 4-byte blue, green, red pixels directly (alpha 255 when decoding, the fourth byte ignored when encoding).
// Fatal library errors jump back to the call's return point; the functions holding it keep their state in
// a struct owned by their caller and create no C++ object.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file.h"
#include "engine/render/codecs/image_codecs.h"

namespace QN50 {

namespace {

// Reads and writes JPEG pictures through libjpeg, with a source and a destination that pass file
// bytes through one 4096-byte buffer each. The public functions open the file, run a worker that
// holds the setjmp point, then destroy the library object and close the file whether the worker
// finished or jumped. The worker installs the error manager before it creates the library object,
// and attaches the file before reading the header or starting compression. Whatever must survive a
// jump lives in the state struct: the created flag, the pixels and the error message.
constexpr size_t kBufferBytes = 4096;
// A limit on the library's own working memory; the decoded pixels come from malloc and are not
// counted in it.
constexpr long kMaxMemoryToUse = 16777216;

// The library knows only pub, and ErrorExit casts its address back to the whole struct, so pub
// must stay the first member.
struct TErrorManager {
    jpeg_error_mgr pub;
    jmp_buf returnPoint;
    char reason[JMSG_LENGTH_MAX];  // the message of the error that ended the work
};

void LogLibraryMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    Log(TString(text));
}

// The message is kept for the caller, who logs it with the file's name.
void ErrorExit(j_common_ptr info) {
    // The message is formatted before the jump, into the caller's state, so it is still readable
    // after the library object is destroyed. The library requires that this handler never returns.
    TErrorManager* error = reinterpret_cast<TErrorManager*>(info->err);
    (*info->err->format_message)(info, error->reason);
    longjmp(error->returnPoint, 1);
}

// The standard error manager with its messages sent to the log and fatal errors jumping back.
jpeg_error_mgr* EngineErrors(TErrorManager& error) {
    jpeg_std_error(&error.pub);
    error.reason[0] = '\0';
    error.pub.error_exit = ErrorExit;
    error.pub.output_message = LogLibraryMessage;
    return &error.pub;
}

// The pub member must stay first, because the callbacks cast info->src back to this struct.
struct TEngineSource {
    jpeg_source_mgr pub;
    TFile* file;
    JOCTET* buffer;
    bool startOfFile;
};

void InitSource(j_decompress_ptr info) {
    reinterpret_cast<TEngineSource*>(info->src)->startOfFile = true;
}

// Refills the whole buffer from the file. A short read is normal, and only a count of zero means
// the end: at the start of the file it is a fatal error, later it yields a made-up end marker.
boolean FillInputBuffer(j_decompress_ptr info) {
    TEngineSource* source = reinterpret_cast<TEngineSource*>(info->src);
    size_t count = FileRead(source->file, source->buffer, kBufferBytes);
    if (count == 0) {
        if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        // A file cut short: end the picture here and let the decoder fill in the rest.
        WARNMS(info, JWRN_JPEG_EOF);
        // The two bytes 0xFF and JPEG_EOI form an end-of-image marker, which stops the decoder
        // asking for more data.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->startOfFile = false;
    return TRUE;
}

// Skips by using up whole buffers, then moving within the last one. With 1000 bytes left and 5000
// to skip, 4000 remain after the first buffer; a full refill of 4096 then leaves 96 bytes unread.
void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void UseEngineSource(j_decompress_ptr info, TFile* file) {
    // The source and its buffer come from the permanent pool, so they last until
    // jpeg_destroy_decompress frees them and need no release of their own.
    TEngineSource* source = static_cast<TEngineSource*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(TEngineSource)));
    source->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kBufferBytes));
    source->file = file;
    source->startOfFile = true;
    source->pub.init_source = InitSource;
    source->pub.fill_input_buffer = FillInputBuffer;
    source->pub.skip_input_data = SkipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = TermSource;
    // An empty buffer makes the library call FillInputBuffer for its first byte.
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    info->src = &source->pub;
}

struct TEngineDestination {
    jpeg_destination_mgr pub;
    TFile* file;
    JOCTET* buffer;
};

void InitDestination(j_compress_ptr info) {
    TEngineDestination* destination = reinterpret_cast<TEngineDestination*>(info->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = kBufferBytes;
}

// The library calls this when the buffer is full, and the whole buffer must be written whatever
// free_in_buffer says at that moment. Both pointer and count are then reset for the next fill.
boolean EmptyOutputBuffer(j_compress_ptr info) {
    TEngineDestination* destination = reinterpret_cast<TEngineDestination*>(info->dest);
    if (FileWrite(destination->file, destination->buffer, kBufferBytes) != kBufferBytes) {
        ERREXIT(info, JERR_FILE_WRITE);
    }
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = kBufferBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    TEngineDestination* destination = reinterpret_cast<TEngineDestination*>(info->dest);
    // The part still unwritten: with 4000 bytes free, 96 are left to write. jpeg_finish_compress
    // triggers this last write, so a compression that ends by a jump skips it.
    size_t used = kBufferBytes - destination->pub.free_in_buffer;
    if (used > 0 && FileWrite(destination->file, destination->buffer, used) != used) {
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

void UseEngineDestination(j_compress_ptr info, TFile* file) {
    TEngineDestination* destination = static_cast<TEngineDestination*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(TEngineDestination)));
    destination->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kBufferBytes));
    destination->file = file;
    destination->pub.init_destination = InitDestination;
    destination->pub.empty_output_buffer = EmptyOutputBuffer;
    destination->pub.term_destination = TermDestination;
    info->dest = &destination->pub;
}

struct TJpegRead {
    TFile* file = nullptr;
    jpeg_decompress_struct info;
    TErrorManager error;
    bool created = false;
    uint8_t* pixels = nullptr;
};

struct TJpegWrite {
    TFile* file = nullptr;
    jpeg_compress_struct info;
    TErrorManager error;
    bool created = false;
};

bool ReadJpegFile(TJpegRead& state) {
    // A fatal error in any later call, including the ERREXIT lines below, lands here a second time
    // with a nonzero value. Cleanup is left to the caller.
    if (setjmp(state.error.returnPoint)) return false;

    jpeg_decompress_struct* info = &state.info;
    info->err = EngineErrors(state.error);
    jpeg_create_decompress(info);
    // Set only once creation has succeeded, so the caller does not destroy an object that was
    // never made.
    state.created = true;
    info->mem->max_memory_to_use = kMaxMemoryToUse;
    UseEngineSource(info, state.file);
    jpeg_read_header(info, TRUE);
    if (!IsImageSizeAccepted(info->image_width, info->image_height)) {
        ERREXIT1(info, JERR_IMAGE_TOO_BIG, kMaxImageSide);
    }
    // Must follow jpeg_read_header, which sets a default output colour space, and precede
    // jpeg_start_decompress, which uses it.
    info->out_color_space = JCS_EXT_BGRA;

    size_t rowBytes = static_cast<size_t>(info->image_width) * 4;
    // Stored in the state at once, so the caller can free it after a jump. A 100 by 50 picture
    // takes 400 bytes a row and 20000 in all.
    state.pixels = static_cast<uint8_t*>(std::malloc(rowBytes * info->image_height));
    if (!state.pixels) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    jpeg_start_decompress(info);
    // The buffer was sized from the header, so the output must have the same size and four bytes a
    // pixel before any row is written into it.
    if (info->output_width != info->image_width || info->output_height != info->image_height ||
        info->output_components != 4) {
        ERREXIT(info, JERR_CONVERSION_NOTIMPL);
    }
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = state.pixels + info->output_scanline * rowBytes;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

bool WriteJpegFile(TJpegWrite& state, float quality, int32_t width, int32_t height, int32_t pitch,
                   const uint8_t* pixels) {
    if (setjmp(state.error.returnPoint)) return false;

    jpeg_compress_struct* info = &state.info;
    info->err = EngineErrors(state.error);
    jpeg_create_compress(info);
    state.created = true;
    UseEngineDestination(info, state.file);
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = 4;
    info->in_color_space = JCS_EXT_BGRX;
    // Needs in_color_space to be set already, since the defaults depend on it, and must come
    // before the quality, which it would otherwise reset.
    jpeg_set_defaults(info);
    // Written so that a NaN quality reads as 0.
    float clamped = quality > 0.0f ? std::min(quality, 1.0f) : 0.0f;
    // A quality of 0.75 becomes 75. The library treats 0 as 1, its lowest setting.
    jpeg_set_quality(info, static_cast<int>(clamped * 100.0f), TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        // Rows are pitch bytes apart, so with a pitch of 512 row 2 starts at byte 1024. The cast
        // is needed because the library's row type is not const; the pixels are only read.
        JSAMPROW row = const_cast<JSAMPROW>(pixels) + static_cast<ptrdiff_t>(info->next_scanline) * pitch;
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

}  // namespace

// On success the caller owns the pixels and releases them with FreeJpegImage; on failure the
// output arguments are left untouched.
bool LoadJpegImage(const TString& path, uint8_t** pixels, int32_t* width, int32_t* height) {
    TJpegRead state;
    state.file = FileOpen(path, kFileRead);
    if (!state.file) return false;
    bool ok = ReadJpegFile(state);
    if (ok) {
        *width = static_cast<int32_t>(state.info.image_width);
        *height = static_cast<int32_t>(state.info.image_height);
    }
    // Also frees the source struct and its buffer, which came from the library's pool.
    if (state.created) jpeg_destroy_decompress(&state.info);
    FileClose(state.file);
    if (!ok) {
        Log(FormatString("Image %s cannot be read: %s", path, state.error.reason));
        FreeJpegImage(state.pixels);
        return false;
    }
    *pixels = state.pixels;
    return true;
}

bool SaveJpegImage(const TString& path, float quality, int32_t width, int32_t height, int32_t pitch,
                   const uint8_t* pixels) {
    // At a width of 100 the pitch must be at least 400. Refusing here, before the file is opened,
    // leaves an existing file alone.
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4) return false;
    TJpegWrite state;
    state.file = FileOpen(path, kFileWrite);
    if (!state.file) return false;
    bool ok = WriteJpegFile(state, quality, width, height, pitch, pixels);
    if (!ok) Log(FormatString("Image %s cannot be written: %s", path, state.error.reason));
    if (state.created) jpeg_destroy_compress(&state.info);
    FileClose(state.file);
    return ok;
}

void FreeJpegImage(uint8_t* pixels) {
    std::free(pixels);
}

}  // namespace QN50
