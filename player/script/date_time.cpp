// SPDX-License-Identifier: MIT
#include "player/script/date_time.h"

#include "player/script/char_case.h"
#include "player/script/token.h"
#include "shim/win/locale_info.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zp {

namespace {

// Converts serial date-times to and from calendar fields and text. A serial value counts days from
// 1899-12-30, with the time as a fraction of a day. SerialOf and CivilOf do the calendar
// arithmetic, and the encode and decode functions add range checks. Formatting decodes once and
// then walks a pattern; parsing reads text by the same settings, which can be derived from a
// locale's strftime patterns. Below day zero the fraction still counts forward in time, so take
// its absolute value and join the parts with ComposeDateTime.
constexpr int64_t kDaysTo1970 = 25569;  // from 1899-12-30
constexpr int64_t kMsPerDay = 86400000;

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// Days since 1899-12-30 of a civil date, without range checks (proleptic Gregorian).
int64_t SerialOf(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted by 399 to round down:
    // year -1 falls in era -1 with yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // From March the month lengths repeat as 31, 30, 31, 30, 31, which is 153 days per five
    // months. 1 March gives 0, 1 April 31 and 1 January 306.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01, era is 4 and doe 135080, so 584388 +
    // 135080 - 719468 is 0 and the result is 25569.
    return era * 146097 + doe - 719468 + kDaysTo1970;
}

// The inverse of SerialOf. Serial 0 gives era 4, yoe 299 and doy 304, which is 1899-12-30.
void CivilOf(int64_t serial, int& y, int& m, int& d) {
    const int64_t z = serial - kDaysTo1970 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count, so that dividing by 365 gives the year of the era,
    // 0 to 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp runs from 0 for March to 11 for February, so 9 is December and 10 is January.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

bool InRange(double value) {
    // A negative value carries its time downward (-1.75 is day -1 at 18:00), so the lower bound
    // lies a day beneath kMinDateTime.
    return std::isfinite(value) && value > kMinDateTime - 1 && value < kMaxDateTime;
}

// Fraction of the day as milliseconds, whatever the sign of the value.
int64_t TimeMs(double value) {
    const double frac = std::fabs(value - std::trunc(value));
    int64_t ms = std::llround(frac * static_cast<double>(kMsPerDay));
    // Rounding can reach a full day. The date has already been taken from the whole part and
    // cannot carry, so the time stops at 23:59:59.999.
    return ms >= kMsPerDay ? kMsPerDay - 1 : ms;
}

// minDigits pads with zeros and does not cut: 5 with two digits gives 05, and 12 with one digit
// gives 12.
void AppendNumber(std::string& out, int value, int minDigits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", minDigits, value);
    out += buf;
}

bool MatchNoCase(std::string_view text, size_t at, std::string_view word) {
    // `at` must not be past the end of the text, or this unsigned subtraction wraps round.
    if (text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (UpperChar1251(static_cast<unsigned char>(text[at + i])) !=
            UpperChar1251(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// True when the pattern holds an AM/PM form outside quoted text (hours then run from 1 to 12).
bool HasAmPm(std::string_view pattern) {
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            // Just the mark that opened the quote closes it, so the other kind can stand inside.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (MatchNoCase(pattern, i, "am/pm") || MatchNoCase(pattern, i, "a/p") ||
                   MatchNoCase(pattern, i, "ampm")) {
            return true;
        }
    }
    return false;
}

// The run of the same letter (either case) starting at `i`.
size_t RunLength(std::string_view pattern, size_t i) {
    const unsigned char c = UpperChar1251(static_cast<unsigned char>(pattern[i]));
    size_t n = 1;
    while (i + n < pattern.size() && UpperChar1251(static_cast<unsigned char>(pattern[i + n])) == c) ++n;
    return n;
}

// Appends to `out` without clearing it, so the nested calls write in place. `p` must come from a
// successful decode, because its month and weekday index the name tables. The nesting count ends a
// settings pattern that refers to itself.
void Format(std::string_view pattern, const TDateParts& p, bool hasTime, const TFormatSettings& s,
            int nesting, std::string& out) {
    // The settings' own patterns may name each other; one level of nesting is all they need.
    if (nesting > 2) return;
    // Searched over the whole pattern up front, since the marker may come after the hours it
    // changes.
    const bool twelve = HasAmPm(pattern);
    // The last letter run, which lets M after H mean minutes. Separators, quoted text and AM/PM
    // forms leave it alone: in "hh:mm" the second run is minutes, in "hh:nn mm" the last is the
    // month.
    char lastToken = 0;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const char up = static_cast<char>(UpperChar1251(static_cast<unsigned char>(c)));
        if (c == '\'' || c == '"') {
            size_t end = pattern.find(c, i + 1);
            // An unclosed quote takes the rest of the pattern; `i` then passes the end and the
            // loop stops.
            if (end == std::string_view::npos) end = pattern.size();
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (c == '/') {
            out += s.DateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += s.TimeSeparator;
            ++i;
            continue;
        }
        if (up == 'A') {
            const bool pm = p.Hour >= 12;
            if (MatchNoCase(pattern, i, "am/pm")) {
                // The marker is copied from the pattern and keeps its case, "AM/PM" giving PM and
                // "am/pm" giving pm. The "ampm" form uses the words of the settings instead.
                out.append(pattern.substr(i + (pm ? 3 : 0), 2));
                i += 5;
            } else if (MatchNoCase(pattern, i, "a/p")) {
                out.append(pattern.substr(i + (pm ? 2 : 0), 1));
                i += 3;
            } else if (MatchNoCase(pattern, i, "ampm")) {
                out += pm ? s.TimePMString : s.TimeAMString;
                i += 4;
            } else {
                // A lone A that starts no marker is plain text.
                out += c;
                ++i;
            }
            continue;
        }
        // Bytes above 0x7F also land here, whether char is signed or not, so Cyrillic text is
        // copied unchanged.
        if (up < 'A' || up > 'Z') {
            out += c;
            ++i;
            continue;
        }
        const size_t n = RunLength(pattern, i);
        switch (up) {
            case 'Y':
                // One or two letters print the year within its century, 2024 as 24; longer runs
                // print at least four digits.
                if (n <= 2)
                    AppendNumber(out, p.Year % 100, 2);
                else
                    AppendNumber(out, p.Year, 4);
                break;
            case 'M':
                if (lastToken == 'H' && n <= 2)
                    AppendNumber(out, p.Minute, static_cast<int>(n));
                else if (n <= 2)
                    AppendNumber(out, p.Month, static_cast<int>(n));
                else
                    out += (n == 3 ? kShortMonths : kLongMonths)[p.Month - 1];
                break;
            case 'D':
                // Up to two letters give the day number, three or four the weekday name, and five
                // or more the whole short date.
                if (n <= 2)
                    AppendNumber(out, p.Day, static_cast<int>(n));
                else if (n <= 4)
                    out += (n == 3 ? kShortDays : kLongDays)[p.DayOfWeek - 1];
                else
                    Format(s.ShortDateFormat, p, hasTime, s, nesting + 1, out);
                break;
            case 'H': {
                int h = p.Hour;
                // On the twelve-hour clock both 0 and 12 show as 12, and 13 shows as 1.
                if (twelve) h = h % 12 == 0 ? 12 : h % 12;
                AppendNumber(out, h, n >= 2 ? 2 : 1);
                break;
            }
            case 'N':
                AppendNumber(out, p.Minute, n >= 2 ? 2 : 1);
                break;
            case 'S':
                AppendNumber(out, p.Second, n >= 2 ? 2 : 1);
                break;
            case 'Z':
                AppendNumber(out, p.Millisecond, n >= 3 ? 3 : 1);
                break;
            case 'T':
                if (n == 1) {
                    // The short time is the long one without its seconds.
                    std::string shortTime = s.LongTimeFormat;
                    // The separators before the seconds go with them: "hh:nn:ss ampm" loses ":ss"
                    // and becomes "hh:nn ampm".
                    const size_t sec = shortTime.find_first_of("sS");
                    if (sec != std::string::npos) {
                        size_t from = sec;
                        while (from > 0 && (shortTime[from - 1] == ':' || shortTime[from - 1] == ' ')) --from;
                        size_t to = sec;
                        while (to < shortTime.size() && (shortTime[to] == 's' || shortTime[to] == 'S')) ++to;
                        shortTime.erase(from, to - from);
                    }
                    Format(shortTime, p, hasTime, s, nesting + 1, out);
                } else {
                    Format(s.LongTimeFormat, p, hasTime, s, nesting + 1, out);
                }
                break;
            case 'C':
                Format(s.ShortDateFormat, p, hasTime, s, nesting + 1, out);
                // Midnight shows as the date alone.
                if (hasTime) {
                    out += ' ';
                    Format(s.LongTimeFormat, p, hasTime, s, nesting + 1, out);
                }
                break;
            default:
                // A letter without a meaning here is copied, the whole run at once.
                out.append(pattern.substr(i, n));
                break;
        }
        lastToken = up;
        i += n;
    }
}

// Digits at `at`, at most `maxDigits` of them; false when there are none.
bool ReadDigits(std::string_view text, size_t& at, size_t maxDigits, int& value, size_t& count) {
    value = 0;
    count = 0;
    while (at < text.size() && IsDigit(static_cast<unsigned char>(text[at]))) {
        // A longer run fails instead of being split, so "12345" with a limit of 4 is refused. The
        // limit also keeps `value` far from overflow.
        if (++count > maxDigits) return false;
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return count > 0;
}

// The finding is in `half`: 0 for no marker, 1 for AM, 2 for PM. A marker found is cut from the
// view together with the spaces round it.
bool StripAmPm(std::string_view& text, const TFormatSettings& s, int& half) {
    half = 0;
    // The settings' words are tried before the English ones, so "AM" and "PM" are still understood
    // under other settings.
    const std::string_view words[] = {s.TimeAMString, s.TimePMString, "AM", "PM"};
    for (int w = 0; w < 4; ++w) {
        const std::string_view word = words[w];
        // An empty word would match at the end of whatever text is given and mark it as having a
        // half of the day.
        if (word.empty()) continue;
        const int which = (w % 2) + 1;
        if (text.size() >= word.size() && MatchNoCase(text, text.size() - word.size(), word)) {
            text = TrimBytes(text.substr(0, text.size() - word.size()));
            half = which;
            return true;
        }
        if (MatchNoCase(text, 0, word)) {
            text = TrimBytes(text.substr(word.size()));
            half = which;
            return true;
        }
    }
    return true;
}

}  // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Needed before the table is indexed; 0 makes each day of such a month out of range.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool EncodeDate(int year, int month, int day, double& out) {
    // Dates are refused, not rolled over: 31 April fails instead of becoming 1 May. `out` is then
    // left untouched.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    out = static_cast<double>(SerialOf(year, month, day));
    return true;
}

bool EncodeTime(int hour, int minute, int second, int millisecond, double& out) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        millisecond < 0 || millisecond >= 1000)
        return false;
    // The largest sum is 86399999 and fits an int. 06:00 gives 21600000 / 86400000, which is 0.25.
    out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) /
          static_cast<double>(kMsPerDay);
    return true;
}

