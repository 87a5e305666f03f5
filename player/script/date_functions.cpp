// SPDX-License-Identifier: MIT
// Date and time built-ins: Now, Date, Time, DateToStr, StrToDate, TimeToStr, StrToTime, FormatDateTime,
// DayOfWeek, IncMonth, DecodeDate, DecodeTime, EncodeDate, EncodeTime, YearDays, YearFrac.
#include "player/script/builtin_call.h"
#include "player/script/date_time.h"

#include <cmath>

namespace zp {

namespace {

// Gives scripts their date and time built-ins as thin wrappers over the calendar code. A wrapper
// converts its arguments, calls the calendar function, then stores a result or fails with a reason
// quoting the input. Dates travel as doubles, whole days plus the time as a fraction of a day. The
// clock and the format settings come from the host. AddDateFunctions ties script names to wrappers
// and states the argument counts that the wrappers rely on when they index arguments.
const char kNoDate[] = "Not a date: ";

// The argument as a date-time that decodes.
bool DateArg(TBuiltinCall& c, int i, double& value, TDateParts& parts) {
    // Number has already left its own reason here, so a plain false keeps that message.
    if (!c.Number(i, value)) return false;
    if (!DecodeDateTime(value, parts)) return c.Fail(kNoDate + Quoted(c.Text(i)));
    return true;
}

bool Now(TBuiltinCall& c) {
    c.SetResult(TValue::DateTime(c.Host().Now()));
    return true;
}

bool Date(TBuiltinCall& c) {
    c.SetResult(TValue::DateTime(std::trunc(c.Host().Now())));
    return true;
}

bool Time(TBuiltinCall& c) {
    const double now = c.Host().Now();
    // Before day zero the fraction is negative as well: -1.25 is 06:00 and must give 0.25.
    c.SetResult(TValue::DateTime(std::fabs(now - std::trunc(now))));
    return true;
}

// Shared by three built-ins; valueIndex is needed because FormatDateTime takes its pattern first
// and its value second.
bool WriteDateTime(TBuiltinCall& c, std::string_view pattern, int valueIndex) {
    double value;
    std::string out;
    if (!c.Number(valueIndex, value)) return false;
    if (!FormatDateTime(pattern, value, c.Host().FormatSettings(), out))
        return c.Fail(kNoDate + Quoted(c.Text(valueIndex)));
    c.SetResult(TValue::String(std::move(out)));
    return true;
}

bool DateToStr(TBuiltinCall& c) {
    return WriteDateTime(c, c.Host().FormatSettings().ShortDateFormat, 0);
}

bool TimeToStr(TBuiltinCall& c) {
    return WriteDateTime(c, c.Host().FormatSettings().LongTimeFormat, 0);
}

bool FormatDateTimeFn(TBuiltinCall& c) {
    // The temporary string from Text(0) lives until the whole call expression ends, so the view of
    // it stays valid inside WriteDateTime.
    return WriteDateTime(c, c.Text(0), 1);
}

bool StrToDate(TBuiltinCall& c) {
    TDateParts today;
    // The current year completes dates typed without a year and places two-digit years; 2000
    // stands in when the host's clock value does not decode.
    if (!DecodeDateTime(c.Host().Now(), today)) today.Year = 2000;
    double value;
    if (!ParseDate(c.Text(0), c.Host().FormatSettings(), today.Year, value))
        return c.Fail(kNoDate + Quoted(c.Text(0)));
    c.SetResult(TValue::DateTime(value));
    return true;
}

bool StrToTime(TBuiltinCall& c) {
    double value;
    if (!ParseTime(c.Text(0), c.Host().FormatSettings(), value))
        return c.Fail("Not a time: " + Quoted(c.Text(0)));
    c.SetResult(TValue::DateTime(value));
    return true;
}

bool DayOfWeek(TBuiltinCall& c) {
    double value;
    TDateParts p;
    if (!DateArg(c, 0, value, p)) return false;
    // 1 is Sunday and 7 is Saturday.
    c.SetResult(TValue::Word(static_cast<uint16_t>(p.DayOfWeek)));
    return true;
}

bool IncMonthFn(TBuiltinCall& c) {
    double value, out;
    int32_t months;
    // A fractional month count loses its fraction: 1.9 moves one month and -1.9 moves one back.
    if (!c.Number(0, value) || !c.Truncated(1, months)) return false;
    // This also fails when the shifted date leaves years 1 to 9999.
    if (!IncMonth(value, months, out)) return c.Fail(kNoDate + Quoted(c.Text(0)));
    c.SetResult(TValue::DateTime(out));
    return true;
}

bool DecodeDate(TBuiltinCall& c) {
    // Checked first, since the parts are handed back by writing to these arguments.
    if (!c.IsVar(1) || !c.IsVar(2) || !c.IsVar(3)) return c.Fail("Variables expected");
    double value;
    TDateParts p;
    if (!DateArg(c, 0, value, p)) return false;
    // Written after the decode has succeeded, so a refused date leaves the caller's variables as
    // they were.
    c.Value(1) = TValue::Word(static_cast<uint16_t>(p.Year));
    c.Value(2) = TValue::Word(static_cast<uint16_t>(p.Month));
    c.Value(3) = TValue::Word(static_cast<uint16_t>(p.Day));
    c.SetResult(c.Value(0));
    return true;
}

bool DecodeTime(TBuiltinCall& c) {
    if (!c.IsVar(1) || !c.IsVar(2) || !c.IsVar(3) || !c.IsVar(4)) return c.Fail("Variables expected");
    double value;
    TDateParts p;
    if (!DateArg(c, 0, value, p)) return false;
    c.Value(1) = TValue::Word(static_cast<uint16_t>(p.Hour));
    c.Value(2) = TValue::Word(static_cast<uint16_t>(p.Minute));
    c.Value(3) = TValue::Word(static_cast<uint16_t>(p.Second));
    c.Value(4) = TValue::Word(static_cast<uint16_t>(p.Millisecond));
    c.SetResult(c.Value(0));
    return true;
}

bool EncodeDateFn(TBuiltinCall& c) {
    int32_t y, m, d;
    if (!c.Truncated(0, y) || !c.Truncated(1, m) || !c.Truncated(2, d)) return false;
    double value;
    // The reason shows the numbers after truncation, as they were tested.
    if (!EncodeDate(y, m, d, value))
        return c.Fail("Invalid date: " + std::to_string(y) + "-" + std::to_string(m) + "-" +
                      std::to_string(d));
    c.SetResult(TValue::DateTime(value));
    return true;
}

bool EncodeTimeFn(TBuiltinCall& c) {
    int32_t h, n, s, ms;
    if (!c.Truncated(0, h) || !c.Truncated(1, n) || !c.Truncated(2, s) || !c.Truncated(3, ms)) return false;
    double value;
    if (!EncodeTime(h, n, s, ms, value))
        return c.Fail("Invalid time: " + std::to_string(h) + ":" + std::to_string(n) + ":" +
                      std::to_string(s) + "." + std::to_string(ms));
    c.SetResult(TValue::DateTime(value));
    return true;
}

bool YearDays(TBuiltinCall& c) {
    double value;
    TDateParts p;
    if (!DateArg(c, 0, value, p)) return false;
    c.SetResult(TValue::Word(IsLeapYear(p.Year) ? 366 : 365));
    return true;
}

bool YearFracFn(TBuiltinCall& c) {
    double from, to, out;
    if (!c.Number(0, from) || !c.Number(1, to)) return false;
    // YearFrac does not say which date it refused, so both are quoted.
    if (!YearFrac(from, to, out)) return c.Fail(kNoDate + Quoted(c.Text(0)) + ", " + Quoted(c.Text(1)));
    c.SetResult(TValue::Float(out));
    return true;
}

}  // namespace

void AddDateFunctions(TBuiltinMap& map) {
    // The map's keys are views; string literals last for the whole program, so the keys stay
    // valid.
    map["Now"] = {CallBuiltin<Now>, Exactly(0)};
    map["Date"] = {CallBuiltin<Date>, Exactly(0)};
    map["Time"] = {CallBuiltin<Time>, Exactly(0)};
    map["DateToStr"] = {CallBuiltin<DateToStr>, Exactly(1)};
    map["StrToDate"] = {CallBuiltin<StrToDate>, Exactly(1)};
    map["TimeToStr"] = {CallBuiltin<TimeToStr>, Exactly(1)};
    map["StrToTime"] = {CallBuiltin<StrToTime>, Exactly(1)};
    map["FormatDateTime"] = {CallBuiltin<FormatDateTimeFn>, Exactly(2)};
    map["DayOfWeek"] = {CallBuiltin<DayOfWeek>, Exactly(1)};
    map["IncMonth"] = {CallBuiltin<IncMonthFn>, Exactly(2)};
    map["DecodeDate"] = {CallBuiltin<DecodeDate>, Exactly(4)};
    map["DecodeTime"] = {CallBuiltin<DecodeTime>, Exactly(5)};
    map["EncodeDate"] = {CallBuiltin<EncodeDateFn>, Exactly(3)};
    map["EncodeTime"] = {CallBuiltin<EncodeTimeFn>, Exactly(4)};
    map["YearDays"] = {CallBuiltin<YearDays>, Exactly(1)};
    map["YearFrac"] = {CallBuiltin<YearFracFn>, Exactly(2)};
}

}  // namespace zp
