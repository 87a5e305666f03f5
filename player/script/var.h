// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <climits>
#include <string>
#include <string_view>

namespace zp {

// The value kinds of the script language. Small unsigned and signed kinds come from particular built-ins
// (NOT gives a byte, Sign a shortint, the date parts words); a longword is also an element reference.
enum class TVarKind : uint8_t {
    Empty,
    Integer,   // signed 32-bit
    Byte,      // unsigned 8-bit
    ShortInt,  // signed 8-bit
    Word,      // unsigned 16-bit
    LongWord,  // unsigned 32-bit; element references
    Int64,
    Float,     // 64-bit
    DateTime,  // 64-bit float: days since 1899-12-30, time of day as the fraction
    Boolean,
    String,  // 8-bit bytes (code page 1251)
};

// A variant value. Integer kinds keep their value in one 64-bit field, the float kinds in a double.
class TValue {
public:
    TValue() = default;

    static TValue Integer(int32_t v) { return TValue(TVarKind::Integer, v); }
    static TValue Byte(uint8_t v) { return TValue(TVarKind::Byte, v); }
    static TValue ShortInt(int8_t v) { return TValue(TVarKind::ShortInt, v); }
    static TValue Word(uint16_t v) { return TValue(TVarKind::Word, v); }
    static TValue LongWord(uint32_t v) { return TValue(TVarKind::LongWord, v); }
    static TValue Int64(int64_t v) { return TValue(TVarKind::Int64, v); }
    static TValue Float(double v);
    static TValue DateTime(double v);
    static TValue Boolean(bool v) { return TValue(TVarKind::Boolean, v ? 1 : 0); }
    static TValue String(std::string v);
    // The narrowest of Integer and Int64 that holds the value (Int64 when `wide` is set).
    static TValue FromInt64(int64_t v, bool wide = false);

    TVarKind Kind() const { return kind_; }
    bool IsEmpty() const { return kind_ == TVarKind::Empty; }
    bool IsString() const { return kind_ == TVarKind::String; }
    bool IsBoolean() const { return kind_ == TVarKind::Boolean; }
    bool IsFloatKind() const { return kind_ == TVarKind::Float || kind_ == TVarKind::DateTime; }
    // Integer, Byte, ShortInt, Word, LongWord or Int64.
    bool IsIntegerKind() const;
    bool IsElementRef() const { return kind_ == TVarKind::LongWord; }

    // Raw access: the integer of an integer kind or boolean, the double of a float kind, the bytes of a
    // string.
    int64_t RawInt() const { return int_; }
    double RawFloat() const { return float_; }
    const std::string& RawString() const { return str_; }

    void Clear();
    // The same as `*this = other`, cheaper when neither holds text.
    void Assign(const TValue& other) {
        if (other.kind_ == TVarKind::String || kind_ == TVarKind::String) {
            *this = other;
            return;
        }
        kind_ = other.kind_;
        int_ = other.int_;
        float_ = other.float_;
    }
    // In place, as assigning FromInt64(v, wide) or Boolean(v) would.
    void AssignInteger(int64_t v, bool wide = false) {
        kind_ = !wide && v >= INT32_MIN && v <= INT32_MAX ? TVarKind::Integer : TVarKind::Int64;
        int_ = v;
        float_ = 0;
        str_.clear();
    }
    void AssignBoolean(bool v) {
        kind_ = TVarKind::Boolean;
        int_ = v ? 1 : 0;
        float_ = 0;
        str_.clear();
    }

    // Conversions of the script library; each returns false when the value does not convert.
    // As text: strings as they are, numbers in decimal, booleans "True"/"False", dates as ISO text.
    std::string AsText() const;
    // As number (64-bit float); strings must hold a number. Booleans are -1 and 0.
    bool ToNumber(double& out) const;
    // As a signed 32-bit integer: floats rounded to the nearest, halves to the even neighbour; strings read
    // as numbers. NaN, infinities and values outside the range do not convert.
    bool ToInteger(int32_t& out) const;
    // As above but 64-bit.
    bool ToInt64(int64_t& out) const;
    // As number, then truncated toward zero to a 32-bit integer.
    bool ToTruncated(int32_t& out) const;
    // As a condition: a boolean as it is, a number true when not 0, text "TRUE"/"FALSE" (any case) or a
    // number.
    bool ToBoolean(bool& out) const;

    bool operator==(const TValue& other) const;

private:
    TValue(TVarKind kind, int64_t v) : kind_(kind), int_(v) {}

    TVarKind kind_ = TVarKind::Empty;
    int64_t int_ = 0;
    double float_ = 0;
    std::string str_;
};

// A named value: interpreter variables, element variables, built-in arguments and results.
struct TVar {
    std::string Name;  // upper case
    TValue Value;
};

inline bool IsStringVar(const TVar& v) {
    return v.Value.IsString();
}

// Kind names as the tests and the harness print them ("integer", "string" ...).
std::string_view KindName(TVarKind kind);

// Decimal text of a float with up to `significant` digits (1 to 17), "E" exponents beyond that range
// ("1.5E-7").
std::string FloatToText(double v, int significant = 15);

// Reads a number the way script literals and numeric strings are read: the text is trimmed and may hold
// only digits, '.', ',', '+' and '-'; a lone '.' or ',' separator is the decimal point (the other kind is
// then dropped as a thousands separator). The whole text must be consumed.
bool ParseNumber(std::string_view text, double& out);

// Reads a string as a number value: an Integer when it is a whole number within 32 bits, else a Float.
bool StringToNumberValue(std::string_view text, TValue& out);

// Order of two values for CASE: false when exactly one is a string or they do not compare; else order is
// 1 when a > b, -1 when a < b, 0 otherwise.
bool CompareVars(const TValue& a, const TValue& b, int& order);

// Applies a binary operator (a token kind) to left and right, leaving the result in left. False when the
// operands do not suit the operator ("Invalid operand types"). Double-quoted text ids must have been
// resolved by the caller.
bool ApplyBinary(int opKind, TValue& left, const TValue& right);

// Applies a prefix operator: '-' negates, '+' keeps, NOT gives the byte 1 for a value equal to 0, else 0.
bool ApplyUnary(int opKind, TValue& value);

}  // namespace zp
