#include "settings/settingsstore.h"

#include "platform/logging.h"
#include "platform/platform.h"
#include "settings/conversions.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
#include <pwd.h>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written out as users and tools will see it in the file.
constexpr const char* kSchema =
    "CREATE TABLE settings (app TEXT NOT NULL COLLATE NOCASE, section TEXT NOT NULL COLLATE NOCASE, "
    "key TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL, PRIMARY KEY (app, section, key)) WITHOUT ROWID";

constexpr const char* kFetchSql = "SELECT value FROM settings WHERE app = ?1 AND section = ?2 AND key = ?3";
constexpr const char* kStoreSql = "INSERT INTO settings (app, section, key, value) VALUES (?1, ?2, ?3, ?4) "
                                  "ON CONFLICT (app, section, key) DO UPDATE SET value = excluded.value";
constexpr const char* kRemoveSql = "DELETE FROM settings WHERE app = ?1 AND section = ?2 AND key = ?3";

// When the system ends the program it waits only a few seconds more.
constexpr int kClosingBusyTimeoutMs = 1000;

constexpr char kSqliteMagic[] = "SQLite format 3"; // and its NUL: 16 bytes
constexpr int kHeaderBytes = 100;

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
QString notSaved(const QString& path) { return withPath("設定を保存できませんでした。確認して下さい", path); }

bool isFormatError(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Passes rc on; an error code is logged for a developer (the user sees at most one box).
int logged(int rc, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        qCDebug(lcSettings, "settings store: %s: %s (%d)", what, sqlite3_errstr(rc), rc);
    return rc;
}

// Opens a connection; the first one sets SQLite up for this program. Its page
// cache would start with room for 20 pages laid out and linked at once, 20 pages
// of memory touched before the first read; a store needs two or three pages to
// start, so pages are taken one at a time, as they are read.
int openConnection(const QByteArray& path, sqlite3** db, int flags)
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        return true;
    }();
    Q_UNUSED(configured);
    return sqlite3_open_v2(path.constData(), db, flags, nullptr);
}

bool exec(sqlite3* db, const char* sql)
{
    return logged(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql) == SQLITE_OK;
}

// Runs a query for its first row and reads that row's columns as integers;
// the code of the step, SQLITE_ROW when there was a row.
int queryInts(sqlite3* db, const char* sql, std::initializer_list<int*> columns)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = logged(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql);
    if (rc == SQLITE_OK) {
        rc = logged(sqlite3_step(stmt), sql);
        int i = 0;
        for (int* column : columns)
            *column = rc == SQLITE_ROW ? sqlite3_column_int(stmt, i++) : 0;
    }
    sqlite3_finalize(stmt);
    return rc;
}

// The first column of the first row as text; empty when there is none.
std::string queryText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    std::string text;
    if (logged(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql) == SQLITE_OK
        && logged(sqlite3_step(stmt), sql) == SQLITE_ROW) {
        if (const unsigned char* value = sqlite3_column_text(stmt, 0))
            text = reinterpret_cast<const char*>(value);
    }
    sqlite3_finalize(stmt);
    return text;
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

// A stored value as the text callers get (see FetchSetting).
QString valueText(const char* data, qsizetype size)
{
    const bool tooLong = size > SettingsStore::kLongestValueBytes;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder(QByteArrayView(data, std::min<qsizetype>(size, SettingsStore::kLongestValueBytes)));
    if (tooLong || decoder.hasError())
        text += QChar(u'\0');
    return text;
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// True when the folders up to the file can be made: the nearest folder that
// exists may be written to. Nothing is made here.
bool canBeMade(const QByteArray& file)
{
    for (QByteArray dir = parentOf(file);; dir = parentOf(dir)) {
        struct stat st { };
        if (::stat(dir.constData(), &st) == 0)
            return S_ISDIR(st.st_mode) && ::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) == 0;
        if (errno != ENOENT || dir == "/" || dir == ".")
            return false;
    }
}

