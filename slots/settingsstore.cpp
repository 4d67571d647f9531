#include "slots/settingsstore.h"

#include "platform/logging.h"
#include "platform/platform.h"
#include "slots/rules.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <utility>
#include <sqlite3.h>

namespace {

// Written out as users and tools will see it in the file.
constexpr const char* kSchema
    = "CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, "
      "key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID";

constexpr const char* kFetchSql = "SELECT value FROM settings WHERE app = ?1 AND section = ?2 AND key = ?3";
constexpr const char* kStoreSql = "INSERT INTO settings (app, section, key, value) VALUES (?1, ?2, ?3, ?4) "
                                  "ON CONFLICT (app, section, key) DO UPDATE SET value = excluded.value";
constexpr const char* kRemoveSql = "DELETE FROM settings WHERE app = ?1 AND section = ?2 AND key = ?3";

// Long enough for another running copy to finish any one save, short enough
// that a stuck lock is reported rather than hanging the bar.
constexpr int kBusyTimeoutMs = 5000;

const QByteArray kSqliteMagic("SQLite format 3\0", 16);

QString withPath(const char* text, const QString& path)
{
    return QString::fromUtf8(text) + QLatin1Char('<') + PathAsText(QDir::toNativeSeparators(path)) + QLatin1Char('>');
}

QString openFailed(const QString& path)
{
    return withPath("設定ファイルが開けません。設定は読み込まれず、変更も保存されません。確認して下さい", path);
}
QString notSettings(const QString& path)
{
    return withPath("設定ファイルの内容が異常です。設定は読み込まれず、変更も保存されません。確認して下さい", path);
}
QString readOnly(const QString& path)
{
    return withPath("設定ファイルに書き込めません。設定は読み込まれず、変更も保存されません。確認して下さい", path);
}
QString createFailed(const QString& path)
{
    return withPath("設定ファイルが作成できません。設定は読み込まれず、変更も保存されません。確認して下さい", path);
}

bool isFormatError(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Passes rc on; an error code is logged for a developer (the user sees at most one box).
int logged(int rc, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        qCDebug(lcPlatform, "settings store: %s: %s (%d)", what, sqlite3_errstr(rc), rc);
    return rc;
}

bool exec(sqlite3* db, const char* sql)
{
    return logged(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql) == SQLITE_OK;
}

bool bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > INT_MAX)
        return false;
    // constData() is never null, so "" binds as empty text, not as NULL.
    return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool bindNames(sqlite3_stmt* stmt, const QString& app, const QString& section, const QString& key)
{
    return bindText(stmt, 1, app) && bindText(stmt, 2, section) && bindText(stmt, 3, key);
}

// Runs a write statement to its end as one committed transaction.
bool runWrite(sqlite3_stmt* stmt)
{
    const int rc = logged(sqlite3_step(stmt), "write");
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}

} // namespace

QString SettingsStore::defaultPath()
{
    // Relative values are not valid here and are ignored.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kestavor40/settings.sqlite3");
}

SettingsStore::SettingsStore(Platform& platform, const QString& path)
    : m_platform(platform)
    , m_path(path)
{
    const QString failure = open();
    if (!failure.isEmpty()) {
        close();
        m_platform.messageBox(failure);
    }
}

SettingsStore::~SettingsStore() { close(); }

