// SPDX-License-Identifier: MIT
#include "shim/win/web_page.h"

#include "shim/win/spawn.h"

#include <algorithm>
#include <string_view>

namespace shim {

namespace {

// Decides which texts may go to the desktop's handler as addresses, and starts it. OpenWebPage
// tests the address, cuts a "mailto:" address down to its plain fields, tests the result again and
// hands it to StartProgram. WebAddressOfLink puts a link from content through the same test.
// Prefixes must be given in lower case, because only the text is lowered for the comparison.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded, as the mail program decodes them.
std::string Decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there: "%3F" becomes "?", while "%3" at the end and "%zz" stay as
        // written. Decoding is a single pass, so "%2526" gives "%26".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The fields a mail program only writes into the new message for the user to see and send.
bool IsPlainMailField(std::string_view name) {
    // The name is decoded before it is compared, so "%74o" counts as "to".
    std::string lower = Decoded(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return lower == "to" || lower == "cc" || lower == "bcc" || lower == "subject" || lower == "body";
}

}  // namespace

std::string WithPlainMailFields(const std::string& address) {
    if (!StartsWithNoCase(address, "mailto:")) return address;
    const size_t query = address.find('?');
    // Without a "?" the position is npos and this takes the whole address.
    std::string result = address.substr(0, query);
    // A "?" or "&" escaped among the recipients would start fields of its own once decoded.
    for (size_t at = result.find('%'); at != std::string::npos; at = result.find('%', at + 1)) {
        const std::string decoded = Decoded(std::string_view(result).substr(at, 3));
        if (decoded == "?" || decoded == "&") {
            // "mailto:a%3Fcc=b" is cut to "mailto:a"; fields after a real "?" are still filtered
            // and added below.
            result.resize(at);
            break;
        }
    }
    if (query == std::string::npos) return result;
    // The first field kept gets the "?", whichever place it had: "?x=1&cc=b" becomes "?cc=b".
    char separator = '?';
    std::string_view fields = std::string_view(address).substr(query + 1);
    while (!fields.empty()) {
        const size_t end = std::min(fields.find('&'), fields.size());
        const std::string_view field = fields.substr(0, end);
        if (IsPlainMailField(field.substr(0, field.find('=')))) {
            result += separator;
            result += field;
            separator = '&';
        }
        // The last field has no "&" after it, so the step is held to what is left.
        fields.remove_prefix(std::min(end + 1, fields.size()));
    }
    return result;
}

bool IsWebAddress(const std::string& address) {
    // Longer texts are no address anyone types; the handler's command line stays small.
    if (address.empty() || address.size() > 8192) return false;
    // Bytes above 127 pass, so unescaped UTF-8 is accepted.
    for (unsigned char c : address)
        if (c <= 32 || c == 127) return false;
    std::string_view rest;
    if (StartsWithNoCase(address, "http://"))
        rest = std::string_view(address).substr(7);
    else if (StartsWithNoCase(address, "https://"))
        rest = std::string_view(address).substr(8);
    else if (StartsWithNoCase(address, "mailto:"))
        return address.size() > 7;
    else
        return false;
    // A host must follow: "http:///etc/passwd" names a local file to some handlers.
    return !rest.empty() && rest.front() != '/' && rest.front() != '\\';
}

std::string WebAddressOfLink(const std::string& link) {
    std::string address = link;
    if (StartsWithNoCase(address, "www.") && address.size() > 4) address.insert(0, "http://");
    return IsWebAddress(address) ? address : std::string();
}

bool OpenWebPage(const std::string& address) {
    if (!IsWebAddress(address)) return false;
    const std::string opened = WithPlainMailFields(address);
    // Filtering can leave nothing to open: "mailto:?x=1" passes the first test but shrinks to
    // "mailto:", which is refused here.
    if (!IsWebAddress(opened)) return false;
    return StartProgram("xdg-open", {opened});
}

}  // namespace shim
