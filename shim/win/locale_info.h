// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace shim {

// The local wall-clock time.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
LocalTime CurrentLocalTime();
// The local time now as C's asctime writes it, line feed included: "Wed Jun 30 21:49:08 1993\n", in
// English whatever the locale. Empty when the system cannot tell.
std::string LocalTimeText();

// How the user's locale (LC_TIME, LC_MONETARY from the environment) writes dates, times and money, in the
// pattern language of strftime ("%d.%m.%Y", "%H:%M:%S"). Read without changing the process's locale; the
// C locale's forms when the environment names none or one that is not installed.
struct LocaleFormats {
    std::string dateFormat;  // D_FMT
    std::string timeFormat;  // T_FMT
    std::string amText;      // AM_STR
    std::string pmText;      // PM_STR
    std::string currency;    // the currency symbol; "" when it is not plain ASCII
    bool currencyAfter = false;
};
LocaleFormats UserLocaleFormats();

}  // namespace shim
