// SPDX-License-Identifier: MIT
// Arithmetic built-ins: Abs, Int, Frac, Round, Ceil, Floor, Trunc, Sin, Sign, Cos, Tan, ArcSin, ArcCos,
// ArcTan, Exp, Ln, IntPower, Sqr, Sqrt, Inc, Dec, Min, Max, Mod, Div, Random.
#include "player/script/builtin_call.h"

#include <climits>
#include <cmath>

namespace zp {

namespace {

constexpr double kTwoPow63 = 9223372036854775808.0;

// A float result; NaN and infinities (a domain error or an overflow) fail the call rather than travel on
// into later conversions.
bool FloatResult(TBuiltinCall& c, double v) {
    if (!std::isfinite(v)) return c.Fail("Invalid floating point operation");
    c.SetResult(TValue::Float(v));
    return true;
}

enum class TFloatOp { Abs, Frac, Sin, Cos, Tan, ArcSin, ArcCos, ArcTan, Exp, Ln, Sqr, Sqrt };

double Apply(TFloatOp op, double x) {
    switch (op) {
        case TFloatOp::Abs:
            return std::fabs(x);
        case TFloatOp::Frac:
            return x - std::trunc(x);
        case TFloatOp::Sin:
            return std::sin(x);
        case TFloatOp::Cos:
            return std::cos(x);
        case TFloatOp::Tan:
            return std::tan(x);
        case TFloatOp::ArcSin:
            return std::asin(x);
        case TFloatOp::ArcCos:
            return std::acos(x);
        case TFloatOp::ArcTan:
            return std::atan(x);
        case TFloatOp::Exp:
            return std::exp(x);
        case TFloatOp::Ln:
            return std::log(x);
        case TFloatOp::Sqr:
            return x * x;
        case TFloatOp::Sqrt:
            return std::sqrt(x);
    }
    return x;
}

template <TFloatOp kOp>
bool FloatFunction(TBuiltinCall& c) {
    double x;
    if (!c.Number(0, x)) return false;
    return FloatResult(c, Apply(kOp, x));
}

// Int is Trunc with an int64 result whatever the size.
enum class TWholeOp { Round, Ceil, Floor, Trunc, Int };

// Rounds X by a rule to a whole number that fits 64 bits; the result is an integer, or an int64 when it
// does not fit 32 bits (always for Int).
template <TWholeOp kOp>
bool WholeFunction(TBuiltinCall& c) {
    double x;
    if (!c.Number(0, x)) return false;
    // Round uses the default rounding mode: halves to the even neighbour.
    const double r = kOp == TWholeOp::Round   ? std::nearbyint(x)
                     : kOp == TWholeOp::Ceil  ? std::ceil(x)
                     : kOp == TWholeOp::Floor ? std::floor(x)
                                              : std::trunc(x);
    if (!std::isfinite(r) || r < -kTwoPow63 || r >= kTwoPow63)
        return c.Fail("Not an integer: " + Quoted(c.Text(0)));
    c.SetResult(TValue::FromInt64(static_cast<int64_t>(r), kOp == TWholeOp::Int));
    return true;
}

bool Sign(TBuiltinCall& c) {
    int64_t n;
    if (!c.Value(0).ToInt64(n)) return c.Fail("Not an integer: " + Quoted(c.Text(0)));
    c.SetResult(TValue::ShortInt(static_cast<int8_t>(n > 0 ? 1 : n < 0 ? -1 : 0)));
    return true;
}

bool IntPower(TBuiltinCall& c) {
    double base;
    int32_t exponent;
    if (!c.Number(0, base) || !c.Truncated(1, exponent)) return false;
    return FloatResult(c, std::pow(base, static_cast<double>(exponent)));
}

template <int kSign>
bool Step(TBuiltinCall& c) {
    TValue step = c.Count() == 2 ? c.Value(1) : TValue::Integer(1);
    TValue& x = c.Value(0);
    if (!ApplyBinary(kSign > 0 ? tkPlus : tkMinus, x, step))
        return c.Fail("Values cannot be added: " + Quoted(x.AsText()) + ", " + Quoted(step.AsText()));
    return true;
}

template <bool kMax>
bool Extreme(TBuiltinCall& c) {
    const TVarKind kind = c.Value(0).Kind();
    int best = 0;
    for (int i = 1; i < c.Count(); ++i) {
        if (c.Value(i).Kind() != kind)
            return c.Fail("Values of different kinds: " + Quoted(c.Text(0)) + ", " + Quoted(c.Text(i)));
        int order;
        if (!CompareVars(c.Value(i), c.Value(best), order))
            return c.Fail("Values cannot be compared: " + Quoted(c.Text(i)));
        if (kMax ? order > 0 : order < 0) best = i;
    }
    c.SetResult(c.Value(best));
    return true;
}

template <bool kMod>
bool Divide(TBuiltinCall& c) {
    int32_t a, b;
    if (!c.Integer(0, a) || !c.Integer(1, b)) return false;
    if (b == 0) return c.Fail("Division by zero");
    // The smallest integer divided by -1 does not fit; the quotient wraps as the machine's would, the
    // remainder is 0.
    int32_t r;
    if (b == -1)
        r = kMod ? 0 : static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    else
        r = kMod ? a % b : a / b;
    c.SetResult(TValue::Integer(r));
    return true;
}

bool Random(TBuiltinCall& c) {
    int32_t n;
    if (!c.Integer(0, n)) return false;
    c.SetResult(TValue::Integer(c.Host().Random().Next(n)));
    return true;
}

}  // namespace

void AddMathFunctions(TBuiltinMap& map) {
    map["Abs"] = {CallBuiltin<FloatFunction<TFloatOp::Abs>>, Exactly(1)};
    map["Int"] = {CallBuiltin<WholeFunction<TWholeOp::Int>>, Exactly(1)};
    map["Frac"] = {CallBuiltin<FloatFunction<TFloatOp::Frac>>, Exactly(1)};
    map["Round"] = {CallBuiltin<WholeFunction<TWholeOp::Round>>, Exactly(1)};
    map["Ceil"] = {CallBuiltin<WholeFunction<TWholeOp::Ceil>>, Exactly(1)};
    map["Floor"] = {CallBuiltin<WholeFunction<TWholeOp::Floor>>, Exactly(1)};
    map["Trunc"] = {CallBuiltin<WholeFunction<TWholeOp::Trunc>>, Exactly(1)};
    map["Sin"] = {CallBuiltin<FloatFunction<TFloatOp::Sin>>, Exactly(1)};
    map["Sign"] = {CallBuiltin<Sign>, Exactly(1)};
    map["Cos"] = {CallBuiltin<FloatFunction<TFloatOp::Cos>>, Exactly(1)};
    map["Tan"] = {CallBuiltin<FloatFunction<TFloatOp::Tan>>, Exactly(1)};
    map["ArcSin"] = {CallBuiltin<FloatFunction<TFloatOp::ArcSin>>, Exactly(1)};
    map["ArcCos"] = {CallBuiltin<FloatFunction<TFloatOp::ArcCos>>, Exactly(1)};
    map["ArcTan"] = {CallBuiltin<FloatFunction<TFloatOp::ArcTan>>, Exactly(1)};
    map["Exp"] = {CallBuiltin<FloatFunction<TFloatOp::Exp>>, Exactly(1)};
    map["Ln"] = {CallBuiltin<FloatFunction<TFloatOp::Ln>>, Exactly(1)};
    map["IntPower"] = {CallBuiltin<IntPower>, Exactly(2)};
    map["Sqr"] = {CallBuiltin<FloatFunction<TFloatOp::Sqr>>, Exactly(1)};
    map["Sqrt"] = {CallBuiltin<FloatFunction<TFloatOp::Sqrt>>, Exactly(1)};
    map["Inc"] = {CallBuiltin<Step<1>>, Between(1, 2)};
    map["Dec"] = {CallBuiltin<Step<-1>>, Between(1, 2)};
    map["Min"] = {CallBuiltin<Extreme<false>>, AtLeast(1)};
    map["Max"] = {CallBuiltin<Extreme<true>>, AtLeast(1)};
    map["Mod"] = {CallBuiltin<Divide<true>>, Exactly(2)};
    map["Div"] = {CallBuiltin<Divide<false>>, Exactly(2)};
    map["Random"] = {CallBuiltin<Random>, Exactly(1)};
}

}  // namespace zp
