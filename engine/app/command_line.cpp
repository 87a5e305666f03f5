// SPDX-License-Identifier: MIT
#include "engine/app/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace QN50 {

namespace {

// Stores one command-line text for the process and copies values out of such texts. SetCommandLine
// fills a static that GetCommandLine and HasSwitch read, so it has to run before any switch is
// tested. The Parse functions leave that shared text alone: they work on the line they are given,
// find their switch and cut the value out between two pointers. JoinArguments makes a line from
// argv and quotes values with blanks, the form ParseWorkingFolder unquotes again.
TString& CommandLineText() {
    static TString text;
    return text;
}

// The bytes after the first occurrence of the switch; null when it does not occur.
const char* After(const TString& commandLine, const char* name) {
    const char* at = std::strstr(commandLine.CStr(), name);
    return at ? at + std::strlen(name) : nullptr;
}

}  // namespace

void SetCommandLine(const TString& text) {
    CommandLineText() = text;
}

const TString& GetCommandLine() {
    return CommandLineText();
}

bool HasSwitch(const char* name) {
    return std::strstr(GetCommandLine().CStr(), name) != nullptr;
}

bool HasPqSwitch() {
    return HasSwitch("-pq=");
}

TString JoinArguments(int argc, const char* const* argv) {
    TString line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += " ";
        // A null entry counts as an empty argument; its separating space is still written.
        const char* argument = argv[i] ? argv[i] : "";
        if (!std::strpbrk(argument, " \t")) {
            line += argument;
            continue;
        }
        // A switch keeps its name outside the quotes ("-wd=\"a b\""), as it was typed.
        const char* equals = std::strchr(argument, '=');
        // Without an "=" the value starts at the argument itself, so the Append below adds 0 bytes
        // and the whole argument is quoted. For -wd=/tmp/a b the value starts at offset 4: "-wd="
        // stays outside the quotes and /tmp/a b goes inside.
        const char* value = equals ? equals + 1 : argument;
        line.Append(argument, static_cast<int32_t>(value - argument));
        line += "\"";
        line += value;
        line += "\"";
    }
    return line;
}

uint32_t ParseHostWindow(const TString& commandLine) {
    const char* text = After(commandLine, "-wnd=");
    if (!text) return 0;
    // strtoull takes what "%x" takes: blanks, a sign, an optional "0x", hexadecimal digits.
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 16);
    // Reading stops at the first character that is no hexadecimal digit, so later switches do no
    // harm: "-wnd=1A2B --multiple" gives 6699. "-1" wraps to the largest 64-bit value and yields
    // 0.
    if (end == text || errno == ERANGE || value > 0xFFFFFFFFull) return 0;
    return static_cast<uint32_t>(value);
}

TString ParseCheatCode(const TString& commandLine) {
    const char* at = std::strstr(commandLine.CStr(), "--cheat");
    if (!at) return TString();
    const char* end = commandLine.CStr() + commandLine.ByteLength();
    // The switch, then one separator character of any size.
    const char* code = at + 7;
    // The switch is 7 bytes long; when the line ends right there, no separator exists to be
    // measured.
    if (code == end) return TString();
    code += Utf8ByteSpan(code, 1);
    const char* space = std::strchr(code, ' ');
    return TString(code, static_cast<int32_t>((space ? space : end) - code));
}

std::vector<std::pair<TString, TString>> ParseOptions(const TString& commandLine) {
    std::vector<std::pair<TString, TString>> pairs;
    const char* rest = After(commandLine, "options=");
    if (!rest) return pairs;
    while (*rest != '\0' && *rest != ' ') {
        const char* equals = std::strchr(rest, '=');
        if (!equals) break;
        TString name(rest, static_cast<int32_t>(equals - rest));
        rest = equals + 1;
        // The "&" is looked for first and the space only when no "&" is left. With
        // "options=a=1&b=2 -x" the pairs are a=1 and b=2; the rest "-x" has no "=" and ends the
        // loop.
        const char* separator = std::strchr(rest, '&');
        if (!separator) separator = std::strchr(rest, ' ');
        if (separator) {
            pairs.emplace_back(name, TString(rest, static_cast<int32_t>(separator - rest)));
            rest = separator + 1;
        } else {
            pairs.emplace_back(name, TString(rest));
            rest = "";
        }
    }
    return pairs;
}

bool ParseWorkingFolder(const TString& commandLine, TString* folder) {
    const char* text = After(commandLine, "-wd=");
    if (!text) return false;
    const char* end = nullptr;
    if (*text == '"') {
        ++text;
        // When the closing quote is missing, end is null and the folder is the whole rest of the
        // line.
        end = std::strchr(text, '"');
    } else {
        end = std::strchr(text, ' ');
    }
    *folder = end ? TString(text, static_cast<int32_t>(end - text)) : TString(text);
    return true;
}

TString ParseHostProgram(const TString& commandLine) {
    const char* text = After(commandLine, "-host=");
    if (!text) return TString();
    size_t length = std::strcspn(text, " ");
    if (length > 259) length = 259;
    return TString(text, static_cast<int32_t>(length));
}

}  // namespace QN50
