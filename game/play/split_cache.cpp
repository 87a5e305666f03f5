// SPDX-License-Identifier: MIT
#include "game/play/split_cache.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string>
#include <string_view>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file_index.h"

using namespace QN50;

namespace {

// Reads the split cache's text: ParseSplitCoords walks the bytes with one offset, cuts each record
// at its separators and has ReadInt turn the two number fields into ints. SplitLayerName works
// apart from that, reducing an image's file name to a layer name. Nothing is kept between calls.
bool IsStreamSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An int read from the start of a field as `stream >> value` reads it; 0 when there is no number.
int ReadInt(std::string_view field) {
    size_t at = 0;
    while (at < field.size() && IsStreamSpace(field[at])) ++at;
    bool negative = false;
    // One sign at most is taken: "-12" gives -12, but in "+-5" the "-" is no digit, so the field
    // reads as 0.
    if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
    const size_t digits = at;
    while (at < field.size() && field[at] >= '0' && field[at] <= '9') ++at;
    if (at == digits) return 0;
    long long value = 0;
    const auto [end, error] = std::from_chars(field.data() + digits, field.data() + at, value);
    (void)end;
    // The digits are read without their sign into a wider type, so overflow shows before
    // narrowing: "3000000000" gives INT_MAX and "-3000000000" gives INT_MIN.
    if (error == std::errc::result_out_of_range || value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    if (negative) value = -value;
    return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

bool ParseSplitCoords(const uint8_t* bytes, size_t length, std::vector<SplitRecord>& records,
                      const TString& source) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), bytes ? length : 0);
    size_t at = 0;
    // The size is tested first because the subtraction is unsigned and would wrap for data shorter
    // than 2 bytes.
    while (data.size() > 2 && at < data.size() - 2) {
        const size_t nameEnd = data.find(',', at);
        // Each of the first two fields is followed by "," and one more byte (a blank).
        const size_t xStart = nameEnd == std::string_view::npos ? nameEnd : nameEnd + 2;
        // A missing first comma leaves xStart at npos, which also lands here as a record cut
        // short.
        const size_t xEnd = xStart >= data.size() ? std::string_view::npos : data.find(',', xStart);
        if (xEnd == std::string_view::npos) {
            Log(FormatString("'%s': record %d is cut short", source, static_cast<int>(records.size()) + 1));
            return false;
        }
        // Clamped because substr throws when its start lies past the end, as it would when the
        // data stops right at the second comma.
        const size_t yStart = std::min(xEnd + 2, data.size());
        size_t yEnd = data.find('\n', yStart);
        if (yEnd == std::string_view::npos) yEnd = data.size();

        SplitRecord record;
        const std::string_view name = data.substr(at, nameEnd - at);
        record.name = TString(name.data(), static_cast<int32_t>(name.size()));
        record.x = ReadInt(data.substr(xStart, xEnd - xStart));
        record.y = ReadInt(data.substr(yStart, yEnd - yStart));
        records.push_back(record);
        // For "rug.png, 12, 34" and a line feed, the commas are at 7 and 11, x starts at 9, y at
        // 13, the line feed is at 15 and the next record starts at 16.
        at = yEnd + 1;
    }
    return true;
}

TString SplitLayerName(const TString& fileName) {
    std::string name = ToStd(fileName);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    const size_t suffix = name.rfind("-m");
    // The length test comes before the digit is looked at, so a name ending in "-m" stays whole.
    // All text from the suffix on goes: "rug-m12" gives "rug".
    if (suffix != std::string::npos && suffix + 2 < name.size() && name[suffix + 2] >= '0' &&
        name[suffix + 2] <= '9')
        name.erase(suffix);
    return ToEngine(name);
}
