// SPDX-License-Identifier: MIT
#include "shim/win/web_page.h"

#include "shim/win/spawn.h"

#include <string_view>

namespace shim {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool IsWebAddress(const std::string& address) {
    // Longer texts are no address anyone types; the handler's command line stays small.
    if (address.empty() || address.size() > 8192) return false;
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
    return StartProgram("xdg-open", {address});
}

}  // namespace shim
