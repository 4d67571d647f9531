#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

// The application name a key is stored under, read from the store's file
// itself: the store compares names without regard to letter case and keeps the
// form of the first save, so only the file tells which form a save used.
// A null text when the key is missing or the file cannot be read.
inline QString storedAppName(const QString& path, const QString& key)
{
    sqlite3* db = nullptr;
    QString app;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray keyText = key.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT app FROM settings WHERE key = ?1", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_bind_text(statement, 1, keyText.constData(), int(keyText.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            app = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return app;
}
