// SPDX-License-Identifier: MIT
#include "engine/base/settings.h"

#include <map>

namespace QN50 {

namespace {

std::map<TString, TString>& Store() {
    // Built on first use so that settings may be set and read during static initialisation too.
    static std::map<TString, TString> store;
    return store;
}

}  // namespace

void SetConfig(const TString& key, const TString& value) {
    Store()[key] = value;
}

TString GetConfig(const TString& key, const TString& defaultValue) {
    const auto& store = Store();
    auto found = store.find(key);
    return found == store.end() ? defaultValue : found->second;
}

bool GetConfigBool(const TString& key) {
    return GetConfig(key).ToInt() != 0;
}

void ClearConfig() {
    Store().clear();
}

}  // namespace QN50
