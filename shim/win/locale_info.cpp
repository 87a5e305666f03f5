// SPDX-License-Identifier: MIT
#include "shim/win/locale_info.h"

#include <ctime>

#include <langinfo.h>
#include <locale.h>

namespace shim {

namespace {

// Bytes 32 to 126 pass, so control characters and multibyte UTF-8 letters fail; an empty string
// passes.
bool IsPlainAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c < 32 || c > 126) return false;
    return true;
}

}  // namespace

LocalTime CurrentLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    LocalTime t;
    // tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second reads as the second before it
    // Taken from the same clock reading as the seconds, so the two belong together; 987654321 ns
    // gives 987.
    t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    tm parts{};
    char text[64] = {};
    if (!localtime_r(&now, &parts) || !asctime_r(&parts, text)) return std::string();
    return text;
}

LocaleFormats UserLocaleFormats() {
    locale_t loc = newlocale(LC_TIME_MASK | LC_MONETARY_MASK, "", nullptr);
    // When the environment's locale cannot be loaded, the C locale is tried; the fixed texts below
    // serve only if that fails too.
    if (!loc) loc = newlocale(LC_TIME_MASK | LC_MONETARY_MASK, "C", nullptr);
    LocaleFormats f;
    if (!loc) {
        f.dateFormat = "%m/%d/%y";
        f.timeFormat = "%H:%M:%S";
        f.amText = "AM";
        f.pmText = "PM";
        return f;
    }
    f.dateFormat = nl_langinfo_l(D_FMT, loc);
    f.timeFormat = nl_langinfo_l(T_FMT, loc);
    f.amText = nl_langinfo_l(AM_STR, loc);
    f.pmText = nl_langinfo_l(PM_STR, loc);
    // CRNCYSTR is the symbol preceded by "-" (before the amount), "+" (after it) or "." (in place of the
    // decimal point).
    std::string currency = nl_langinfo_l(CRNCYSTR, loc);
    if (!currency.empty()) {
        // "+kr" sets currencyAfter and leaves "kr"; "-$" leaves the flag false and "$" as the
        // symbol.
        f.currencyAfter = currency[0] == '+';
        currency.erase(0, 1);
    }
    if (IsPlainAscii(currency)) f.currency = currency;
    // A locale without a 12-hour clock may have empty texts here; they pass the test and stay
    // empty.
    if (!IsPlainAscii(f.amText)) f.amText = "AM";
    if (!IsPlainAscii(f.pmText)) f.pmText = "PM";
    // The strings nl_langinfo_l returns belong to loc, so it is freed only after they have been
    // copied.
    freelocale(loc);
    return f;
}

}  // namespace shim
