#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <time.h>

class Platform;
struct sqlite3;
struct sqlite3_stmt;

// The per-user settings: application, section, key and one text value, in an
// SQLite file. Names compare without regard to ASCII letter case. Every call
// goes to the file; nothing is cached, so another running copy's save is seen
// at the next read. Before each call the path is looked at again: a file put
// in its place is used from then on, and a deleted one is made anew by the
// next save. A file that is missing reads as empty and is made at the first
// save. When the file cannot be used, every key reads as missing and the user
// is told once; nothing of a file the store refuses is changed. A read that
// fails (another program holds the lock past the busy wait) reads as missing
// and is told once for each run of failed reads; the next read tries afresh.
class SettingsStore final {
public:
    // Long enough for another running copy to finish any one save, short enough
    // that a stuck lock is reported rather than hanging the bar.
    static constexpr int kDefaultBusyTimeoutMs = 5000;
    // No path is longer than this (PATH_MAX less its ending NUL); a longer
    // value is never used as it is (see FetchSetting).
    static constexpr int kLongestValueBytes = 4095;

    // $XDG_CONFIG_HOME/kestavor40/settings.sqlite3, ~/.config when unset, as
    // the system's bytes: a folder name need not be valid text.
    static QByteArray defaultPath();
    // $XDG_CONFIG_HOME, ~/.config when unset or not absolute, without a closing "/".
    static QByteArray configHome();

    SettingsStore(Platform& platform, const QByteArray& nativePath, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    SettingsStore(Platform& platform, const QString& path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored text, or "" when the key is missing. A value that cannot name
    // a file (longer than kLongestValueBytes, or not valid UTF-8) comes back
    // cut to that length, decoded as far as it goes, with a NUL at its end; a
    // NUL stored in a value is returned as it is. A NUL never names a file.
    QString FetchSetting(const QString& app, const QString& section, const QString& key);
    // Sets the key, creating it when missing; false (and the user told) when not saved.
    bool StoreSetting(const QString& app, const QString& section, const QString& key, const QString& value);
    // Removes the key; false (and the user told) when not removed.
    bool RemoveSetting(const QString& app, const QString& section, const QString& key);

    // The saves of one command or of one exit. A failure is told once for the
    // group, and once one save of it has failed the rest are not tried: the
    // store has just refused, and the user waits for a lock only once. Groups
    // may nest; the outermost one counts.
    class SaveGroup final {
    public:
        explicit SaveGroup(SettingsStore& store);
        ~SaveGroup();
        SaveGroup(const SaveGroup&) = delete;
        SaveGroup& operator=(const SaveGroup&) = delete;

    private:
        SettingsStore& m_store;
    };

    // The reads of one handler (a page: its slot and icon keys): one look at
    // the path and one read transaction for all of them, ended with the group,
    // so nothing read is kept from one handler to the next. Once a read of the
    // group has failed the rest are not tried (the user waits for a lock only
    // once), and the failure is told when the outermost group ends. A save in
    // the group ends its transaction first. Groups may nest; no group may be
    // open across a nested event loop (a menu or a box would hold the lock).
    class ReadGroup final {
    public:
        explicit ReadGroup(SettingsStore& store);
        ~ReadGroup();
        ReadGroup(const ReadGroup&) = delete;
        ReadGroup& operator=(const ReadGroup&) = delete;
        // A read of the group has failed so far.
        bool failed() const;

    private:
        SettingsStore& m_store;
    };

    // The system is ending the program: from now on a failure is written to
    // standard error instead of a box that nobody would close, and a lock is
    // waited for briefly.
    void reportOnStandardError();

    // For tests and benchmarks: false once the file has been refused (it is
    // then left alone for the run).
    bool isOpen() const { return m_state != State::Refused; }
    const QString& path() const { return m_path; }

private:
    enum class State {
        Missing, // nothing at the path yet: read as empty, made at the first save
        Open,    // m_db is the file at the path
        Refused, // unusable; told once, never touched again
    };
    // What stat says of the file at the path; another file, or this one
    // rewritten by someone else, gives another value.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        timespec changed{};
        bool operator==(const Identity& other) const;
    };

    // Opens what is at the path, or notes that nothing is; the message for
    // the user when the file cannot be used.
    QString attach();
    QString openFile();
    QString checkOurs();
    // Makes the folder, the file and the table when they are missing, and
    // takes a file out of WAL mode; false (and the user told) on failure.
    bool prepareForWrite();
    bool ensureStatement(sqlite3_stmt*& statement, const char* sql);
    // Reopens the path when it no longer names the file in use; false when
    // the store is (now) unusable.
    bool followPath();
    void rememberIdentity();
    bool runWrite(sqlite3_stmt*& statement, const char* sql, const QString& app, const QString& section,
                  const QString& key, const QString* value);
    // Ends the read transaction of a group, if one is open.
    void endRead();
    // A read failed: told now, or at the end of the outermost read group.
    void readFailed();
    void refuse(const QString& message);
    void close();
    void report(const QString& text);
    void tellNotSaved(const QString& text);

    Platform& m_platform;
    QByteArray m_native;
    QString m_path;
    int m_busyTimeoutMs;
    State m_state = State::Missing;
    Identity m_identity;
    sqlite3* m_db = nullptr;
    bool m_hasTable = false;
    bool m_inWal = false;
    sqlite3_stmt* m_fetch = nullptr;
    sqlite3_stmt* m_store = nullptr;
    sqlite3_stmt* m_remove = nullptr;
    // The box for the current run of failed reads has been shown.
    bool m_readFailureTold = false;
    int m_readDepth = 0;
    bool m_readPathChecked = false; // in the open read group
    bool m_inRead = false;          // a read transaction is open
    bool m_readGroupFailed = false;
    int m_groupDepth = 0;
    bool m_groupFailed = false;
    bool m_toStandardError = false;
};
