// SPDX-License-Identifier: MIT
#include "engine/files/prefs_db.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/files/file_system.h"
#include "engine/files/prefs_storage.h"
#include "engine/files/settings_file.h"

namespace QN50 {

namespace {

// An install identifier is a short name; a longer "install.txt" is not one.
constexpr int64_t kMaxInstallText = 64 * 1024;
// Values up to this size are deciphered on the stack (every fade tick reads a few).
constexpr int32_t kStackValueBytes = 256;

}  // namespace

// The storage has to be open before the install key is chosen, because an empty install.txt is
// answered from the stored "lastkey". Both branches leave a storage to work with, so the steps
// after them are the same for a file and for memory.
TPrefsDB::TPrefsDB(bool commit)
    : m_cipher(GetConfig("encryptionkey")), m_commit(commit), m_storage(new TPrefsStorage(commit)) {
    if (GetConfig("encryptionkey").IsEmpty()) {
        Log("ERROR: No encryption key set before TPrefsDB construction!");
        ReportMissingDataKey();
        // The file's values cannot be read without the key, and any written would be unreadable with it.
        m_storage->OpenInMemory(
            "Preferences: without the data key the preferences are kept in memory for this run");
    } else {
        m_storage->Open(ToStd(ResolvePath("user:prefsdb.dat", false)));
    }
    m_key = ChooseInstallKey();
    std::string lastKey = ToStd(m_key);
    lastKey.push_back('\0');
    // Queued before SelectInstall because adding a new installation row writes the queued values
    // in the same transaction; for a row that exists, "lastkey" waits for the next commit. The
    // zero byte appended above ends the text where ChooseInstallKey reads it back through c_str().
    m_storage->SetMeta("lastkey", lastKey);
    m_storage->SelectInstall(ToStd(m_key));
}

TPrefsDB::~TPrefsDB() {
    if (m_commit) m_storage->Commit();
}

TString TPrefsDB::ChooseInstallKey() {
    TFile file;
    if (file.Open("install.txt", kFileRead)) {
        int64_t length = file.Length();
        if (length > kMaxInstallText) {
            Log(FormatString(
                "Preferences: install.txt (%d bytes) is too long to be an install name; using the "
                "setting instead",
                static_cast<long long>(length)));
        } else if (length > 0) {
            std::string text(static_cast<size_t>(length), '\0');
            // Cut to the count Read returns, so a short read leaves no zero bytes in the name that
            // is enciphered.
            text.resize(file.Read(text.data(), text.size()));
            TString name = ToEngine(text);
            name.ToLower();
            return m_cipher.EncryptString(name);
        } else {
            std::string last;
            if (!m_storage->GetMeta("lastkey", last)) return "unknown";
            // The stored key is already enciphered and is returned unchanged; enciphering it again
            // would select another installation.
            return TString(last.c_str());
        }
    }
    TString name = GetConfig("installkey");
    name.ToLower();
    if (name.IsEmpty()) name = "unknown";
    return m_cipher.EncryptString(name);
}

TString TPrefsDB::GetString(const TString& key, const TString& defaultValue, int user) {
    if (user == -2) user = GetCurrentUser();
    std::string sealed;
    if (!m_storage->GetValue(user, ToStd(key), sealed)) return defaultValue;
    int32_t length = static_cast<int32_t>(sealed.size());
    char stackBuffer[kStackValueBytes];
    std::vector<char> heapBuffer;
    char* plain = stackBuffer;
    // Rounded up to a multiple of 8: 13 stored bytes give 16, while 257 give 264 and so move to
    // the heap.
    int32_t capacity = (length + 7) / 8 * 8;
    if (capacity > kStackValueBytes) {
        heapBuffer.resize(static_cast<size_t>(capacity));
        plain = heapBuffer.data();
    }
    if (m_cipher.Decrypt(sealed.data(), length, plain, capacity, false) != 0) return defaultValue;
    // The cipher's padding is dropped at the first zero byte.
    int32_t plainLength = m_cipher.GetLastLength();
    // The search for the zero byte is bounded by the deciphered length, so text without one is not
    // read past its end.
    return TString(plain, static_cast<int32_t>(strnlen(plain, static_cast<size_t>(plainLength))));
}

bool TPrefsDB::SetString(const TString& key, const TString& value, int user, bool commit) {
    if (user == -2) user = GetCurrentUser() >= 0 ? GetCurrentUser() : -1;
    // An install-wide write may change the current-player key itself, so the cached index is
    // dropped and read again when next needed. SetCurrentUser therefore sets the cache after its
    // own write, not before.
    if (user == -1) m_currentUser = -2;
    if (!Store(key, value, user)) return false;
    if (commit && m_commit) return m_storage->Commit();
    return true;
}

bool TPrefsDB::Store(const TString& key, const TString& value, int user) {
    if (user < -1) return false;
    // Refused before the storage is reached, since SetValue makes every missing player up to the
    // index: 5000 on an empty list would queue 5001 players.
    if (user >= kMaxUsers) {
        Log(FormatString("Preferences: player %d refused (at most %d players)", user, kMaxUsers));
        return false;
    }
    // The call without a buffer only yields the size needed; the second call fills a string of
    // exactly that size.
    int32_t needed = m_cipher.Encrypt(value.CStr(), value.ByteLength(), nullptr, 0, false);
    if (needed <= 0) {
        Log(FormatString("Preferences: the value of %s is too long to store", key));
        return false;
    }
    std::string sealed(static_cast<size_t>(needed), '\0');
    if (m_cipher.Encrypt(value.CStr(), value.ByteLength(), sealed.data(), needed, false) != 0) return false;
    return m_storage->SetValue(user, ToStd(key), sealed);
}

int TPrefsDB::GetInt(const TString& key, int defaultValue, int user) {
    return std::atoi(GetString(key, FormatString("%d", defaultValue), user).CStr());
}

bool TPrefsDB::SetInt(const TString& key, int value, int user, bool commit) {
    return SetString(key, FormatString("%d", value), user, commit);
}

int TPrefsDB::GetUserCount() {
    return m_storage->GetUserCount();
}

bool TPrefsDB::RemoveUser(int index) {
    return m_storage->RemoveUser(index, m_commit);
}

int TPrefsDB::GetCurrentUser() {
    // Reading with user -1 goes straight to the install-wide values, so GetString does not call
    // back into this method.
    if (m_currentUser == -2) m_currentUser = GetInt(m_curUserKey, -1, -1);
    return m_currentUser == -2 ? -1 : m_currentUser;
}

void TPrefsDB::SetCurrentUser(int index) {
    if (index == -2) index = -1;
    SetInt(m_curUserKey, index, -1, false);
    m_currentUser = index;
}

bool TPrefsDB::IsInMemory() const {
    return m_storage->IsInMemory();
}

}  // namespace QN50
