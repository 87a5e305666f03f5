// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Text between character sets, as the system's converter knows them by name ("UTF-8", "CP1251" ...).
namespace shim {

// `text` from the character set `from` into `to`. A character the target cannot hold, or a sequence that
// is broken in the source, becomes `replacement` once (with a UTF-8 source the whole broken character does)
// and the conversion goes on after it. When the system knows no converter for the pair, the text comes back
// unchanged.
std::string ConvertText(std::string_view text, const char* from, const char* to,
                        std::string_view replacement);

}  // namespace shim