bool DecodeDateTime(double value, TDateParts& out) {
    // Must come before the cast below, because converting NaN or a huge double to an integer is
    // undefined.
    if (!InRange(value)) return false;
    // Truncation toward zero is right for negative values too: -1.25 is day -1, 1899-12-29, at
    // 06:00.
    const int64_t day = static_cast<int64_t>(std::trunc(value));
    if (day < static_cast<int64_t>(kMinDateTime)) return false;
    CivilOf(day, out.Year, out.Month, out.Day);
    const int64_t ms = TimeMs(value);
    out.Hour = static_cast<int>(ms / 3600000);
    out.Minute = static_cast<int>(ms / 60000 % 60);
    out.Second = static_cast<int>(ms / 1000 % 60);
    out.Millisecond = static_cast<int>(ms % 1000);
    // The offset keeps the sum positive for dates from year 1 on, so the remainder is not
    // negative. Day 0 gives 693594 % 7 = 6, hence 7, a Saturday.
    out.DayOfWeek = static_cast<int>((day + 693594) % 7) + 1;
    return true;
}

double ComposeDateTime(double date, double time) {
    // Day -1 at 06:00 is -1.25; adding would give -0.75, which decodes as day 0.
    return date < 0 ? date - time : date + time;
}

double DateTimeOf(const shim::LocalTime& t) {
    // The encoders leave their output alone on failure, so a part they refuse counts as zero.
    double date = 0, time = 0;
    EncodeDate(t.year, t.month, t.day, date);
    EncodeTime(t.hour, t.minute, t.second, t.millisecond, time);
    return ComposeDateTime(date, time);
}

