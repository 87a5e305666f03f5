// SPDX-License-Identifier: MIT
#include "player/script/builtin_call.h"

namespace zp {

// Reads a built-in's arguments as numbers: a conversion that fails passes Fail a reason quoting
// the argument, and Fail's false can be returned as the built-in's own result.
std::string Quoted(std::string_view text) {
    constexpr size_t kShown = 64;
    std::string out = "'";
    out.append(text.substr(0, kShown));
    // The cut counts bytes: 64 stay whole, while 65 become the first 64 and three dots.
    if (text.size() > kShown) out += "...";
    return out + "'";
}

bool TBuiltinCall::Fail(std::string reason) const {
    calc_.SetCallMessage(std::move(reason));
    return false;
}

bool TBuiltinCall::Number(int i, double& out) const {
    if (Value(i).ToNumber(out)) return true;
    return Fail("Not a number: " + Quoted(Text(i)));
}

bool TBuiltinCall::Integer(int i, int32_t& out) const {
    if (Value(i).ToInteger(out)) return true;
    return Fail("Not an integer: " + Quoted(Text(i)));
}

bool TBuiltinCall::Truncated(int i, int32_t& out) const {
    if (Value(i).ToTruncated(out)) return true;
    return Fail("Not an integer: " + Quoted(Text(i)));
}

}  // namespace zp