bool makeFolders(const QByteArray& dir)
{
    struct stat st { };
    if (::stat(dir.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT || dir == "/" || dir == ".")
        return false;
    if (!makeFolders(parentOf(dir)))
        return false;
    // What a user runs is theirs alone to see: folders made here are private.
    return ::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST;
}

// Makes the store's file, empty and private (SQLite would make it readable to
// all); a file already there is left as it is.
bool makePrivateFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

// The first bytes of the file, or nullopt when it cannot be read.
std::optional<QByteArray> headOf(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    QByteArray head(kHeaderBytes, '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    head.truncate(got);
    return head;
}

} // namespace

bool SettingsStore::Identity::operator==(const Identity& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
        && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

QByteArray SettingsStore::configHome()
{
    // Relative values are not valid here and are ignored. The bytes are used
    // as they are: a folder's name need not be valid text.
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    if (!base.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/')) {
            // No HOME: the account's own home folder.
            const passwd* account = ::getpwuid(::getuid());
            home = account && account->pw_dir ? QByteArray(account->pw_dir) : QByteArray("/");
        }
        while (home.endsWith('/'))
            home.chop(1);
        base = home + "/.config";
    }
    while (base.endsWith('/'))
        base.chop(1);
    return base;
}

QByteArray SettingsStore::defaultPath() { return configHome() + "/kestavor40/settings.sqlite3"; }

SettingsStore::SettingsStore(Platform& platform, const QByteArray& nativePath, int busyTimeoutMs)
    : m_platform(platform)
    , m_native(nativePath)
    , m_path(QFile::decodeName(nativePath))
    , m_busyTimeoutMs(busyTimeoutMs)
{
    const QString failure = attach();
    if (!failure.isEmpty())
        refuse(failure);
}

SettingsStore::SettingsStore(Platform& platform, const QString& path, int busyTimeoutMs)
    : SettingsStore(platform, QFile::encodeName(path), busyTimeoutMs)
{
}

SettingsStore::~SettingsStore() { close(); }

QString SettingsStore::attach()
{
    struct stat st { };
    if (::stat(m_native.constData(), &st) != 0) {
        // Nothing there yet: made at the first save. A store that could never
        // be made (a file where a folder should be, a folder that may not be
        // written) is said at once, as a file that cannot be opened.
        if (errno != ENOENT || !canBeMade(m_native))
            return openFailed(m_path);
        m_state = State::Missing;
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return openFailed(m_path);
    return openFile();
}

QString SettingsStore::openFile()
{
    // SQLite is only let near a file that is empty or starts as a database, so
    // that a file of anything else is never touched. An empty file holds
    // nothing to lose and is set up at the first save.
    const std::optional<QByteArray> head = headOf(m_native);
    if (!head)
        return openFailed(m_path);
    if (!head->isEmpty() && !head->startsWith(QByteArrayView(kSqliteMagic, sizeof kSqliteMagic)))
        return notSettings(m_path);
    // Bytes 18 and 19 are 2 in a file in WAL mode.
    const bool inWal = head->size() >= 20 && head->at(18) == 2 && head->at(19) == 2;

    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (logged(openConnection(m_native, &m_db, flags), "open") != SQLITE_OK)
        return openFailed(m_path);
    m_state = State::Open;
    // SQLite falls back to reading when it may not write; a store that cannot
    // keep a change is treated as unusable rather than as silently frozen.
    if (sqlite3_db_readonly(m_db, "main") == 1)
        return readOnly(m_path);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);

    // Nothing is written before the file is known to be ours.
    const QString notOurs = checkOurs();
    if (!notOurs.isEmpty())
        return notOurs;
    m_inWal = inWal;

    // Settings of this connection only; neither writes to the file.
    if (!exec(m_db, "PRAGMA synchronous = FULL"))
        return openFailed(m_path);
    // Room for every page of a store with all slots and icon sources filled
    // (about 4 MB), so a fetch costs the same however many keys there are.
    // Pages are checked against the file at every read, so another copy's
    // save is still seen at once.
    exec(m_db, "PRAGMA cache_size = -8192");
    if (m_hasTable
        && sqlite3_prepare_v3(m_db, kFetchSql, -1, SQLITE_PREPARE_PERSISTENT, &m_fetch, nullptr) != SQLITE_OK)
        return openFailed(m_path);
    rememberIdentity();
    return {};
}

QString SettingsStore::checkOurs()
{
    // Reading the catalogue reads the header: a damaged file shows here.
    // A table this program made reads back exactly as it was written; that
    // alone is enough, which keeps a start short. The rows are compared here:
    // the plainest query is the quickest one for SQLite to make.
    int objects = 0;
    int tables = 0;
    int asMade = 0;
    sqlite3_stmt* stmt = nullptr;
    int rc = logged(sqlite3_prepare_v2(m_db, "SELECT type, name, sql FROM sqlite_master", -1, &stmt, nullptr),
                    "catalogue");
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = logged(sqlite3_step(stmt), "catalogue");
        if (rc != SQLITE_ROW)
            break;
        ++objects;
        // Only text equals text, byte for byte, as in SQL.
        const auto is = [stmt](int i, std::string_view value) {
            if (sqlite3_column_type(stmt, i) != SQLITE_TEXT)
                return false;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return text && std::string_view(text, size_t(sqlite3_column_bytes(stmt, i))) == value;
        };
        if (is(0, "table") && is(1, "settings")) {
            ++tables;
            asMade += is(2, kSchema);
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return isFormatError(rc) ? notSettings(m_path) : openFailed(m_path);
    m_hasTable = tables > 0;
    if (tables == 0)
        // An empty database is a store not set up yet; anything else is another program's.
        return objects == 0 ? QString() : notSettings(m_path);
    if (asMade > 0)
        return {};

    // Another program's table of that name is not ours: ours has exactly these
    // columns, this key, and names that compare without regard to letter case.
    int columns = 0;
    int keyColumns = 0;
    int caseless = 0;
    if (queryInts(m_db,
                  "SELECT count(*), count(CASE WHEN (name = 'app' COLLATE NOCASE AND pk = 1)"
                  " OR (name = 'section' COLLATE NOCASE AND pk = 2) OR (name = 'key' COLLATE NOCASE AND pk = 3)"
                  " OR (name = 'value' COLLATE NOCASE AND pk = 0) THEN 1 END),"
                  " (SELECT count(*) FROM pragma_index_list('settings') AS l, pragma_index_xinfo(l.name) AS x"
                  " WHERE l.origin = 'pk' AND x.key = 1 AND x.coll = 'NOCASE')"
                  " FROM pragma_table_info('settings')",
                  {&columns, &keyColumns, &caseless})
        != SQLITE_ROW)
        return openFailed(m_path);
    if (columns != 4 || keyColumns != 4 || caseless != 3)
        return notSettings(m_path);
    for (const char* name : {"app", "section", "key"}) {
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(m_db, "main", "settings", name, nullptr, &collation, nullptr, nullptr,
                                          nullptr)
                != SQLITE_OK
            || !collation || sqlite3_stricmp(collation, "NOCASE") != 0)
            return notSettings(m_path);
    }
    return {};
}

bool SettingsStore::prepareForWrite()
{
    if (m_state == State::Missing) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
        if (!makeFolders(parentOf(m_native)) || !makePrivateFile(m_native)
            || logged(openConnection(m_native, &m_db, flags), "create") != SQLITE_OK
            || sqlite3_db_readonly(m_db, "main") == 1) {
            // Nothing usable was made: the next save tries again.
            close();
            tellNotSaved(createFailed(m_path));
            return false;
        }
        m_state = State::Open;
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
        exec(m_db, "PRAGMA synchronous = FULL");
        exec(m_db, "PRAGMA cache_size = -8192");
        // Another copy may have made the file a moment ago; someone else may
        // have put anything there.
        const QString notOurs = checkOurs();
        if (!notOurs.isEmpty()) {
            refuse(notOurs);
            return false;
        }
        m_inWal = queryText(m_db, "PRAGMA journal_mode") == "wal";
    }
    if (m_inWal) {
        // Stores were once kept in WAL mode. Reading such a file makes its -wal
        // and -shm files at every start; in the rollback journal mode a read
        // writes nothing, and it works on network folders too. The mode is kept
        // in the file; while another copy has the file open in WAL mode it stays
        // there, and the store works in it all the same.
        m_inWal = queryText(m_db, "PRAGMA journal_mode = DELETE") != "delete";
    }
    if (m_hasTable)
        return true;
    // Two copies starting on a new file both get here; the immediate
    // transaction lets one create the table and the other see it.
    bool created = exec(m_db, "BEGIN IMMEDIATE");
    if (created) {
        int present = 0;
        created = queryInts(m_db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'",
                            {&present})
                == SQLITE_ROW
            && (present > 0 || exec(m_db, kSchema)) && exec(m_db, "COMMIT");
        if (!created)
            exec(m_db, "ROLLBACK");
    }
    if (!created) {
        tellNotSaved(createFailed(m_path));
        return false;
    }
    m_hasTable = true;
    return true;
}

