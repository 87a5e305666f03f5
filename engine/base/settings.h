// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/string.h"

namespace QN50 {

// The engine's one global table of named text values. Keys are compared exactly; a key that was never set
// is absent, a key set to the empty text is present. The table takes no lock: it is written on the main
// thread only, and other threads read only keys set during start-up.

// Stores the value under the key, inserting or replacing; then tells every setting observer, in the order
// they were added.
void SetConfig(const TString& key, const TString& value);
// The stored value, or the default when the key is absent (a present empty value is returned as is).
TString GetConfig(const TString& key, const TString& defaultValue = TString());
// True when the stored text reads as a non-zero number with atoi's rules: "1" and "2" are true; "0",
// "0x1", "true", "yes" and the empty text are false.
bool GetConfigBool(const TString& key);
// True when the key is present, even with an empty value.
bool HasConfig(const TString& key);
// Empties the table (at platform teardown). Observers are not told.
void ClearConfig();

// True for the settings the program records about itself while it starts: the program file and its folder
// ("exepath", "programdir"), the start-up folder ("startupdir"), the install key made from the program folder
// ("installkey") and the data folders ("userdata", "commondata", "workingdir"). Native libraries and the
// preferences' install key are found through them, so content files (the settings file) may not set them;
// the program's own code and the command line may.
bool IsProgramRecordedSetting(const TString& key);

// Reactions to changed settings that live above this table (the cheat lock of the settings file, the
// platform data): called on the main thread after each SetConfig with the key and the new value. An
// observer may set other settings; adding one that is already there changes nothing.
using TSettingObserver = void (*)(const TString& key, const TString& value);
void AddSettingObserver(TSettingObserver observer);
void RemoveSettingObserver(TSettingObserver observer);

}  // namespace QN50