bool IncMonth(double value, int months, double& out) {
    TDateParts p;
    if (!DecodeDateTime(value, p)) return false;
    // Months are counted in 64 bits, so no 32-bit step can overflow the sum.
    const int64_t total = static_cast<int64_t>(p.Year) * 12 + (p.Month - 1) + months;
    // Rounds down for negative totals, which keeps the month within 1 to 12: -1 gives year -1 and
    // month 12.
    const int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
    const int month = static_cast<int>(total - year * 12) + 1;
    if (year < 1 || year > 9999) return false;
    const int y = static_cast<int>(year);
    // The day is held to the length of the new month: 31 January plus one month is 28 or 29
    // February.
    const int day = std::min(p.Day, DaysInMonth(y, month));
    double date;
    if (!EncodeDate(y, month, day, date)) return false;
    // The time comes from the value itself, not from the decoded fields, which are rounded to
    // milliseconds.
    out = ComposeDateTime(date, std::fabs(value - std::trunc(value)));
    return true;
}

bool YearFrac(double from, double to, double& out) {
    // The order of the two dates does not matter, and the result is not negative.
    if (from > to) std::swap(from, to);
    TDateParts a, b;
    if (!DecodeDateTime(from, a) || !DecodeDateTime(to, b)) return false;
    double sum = 0;
    for (int y = a.Year; y <= b.Year; ++y) {
        // Each calendar year's share is divided by that year's own length: 2023-12-31 to
        // 2024-01-02 gives 1/365 + 1/366.
        const double start = y == a.Year ? from : static_cast<double>(SerialOf(y, 1, 1));
        const double end = y == b.Year ? to : static_cast<double>(SerialOf(y + 1, 1, 1));
        sum += (end - start) / (IsLeapYear(y) ? 366.0 : 365.0);
    }
    out = sum;
    return true;
}