bool SettingsStore::ensureStatement(sqlite3_stmt*& statement, const char* sql)
{
    return statement
        || logged(sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), sql) == SQLITE_OK;
}

bool SettingsStore::followPath()
{
    if (m_state == State::Refused)
        return false;
    struct stat st { };
    if (::stat(m_native.constData(), &st) != 0) {
        // Deleted (the folder too, perhaps): nothing more is read from the old
        // file or written to it; the next save makes the store anew.
        if (m_state == State::Open)
            close();
        m_state = State::Missing;
        return true;
    }
    if (m_state == State::Open) {
        const Identity now{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        if (now == m_identity)
            return true;
        // Replaced, or rewritten by something other than SQLite (a backup
        // copied over it): the path's file is read afresh, with no page of the
        // old one kept.
        close();
        m_state = State::Missing;
    }
    const QString failure = S_ISREG(st.st_mode) ? openFile() : openFailed(m_path);
    if (!failure.isEmpty()) {
        refuse(failure);
        return false;
    }
    return true;
}

void SettingsStore::rememberIdentity()
{
    struct stat st { };
    int moved = 0;
    // A file swapped in between SQLite's open and this look is not the one
    // SQLite holds: the identity is left unknown, so the next call reopens.
    if (::stat(m_native.constData(), &st) != 0
        || sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved) {
        m_identity = Identity{};
        return;
    }
    m_identity = Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

void SettingsStore::refuse(const QString& message)
{
    close();
    m_state = State::Refused;
    report(message);
}

void SettingsStore::close()
{
    for (sqlite3_stmt** stmt : {&m_fetch, &m_store, &m_remove}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    // An open read transaction goes with the connection.
    m_inRead = false;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_hasTable = false;
    m_inWal = false;
    m_identity = Identity{};
}

void SettingsStore::report(const QString& text)
{
    if (m_toStandardError) {
        std::fprintf(stderr, "kestavor40: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
        return;
    }
    m_platform.messageBox(text);
}

void SettingsStore::reportOnStandardError()
{
    m_toStandardError = true;
    m_busyTimeoutMs = std::min(m_busyTimeoutMs, kClosingBusyTimeoutMs);
    if (m_db)
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void SettingsStore::tellNotSaved(const QString& text)
{
    // Every command that could not save says so; the saves of one group once.
    if (m_groupDepth > 0) {
        if (m_groupFailed)
            return;
        m_groupFailed = true;
    }
    report(text);
}

SettingsStore::SaveGroup::SaveGroup(SettingsStore& store)
    : m_store(store)
{
    if (m_store.m_groupDepth++ == 0)
        m_store.m_groupFailed = false;
}

SettingsStore::SaveGroup::~SaveGroup() { --m_store.m_groupDepth; }

QString SettingsStore::FetchSetting(const QString& app, const QString& section, const QString& key)
{
    const bool grouped = m_readDepth > 0;
    if (grouped && m_readGroupFailed)
        return {};
    if (!(grouped && m_readPathChecked)) {
        if (!followPath())
            return {};
        m_readPathChecked = grouped;
    }
    if (m_state != State::Open || !m_hasTable)
        return {};
    QString value;
    int rc = SQLITE_MISUSE;
    // BEGIN takes no lock yet: the first read takes it, for the whole group.
    if (grouped && !m_inRead)
        m_inRead = exec(m_db, "BEGIN");
    if (ensureStatement(m_fetch, kFetchSql) && bindNames(m_fetch, app, section, key)) {
        rc = logged(sqlite3_step(m_fetch), "read");
        if (rc == SQLITE_ROW)
            value = valueText(static_cast<const char*>(sqlite3_column_blob(m_fetch, 0)),
                              sqlite3_column_bytes(m_fetch, 0));
    }
    // Reset at once: a statement left stepping would hold its read snapshot
    // and hide the saves of another running copy (the group's transaction
    // ends with the group).
    if (m_fetch) {
        sqlite3_reset(m_fetch);
        sqlite3_clear_bindings(m_fetch);
    }
    if (isFormatError(rc)) {
        // A damaged file: from now on it is treated as one that could not be
        // opened, so nothing more is read from it or written to it.
        refuse(notSettings(m_path));
        return {};
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        readFailed();
        return {};
    }
    // The run of failures, if there was one, has ended.
    m_readFailureTold = false;
    return value;
}

void SettingsStore::readFailed()
{
    // No lock is held while the user is told, nor while the group goes on.
    endRead();
    if (m_readDepth > 0) {
        m_readGroupFailed = true;
        return;
    }
    if (m_readFailureTold)
        return;
    m_readFailureTold = true;
    report(withPath("設定ファイルが読めません。確認して下さい", m_path));
}

void SettingsStore::endRead()
{
    if (!m_inRead)
        return;
    m_inRead = false;
    // Only read: ending it changes nothing in the file.
    if (m_db && !sqlite3_get_autocommit(m_db))
        exec(m_db, "COMMIT");
}

SettingsStore::ReadGroup::ReadGroup(SettingsStore& store)
    : m_store(store)
{
    if (m_store.m_readDepth++ == 0) {
        m_store.m_readPathChecked = false;
        m_store.m_readGroupFailed = false;
    }
}

SettingsStore::ReadGroup::~ReadGroup()
{
    if (--m_store.m_readDepth > 0)
        return;
    m_store.endRead();
    if (m_store.m_readGroupFailed) {
        m_store.m_readGroupFailed = false;
        m_store.readFailed();
    }
}

bool SettingsStore::ReadGroup::failed() const { return m_store.m_readGroupFailed; }

bool SettingsStore::runWrite(sqlite3_stmt*& statement, const char* sql, const QString& app, const QString& section,
                             const QString& key, const QString* value)
{
    // The rest of a group that failed is not tried.
    if (m_groupDepth > 0 && m_groupFailed)
        return false;
    // A save is its own transaction; the group's later reads begin another,
    // which sees it.
    endRead();
    // A store that could not be used has said once that nothing is saved.
    if (!followPath())
        return false;
    if (!prepareForWrite())
        return false;
    int rc = SQLITE_MISUSE;
    if (ensureStatement(statement, sql) && bindNames(statement, app, section, key)
        && (!value || bindText(statement, 4, *value)))
        rc = logged(sqlite3_step(statement), "write");
    if (statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (rc != SQLITE_DONE) {
        tellNotSaved(notSaved(m_path));
        return false;
    }
    // A file still in WAL mode: the change is moved from the log into the file
    // itself, so that the file alone holds it: a copy of it is whole, and a
    // file put in its place later never meets a log of this one.
    if (m_inWal)
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    rememberIdentity();
    return true;
}

bool SettingsStore::StoreSetting(const QString& app, const QString& section, const QString& key, const QString& value)
{
    return runWrite(m_store, kStoreSql, app, section, key, &value);
}

bool SettingsStore::RemoveSetting(const QString& app, const QString& section, const QString& key)
{
    return runWrite(m_remove, kRemoveSql, app, section, key, nullptr);
}
