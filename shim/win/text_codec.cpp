// SPDX-License-Identifier: MIT
#include "shim/win/text_codec.h"

#include <iconv.h>
#include <cerrno>

namespace shim {

// Converts text with iconv in pieces of up to 256 bytes of output. iconv moves `in` and `inLeft`
// itself, so each round goes on where the last one stopped.
std::string ConvertText(std::string_view text, const char* from, const char* to,
                        std::string_view replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    const bool fromUtf8 = std::string_view(from) == "UTF-8";
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        // E2BIG only means that the buffer was full; its content is already in `out`.
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // Not convertible, or cut short: one character is replaced and the rest goes on.
        out += replacement;
        ++in;
        --inLeft;
        // Continuation bytes (10xxxxxx) go with their lead byte, so a three-byte character yields
        // one replacement.
        while (fromUtf8 && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace shim