bool FormatDateTime(std::string_view pattern, double value, const TFormatSettings& settings,
                    std::string& out) {
    TDateParts p;
    if (!DecodeDateTime(value, p)) return false;
    out.clear();
    // The test uses rounded milliseconds, so a fraction under half a millisecond counts as
    // midnight.
    Format(pattern, p, TimeMs(value) != 0, settings, 0, out);
    return true;
}

bool ParseDate(std::string_view text, const TFormatSettings& settings, int currentYear, double& out) {
    // Field order of the short date form: the first of each of the letters y, m and d.
    std::string order;
    for (char c : settings.ShortDateFormat) {
        const char up = static_cast<char>(UpperChar1251(static_cast<unsigned char>(c)));
        if ((up == 'Y' || up == 'M' || up == 'D') && order.find(up) == std::string::npos) order += up;
    }
    // A short date form that lacks one of the three letters falls back to month, day, year.
    if (order.size() != 3) order = "MDY";

    text = TrimBytes(text);
    int numbers[3];
    size_t digits[3];
    int count = 0;
    size_t at = 0;
    while (at < text.size()) {
        // Text is still left after three numbers and their separator, so the input is refused.
        if (count == 3) return false;
        if (!ReadDigits(text, at, 4, numbers[count], digits[count])) return false;
        ++count;
        if (at == text.size()) break;
        const char sep = text[at];
        if (sep != settings.DateSeparator && sep != '/' && sep != '.' && sep != '-' && sep != ' ')
            return false;
        ++at;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    // A single number is too little; with two, the year is skipped in the field order and
    // currentYear stands.
    if (count < 2) return false;
    int year = currentYear, month = 0, day = 0;
    int next = 0;
    for (char field : order) {
        if (count == 2 && field == 'Y') continue;
        const int v = numbers[next];
        const size_t n = digits[next];
        ++next;
        if (field == 'Y') {
            year = v;
            // Goes by the digits typed, not the value: "24" is placed near the current year, while
            // "0024" stays year 24.
            if (n <= 2) {
                // Places the year from 49 years back to 50 ahead. With currentYear 2024, 74 stays
                // 2074 and 75 becomes 1975; with 1999, 05 first gives 1905 and then 2005.
                year += currentYear / 100 * 100;
                if (year > currentYear + 50) year -= 100;
                if (year <= currentYear - 50) year += 100;
            }
        } else if (field == 'M') {
            month = v;
        } else {
            day = v;
        }
    }
    return EncodeDate(year, month, day, out);
}

bool ParseTime(std::string_view text, const TFormatSettings& settings, double& out) {
    text = TrimBytes(text);
    int half = 0;
    // The marker has to go first, because the number loop below expects the text to end with
    // digits.
    StripAmPm(text, settings, half);
    int parts[3] = {0, 0, 0};
    int millisecond = 0;
    int count = 0;
    size_t at = 0, n;
    while (count < 3) {
        if (!ReadDigits(text, at, 2, parts[count], n)) return false;
        ++count;
        if (at == text.size()) break;
        const char sep = text[at];
        if (count == 3 || (sep != settings.TimeSeparator && sep != ':')) break;
        ++at;
    }
    if (count == 3 && at < text.size() && text[at] == '.') {
        ++at;
        // The digits are a count of milliseconds, so ".250" gives 250.
        if (!ReadDigits(text, at, 3, millisecond, n)) return false;
    }
    // Whatever the loop stopped at and could not read makes the whole text fail.
    if (at != text.size()) return false;
    // A bare hour needs a marker: "3 PM" is accepted and "3" is not.
    if (count < 2 && half == 0) return false;
    int hour = parts[0];
    if (half != 0) {
        if (hour < 1 || hour > 12) return false;
        // The remainder turns 12 into 0 first, so 12 AM is hour 0, 12 PM is 12 and 3 PM is 15.
        hour = hour % 12 + (half == 2 ? 12 : 0);
    }
    return EncodeTime(hour, parts[1], parts[2], millisecond, out);
}

TFormatSettings FormatSettingsFromLocale(const shim::LocaleFormats& locale) {
    TFormatSettings s;
    // A strftime pattern in the letters of FormatDateTime, with the first non-field character as the
    // separator. False for forms without an equivalent.
    auto convert = [](const std::string& from, char defaultSeparator, char& separator, std::string& to) {
        std::string out;
        char sep = 0;
        for (size_t i = 0; i < from.size(); ++i) {
            const char c = from[i];
            if (static_cast<unsigned char>(c) > 126) return false;
            if (c != '%') {
                // The first literal other than a space becomes the separator. Its places are
                // written as the default mark, which Format turns back: "%d.%m.%Y" becomes
                // "dd/mm/yyyy" with '.' as the separator.
                if (!sep && c != ' ') sep = c;
                if (c == sep)
                    out += defaultSeparator;
                else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                    out += std::string("'") + c + "'";
                else
                    out += c;
                continue;
            }
            if (++i == from.size()) return false;
            char f = from[i];
            // The strftime modifiers E and O are skipped, so "%Ey" reads as "%y".
            if ((f == 'E' || f == 'O') && i + 1 < from.size()) f = from[++i];
            switch (f) {
                case 'd':
                    out += "dd";
                    break;
                case 'e':
                    out += "d";
                    break;
                case 'm':
                    out += "mm";
                    break;
                case 'y':
                    out += "yy";
                    break;
                case 'Y':
                    out += "yyyy";
                    break;
                case 'b':
                case 'h':
                    out += "mmm";
                    break;
                case 'B':
                    out += "mmmm";
                    break;
                case 'a':
                    out += "ddd";
                    break;
                case 'A':
                    out += "dddd";
                    break;
                case 'H':
                    out += "hh";
                    break;
                case 'k':
                    out += "h";
                    break;
                // Same letters as the 24-hour field, since Format picks the twelve-hour clock by
                // the AM/PM marker in the pattern.
                case 'I':
                    out += "hh";
                    break;
                case 'l':
                    out += "h";
                    break;
                case 'M':
                    // Minutes are written as N, because M means the month unless it follows the
                    // hours.
                    out += "nn";
                    break;
                case 'S':
                    out += "ss";
                    break;
                case 'p':
                    out += "ampm";
                    break;
                case 'T':
                    out += "hh:nn:ss";
                    sep = sep ? sep : ':';
                    break;
                case 'R':
                    out += "hh:nn";
                    sep = sep ? sep : ':';
                    break;
                case 'r':
                    out += "hh:nn:ss ampm";
                    sep = sep ? sep : ':';
                    break;
                case 'D':
                    out += "mm/dd/yy";
                    sep = sep ? sep : '/';
                    break;
                case 'F':
                    // Written with '/', which Format replaces by the separator, here '-' unless an
                    // earlier one was found.
                    out += "yyyy/mm/dd";
                    sep = sep ? sep : '-';
                    break;
                case '%':
                    out += '%';
                    break;
                default:
                    return false;
            }
        }
        if (out.empty()) return false;
        // The outputs are set after the whole pattern has converted, so a refused one leaves both
        // the defaults in `s` and their separator in place.
        to = out;
        separator = sep ? sep : defaultSeparator;
        return true;
    };
    convert(locale.dateFormat, '/', s.DateSeparator, s.ShortDateFormat);
    convert(locale.timeFormat, ':', s.TimeSeparator, s.LongTimeFormat);
    // An empty word from the locale keeps the default, so "ampm" still has text to print.
    if (!locale.amText.empty()) s.TimeAMString = locale.amText;
    if (!locale.pmText.empty()) s.TimePMString = locale.pmText;
    s.CurrencyString = locale.currency;
    s.CurrencyAfter = locale.currencyAfter;
    return s;
}

}  // namespace zp
