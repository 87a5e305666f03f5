// SPDX-License-Identifier: MIT
#include "engine/base/settings.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

namespace QN50 {

namespace {

// Keeps named text values in one process-wide map and calls plain function observers after each
// write. SetConfig stores before it notifies, so an observer reading the table finds the new
// value. Lookups do not insert, so asking for an absent key leaves it absent.
std::map<TString, TString>& Store() {
    // Built on first use so that settings may be set and read during static initialisation too.
    static std::map<TString, TString> store;
    return store;
}

std::vector<TSettingObserver>& Observers() {
    static std::vector<TSettingObserver> observers;
    return observers;
}

}  // namespace

void SetConfig(const TString& key, const TString& value) {
    Store()[key] = value;
    // By index: an observer may add observers while it runs.
    const auto& observers = Observers();
    // The size is read again each round, so an observer added meanwhile hears of this change too.
    // A SetConfig made by an observer notifies in full before this loop goes on.
    for (size_t i = 0; i < observers.size(); ++i) observers[i](key, value);
}

TString GetConfig(const TString& key, const TString& defaultValue) {
    const auto& store = Store();
    auto found = store.find(key);
    return found == store.end() ? defaultValue : found->second;
}

bool GetConfigBool(const TString& key) {
    return GetConfig(key).ToInt() != 0;
}

bool HasConfig(const TString& key) {
    return Store().count(key) != 0;
}

void AddSettingObserver(TSettingObserver observer) {
    auto& observers = Observers();
    // Null is refused here because SetConfig calls the entries without a test.
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end()) {
        observers.push_back(observer);
    }
}

void RemoveSettingObserver(TSettingObserver observer) {
    auto& observers = Observers();
    // The others keep their order; an unknown observer changes nothing.
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void ClearConfig() {
    Store().clear();
}

bool IsProgramRecordedSetting(const TString& key) {
    static const char* const kRecorded[] = {"exepath",  "programdir", "startupdir", "installkey",
                                            "userdata", "commondata", "workingdir"};
    return std::any_of(std::begin(kRecorded), std::end(kRecorded),
                       [&key](const char* name) { return key == TString(name); });
}

}  // namespace QN50
