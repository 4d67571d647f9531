#pragma once

#include <QString>
#include <memory>

class Platform;
struct sqlite3;
struct sqlite3_stmt;

// The per-user settings: application, section, key and one text value, in an
// SQLite file. Names compare without regard to ASCII letter case. Every call
// goes to the file; nothing is cached, so another running copy's save is seen
// at the next read. When the file cannot be used, every key reads as missing
// and the user is told once.
class SettingsStore final {
public:
    // $XDG_CONFIG_HOME/kestavor40/settings.sqlite3, ~/.config when unset.
    static QString defaultPath();

    SettingsStore(Platform& platform, const QString& path);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored text, or "" when the key is missing.
    QString FetchSetting(const QString& app, const QString& section, const QString& key);
    // Sets the key, creating it when missing; false (and the user told) when not saved.
    bool StoreSetting(const QString& app, const QString& section, const QString& key, const QString& value);
    // Removes the key; false (and the user told) when not removed.
    bool RemoveSetting(const QString& app, const QString& section, const QString& key);

    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }

private:
    // Opens and checks the file; on failure returns the message for the user
    // and leaves m_db null.
    QString open();
    void close();
    void tellNotSaved();

    Platform& m_platform;
    QString m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_fetch = nullptr;
    sqlite3_stmt* m_store = nullptr;
    sqlite3_stmt* m_remove = nullptr;
    bool m_readFailureTold = false;
    bool m_writeFailureTold = false;
};
