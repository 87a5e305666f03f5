// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace shim {

// True for the addresses OpenWebPage opens: "http://", "https://" (followed by a host) and "mailto:"
// (followed by something), the scheme in any letter case, with no control bytes or blanks.
bool IsWebAddress(const std::string& address);

// The address to open for a link as content writes it: a name beginning "www." reads as "http://" plus
// the name; empty when the result is no web address by IsWebAddress (surrounding blanks are not trimmed).
std::string WebAddressOfLink(const std::string& link);

// A "mailto:" address with its recipients and only the fields a mail program merely writes into the new
// message ("to", "cc", "bcc", "subject", "body"); others, attachments above all, which some mail programs
// take from the local disk, are dropped. Other addresses come back as they are.
std::string WithPlainMailFields(const std::string& address);

// Opens a web address with the desktop's handler (xdg-open, found on PATH), started directly with the
// address as its one argument, never through a shell; a "mailto:" address keeps its plain fields only
// (WithPlainMailFields). Other addresses (local files, other schemes) are refused. Returns without waiting
// for the handler; false when refused or when it could not be started.
bool OpenWebPage(const std::string& address);

}  // namespace shim
