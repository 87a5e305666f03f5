// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"

namespace QN50 {

// The engine's one global table of named text values. Keys are compared exactly; a key that was never set
// is absent, a key set to the empty text is present. The table takes no lock: it is written on the main
// thread only, and other threads read only keys set during start-up.

// Stores the value under the key, inserting or replacing.
void SetConfig(const TString& key, const TString& value);
// The stored value, or the default when the key is absent (a present empty value is returned as is).
TString GetConfig(const TString& key, const TString& defaultValue = TString());
// True when the stored text reads as a non-zero number with atoi's rules: "1" and "2" are true; "0",
// "0x1", "true", "yes" and the empty text are false.
bool GetConfigBool(const TString& key);
// Empties the table (at platform teardown).
void ClearConfig();

}  // namespace QN50
