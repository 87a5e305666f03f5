// SPDX-License-Identifier: MIT
#include "game/vp/prefs.h"

#include <climits>

using namespace QN50;

vpCPrefsDBKV::vpCPrefsDBKV() : vpIBaseComponentWrapper<TPrefsDB>(new TPrefsDB(true)) {}

vpCPrefsDBKV::~vpCPrefsDBKV() {
    delete m_component;
}

void vpCPrefsDBKV::SetCurrentUser(int user) {
    m_component->SetCurrentUser(user);
}

int vpCFileKV::GetLength() {
    const int64_t length = m_component.Length();
    // Clamped because the interface returns int: a file of 3,000,000,000 bytes reports
    // 2,147,483,647 instead of a negative length.
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

void vpCFileKV::Read(void* buffer, int count) {
    // The count is tested before the cast, since a negative one would turn into a huge size_t.
    if (buffer && count > 0) m_component.Read(buffer, static_cast<size_t>(count));
}

TString vpCStringTableKV::GetString(TString label) {
    return m_component ? m_component->GetString(label, TString(), TString(), TString(), TString(), TString())
                       : TString("#####");
}