QString SettingsStore::open()
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return openFailed(m_path);

    // SQLite is only let near a file that is empty or starts as a database, so
    // that a file of anything else is never touched. An empty file holds
    // nothing to lose (a first run that was stopped before the first save
    // leaves one, its data still in the write-ahead log) and is set up anew.
    const bool exists = info.exists();
    if (exists) {
        if (!info.isFile())
            return openFailed(m_path);
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return openFailed(m_path);
        const QByteArray head = file.read(kSqliteMagic.size());
        if (!head.isEmpty() && head != kSqliteMagic)
            return notSettings(m_path);
    }

    const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX
        | SQLITE_OPEN_EXRESCODE;
    if (logged(sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, flags, nullptr), "open") != SQLITE_OK)
        return openFailed(m_path);
    // SQLite falls back to reading when it may not write; a store that cannot
    // keep a change is treated as unusable rather than as silently frozen.
    if (sqlite3_db_readonly(m_db, "main") == 1)
        return readOnly(m_path);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    // Reading the catalogue reads the header: a damaged file shows here,
    // before anything is written.
    int objects = 0;
    int settingsTables = 0;
    {
        sqlite3_stmt* stmt = nullptr;
        int rc = logged(sqlite3_prepare_v2(m_db,
                                    "SELECT count(*), count(CASE WHEN type = 'table' AND name = 'settings' THEN 1 END)"
                                    " FROM sqlite_master",
                                    -1, &stmt, nullptr), "reading the catalogue");
        if (rc == SQLITE_OK) {
            rc = logged(sqlite3_step(stmt), "reading the catalogue");
            if (rc == SQLITE_ROW) {
                objects = sqlite3_column_int(stmt, 0);
                settingsTables = sqlite3_column_int(stmt, 1);
            }
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW)
            return isFormatError(rc) ? notSettings(m_path) : openFailed(m_path);
    }
    // Another program's database is not ours to change.
    if (objects > 0 && settingsTables == 0)
        return notSettings(m_path);

    // The mode is kept in the file; when a second copy is switching it at the
    // same moment this may fail, and the file is in WAL mode all the same.
    exec(m_db, "PRAGMA journal_mode = WAL");
    if (!exec(m_db, "PRAGMA synchronous = FULL"))
        return openFailed(m_path);
    // Room for every page of a store with all slots and icon sources filled
    // (about 4 MB), so a fetch costs the same however many keys there are.
    // Pages are checked against the file at every read, so another copy's
    // save is still seen at once.
    exec(m_db, "PRAGMA cache_size = -8192");

    if (settingsTables == 0) {
        // Two copies starting on a new file both get here; the immediate
        // transaction lets one create the table and the other see it.
        bool created = exec(m_db, "BEGIN IMMEDIATE");
        if (created) {
            sqlite3_stmt* stmt = nullptr;
            bool present = false;
            if (sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'", -1,
                                   &stmt, nullptr)
                == SQLITE_OK)
                present = sqlite3_step(stmt) == SQLITE_ROW;
            sqlite3_finalize(stmt);
            created = (present || exec(m_db, kSchema)) && exec(m_db, "COMMIT");
            if (!created)
                exec(m_db, "ROLLBACK");
        }
        if (!created)
            return createFailed(m_path);
    }

    const std::pair<const char*, sqlite3_stmt**> statements[]
        = {{kFetchSql, &m_fetch}, {kStoreSql, &m_store}, {kRemoveSql, &m_remove}};
    for (const auto& [sql, stmt] : statements) {
        if (logged(sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr), sql) != SQLITE_OK)
            return notSettings(m_path);
    }
    return {};
}

void SettingsStore::close()
{
    for (sqlite3_stmt** stmt : {&m_fetch, &m_store, &m_remove}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void SettingsStore::tellNotSaved()
{
    // Once the store refuses changes (a full disk, say), every save of one
    // action would fail alike, and an exit saves the place twice: one box says
    // it until a save works again.
    if (m_writeFailureTold)
        return;
    m_writeFailureTold = true;
    m_platform.messageBox(withPath("設定を保存できませんでした。確認して下さい", m_path));
}

QString SettingsStore::FetchSetting(const QString& app, const QString& section, const QString& key)
{
    if (!m_db)
        return {};
    QString value;
    int rc = SQLITE_MISUSE;
    if (bindNames(m_fetch, app, section, key)) {
        rc = logged(sqlite3_step(m_fetch), "read");
        if (rc == SQLITE_ROW) {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(m_fetch, 0));
            value = QString::fromUtf8(text, sqlite3_column_bytes(m_fetch, 0));
        }
    }
    // Reset at once: a statement left stepping would hold its read snapshot
    // and hide the saves of another running copy.
    sqlite3_reset(m_fetch);
    sqlite3_clear_bindings(m_fetch);
    if (isFormatError(rc)) {
        // A damaged file: from now on it is treated as one that could not be
        // opened, so nothing more is read from it or written to it.
        close();
        if (!m_readFailureTold)
            m_platform.messageBox(notSettings(m_path));
        m_readFailureTold = true;
        return {};
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && !m_readFailureTold) {
        // A page of slots reads ten keys; one box says it for all of them.
        m_readFailureTold = true;
        m_platform.messageBox(withPath("設定ファイルが読めません。確認して下さい", m_path));
    }
    return value;
}

bool SettingsStore::StoreSetting(const QString& app, const QString& section, const QString& key, const QString& value)
{
    // A store that could not be opened has said once that nothing is saved.
    if (!m_db)
        return false;
    if (bindNames(m_store, app, section, key) && bindText(m_store, 4, value) && runWrite(m_store)) {
        m_writeFailureTold = false;
        return true;
    }
    sqlite3_reset(m_store);
    sqlite3_clear_bindings(m_store);
    tellNotSaved();
    return false;
}

bool SettingsStore::RemoveSetting(const QString& app, const QString& section, const QString& key)
{
    if (!m_db)
        return false;
    if (bindNames(m_remove, app, section, key) && runWrite(m_remove)) {
        m_writeFailureTold = false;
        return true;
    }
    sqlite3_reset(m_remove);
    sqlite3_clear_bindings(m_remove);
    tellNotSaved();
    return false;
}
