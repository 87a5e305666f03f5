// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/base/string.h"
#include "engine/files/file.h"
#include "engine/files/prefs_db.h"
#include "engine/ui/text/string_table.h"
#include "game/vp/wrappers.h"

// The player preferences. User indices: 0 and above a player, -1 the install-wide values, -2 the current
// player (install-wide when there is none). A missing value gives the default.
class vpIPrefsDB {
public:
    // Removes the player at the index and commits; an index out of range changes nothing.
    virtual void DeleteUser(int index) = 0;
    virtual int GetNumUsers() = 0;
    // -1 when there is none.
    virtual int GetCurrentUser() = 0;
    // -2 is stored as -1.
    virtual void SetCurrentUser(int user) = 0;
    // Writing for a player at or beyond the player count makes the missing players; with commit the
    // database is written at once.
    virtual void SetString(QN50::TString key, QN50::TString value, int user, bool commit) = 0;
    virtual QN50::TString GetString(QN50::TString key, QN50::TString defaultValue, int user) = 0;
    // Stored as decimal text.
    virtual void SetInt(QN50::TString key, int value, int user, bool commit) = 0;
    virtual int GetInt(QN50::TString key, int defaultValue, int user) = 0;
    virtual ~vpIPrefsDB() = default;
};

// Owns the preferences database it opened ("user:prefsdb.dat", under the game's key).
class vpCPrefsDBKV : public vpIBaseComponentWrapper<QN50::TPrefsDB>, public vpIPrefsDB {
public:
    vpCPrefsDBKV();
    ~vpCPrefsDBKV() override;

    void DeleteUser(int index) override { m_component->DeleteUser(index); }
    int GetNumUsers() override { return m_component->GetUserCount(); }
    int GetCurrentUser() override { return m_component->GetCurrentUser(); }
    void SetCurrentUser(int user) override;
    void SetString(QN50::TString key, QN50::TString value, int user, bool commit) override {
        m_component->SetString(key, value, user, commit);
    }
    QN50::TString GetString(QN50::TString key, QN50::TString defaultValue, int user) override {
        return m_component->GetString(key, defaultValue, user);
    }
    void SetInt(QN50::TString key, int value, int user, bool commit) override {
        m_component->SetInt(key, value, user, commit);
    }
    int GetInt(QN50::TString key, int defaultValue, int user) override {
        return m_component->GetInt(key, defaultValue, user);
    }
};

// A file of the virtual file system, closed until Open succeeds and closed with the object.
class vpIFile {
public:
    // False leaves the file closed.
    virtual bool Open(QN50::TString path, int mode) = 0;
    // 0 while closed.
    virtual int GetLength() = 0;
    // Reads up to count bytes; nothing while closed.
    virtual void Read(void* buffer, int count) = 0;
    virtual ~vpIFile() = default;
};

class vpCFileKV : public vpIBaseComponentRefWrapper<QN50::TFile>, public vpIFile {
public:
    bool Open(QN50::TString path, int mode) override { return m_component.Open(path, mode); }
    int GetLength() override;
    void Read(void* buffer, int count) override;
};

// The localised texts.
class vpIStringTable {
public:
    // The label's text with every argument directive given an empty argument; a missing label gives the
    // table's missing-label text.
    virtual QN50::TString GetString(QN50::TString label) = 0;
    virtual ~vpIStringTable() = default;
};

// A view of the platform's string table (not owned); its own table part stays empty.
class vpCStringTableKV : public vpIComponentWrapper<QN50::TStringTable>, public vpIStringTable {
public:
    explicit vpCStringTableKV(QN50::TStringTable* table) : vpIComponentWrapper<QN50::TStringTable>(table) {}
    QN50::TString GetString(QN50::TString label) override;
};
