// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace shim {
struct LocaleFormats;
struct LocalTime;
}  // namespace shim

namespace zp {

// Date-time values of the scripts: days since 1899-12-30 as a 64-bit float, the time of day as the fraction.
// Before that day the whole part counts back and the fraction still counts forward from midnight in size
// (-1.25 is 1899-12-29 06:00). The calendar is the proleptic Gregorian one of the years 1 to 9999; values
// outside it do not decode.
constexpr double kMinDateTime = -693593.0;  // 0001-01-01
constexpr double kMaxDateTime = 2958466.0;  // 10000-01-01, the first value beyond the range

// How dates, times and numbers are written. The player takes them from the system's locale; tests pin them.
// Patterns use the letters of FormatDateTime.
struct TFormatSettings {
    std::string ShortDateFormat = "mm/dd/yyyy";
    std::string LongTimeFormat = "hh:nn:ss";
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string CurrencyString;  // the money sign of Format's "m"
    bool CurrencyAfter = false;  // written after the amount
};

// The settings of a locale's strftime patterns; the defaults above for forms that have no equivalent.
TFormatSettings FormatSettingsFromLocale(const shim::LocaleFormats& locale);

struct TDateParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    int DayOfWeek = 0;  // 1 Sunday to 7 Saturday
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// False for a day that does not exist in years 1 to 9999.
bool EncodeDate(int year, int month, int day, double& out);
// False unless hour < 24, minute < 60, second < 60 and millisecond < 1000 (none negative).
bool EncodeTime(int hour, int minute, int second, int millisecond, double& out);
// False for values outside the calendar range and for NaN and infinities.
bool DecodeDateTime(double value, TDateParts& out);
// A date and a time of day as one value (the date's sign decides the direction of the time).
double ComposeDateTime(double date, double time);
double DateTimeOf(const shim::LocalTime& time);

// The value moved by `months`, the day cut to the last day of the target month, the time kept. False when
// the result leaves the calendar range.
bool IncMonth(double value, int months, double& out);
// The period between two dates in years: each calendar year it touches contributes its part over its own
// length. False outside the calendar range.
bool YearFrac(double from, double to, double& out);

// Writes the value by a FormatDateTime pattern: y, yy, yyyy; m, mm, mmm, mmmm (minutes right after an hour);
// d, dd, ddd, dddd, ddddd (short date); h, hh; n, nn; s, ss; z, zzz; t (short time), tt (long time); c (short
// date and long time); am/pm, a/p, ampm (and a 12-hour clock); "/" and ":" the separators; text in quotes as
// it stands. Letters match in either case. False when the value does not decode.
bool FormatDateTime(std::string_view pattern, double value, const TFormatSettings& settings,
                    std::string& out);

// Reads a date written in the short date form's field order (day, month and year numbers with separators; a
// missing year is `currentYear`, a two-digit year the one within 50 years of it). False when it is none.
bool ParseDate(std::string_view text, const TFormatSettings& settings, int currentYear, double& out);
// Reads a time of day: hours, minutes, optional seconds and milliseconds, optional AM/PM text (hours alone
// with AM/PM too). False when it is none.
bool ParseTime(std::string_view text, const TFormatSettings& settings, double& out);

}  // namespace zp
