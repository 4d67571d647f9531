#include "app/autostart.h"

#include "settings/settingsstore.h"

#include "generated/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace autostart {

namespace {

const char entryName[] = "kestavor40.desktop";

// A string value as a key file keeps it.
QString plainValue(const QString& text)
{
    QString value;
    for (const QChar c : text) {
        if (c == u'\\')
            value += QLatin1String("\\\\");
        else if (c == u'\n')
            value += QLatin1String("\\n");
        else if (c == u'\t')
            value += QLatin1String("\\t");
        else if (c == u'\r')
            value += QLatin1String("\\r");
        else if (c == u' ' && value.isEmpty())
            value += QLatin1String("\\s");
        else
            value += c;
    }
    return value;
}

// One argument of an Exec value: quoted where it holds a reserved character,
// a percent doubled (it is no field code), then kept as any string value.
QString execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    if (std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); })) {
        quoted.clear();
        for (QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted = u'"' + quoted + u'"';
    }
    return plainValue(quoted.replace(u'%', QLatin1String("%%")));
}

// Makes FOLDER and the folders above it that are missing, readable by the
// user alone as the base directory rules ask.
bool makeFolders(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink() || !makeFolders(info.absolutePath()))
        return false;
    return QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The entry with a TryExec line after its Exec where its [Desktop Entry]
// group has none, for withProgram to fill in: once the program is gone (the
// package removed), the session skips the entry instead of failing at every login.
QString withTryExec(const QString& entry)
{
    QStringList lines = entry.split(u'\n');
    bool inMainGroup = false;
    qsizetype exec = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(u'['))
            inMainGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("TryExec=")))
            return entry;
        else if (inMainGroup && exec < 0 && line.startsWith(QLatin1String("Exec=")))
            exec = i;
    }
    if (exec >= 0)
        lines.insert(exec + 1, QStringLiteral("TryExec="));
    return lines.join(u'\n');
}

// Writes BYTES as a new file beside PATH and renames it over PATH: the name
// itself is replaced, never a file a link at it points to, and a reader never
// sees half an entry. "" or the reason it failed.
QString replaceFile(const QString& path, const QByteArray& bytes)
{
    QByteArray temporary = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.kestavor40.desktop.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QString error;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) || file.write(bytes) != bytes.size()
        || !file.flush())
        error = file.errorString();
    else if (::fchmod(fd, 0644 & ~mask) != 0 || ::fsync(fd) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    file.close();
    if (::close(fd) != 0 && error.isEmpty())
        error = QString::fromLocal8Bit(std::strerror(errno));
    if (error.isEmpty() && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    if (error.isEmpty())
        return {};
    ::unlink(temporary.constData());
    return error;
}

// Why nothing may be written at PATH: a link (its target is not ours to
// change) or something other than a regular file; "" when it may.
QString inTheWay(const QString& path)
{
    struct stat there { };
    if (::lstat(QFile::encodeName(path).constData(), &there) != 0)
        return {};
    if (S_ISLNK(there.st_mode))
        return QStringLiteral("シンボリックリンクです。リンク先は書き換えません");
    if (!S_ISREG(there.st_mode))
        return QStringLiteral("通常のファイルではありません");
    return {};
}

} // namespace

QString entryPath()
{
    return QFile::decodeName(SettingsStore::configHome()) + QLatin1String("/autostart/") + QLatin1String(entryName);
}

QByteArray programFile()
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", target, sizeof target);
    return n > 0 && size_t(n) < sizeof target ? QByteArray(target, n) : QByteArray();
}

QString programPath() { return QFile::decodeName(programFile()); }

QString installedEntryPath(const QString& program)
{
    return QDir::cleanPath(QFileInfo(program).absolutePath() + QLatin1String("/../share/applications/")
                           + QLatin1String(KESTAVOR_APP_ID ".desktop"));
}

QString installedEntryText(const QString& program)
{
    QFile file(installedEntryPath(program));
    if (file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll());
    return QString::fromUtf8(builtinDesktopEntry);
}

QString withProgram(const QString& entry, const QString& program)
{
    QStringList lines = entry.split(u'\n');
    bool inMainGroup = false;
    for (QString& line : lines) {
        if (line.startsWith(u'['))
            inMainGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            line = QLatin1String("Exec=") + execArgument(program);
        else if (inMainGroup && line.startsWith(QLatin1String("TryExec=")))
            line = QLatin1String("TryExec=") + plainValue(program);
    }
    return lines.join(u'\n');
}

Result enable(const QString& path, const QString& program)
{
    QString error;
    if (!QFileInfo(program).isAbsolute())
        error = QStringLiteral("プログラムの場所が分かりません");
    else if (!makeFolders(QFileInfo(path).absolutePath()))
        error = QStringLiteral("フォルダを作れません");
    else if (error = inTheWay(path); error.isEmpty())
        error = replaceFile(path, withProgram(withTryExec(installedEntryText(program)), program).toUtf8());
    if (!error.isEmpty())
        return {false, QStringLiteral("kestavor40: ログイン時の起動を登録できません: %1 (%2)").arg(path, error)};
    return {true, QStringLiteral("ログイン時の起動を登録しました: %1 (Exec=%2)").arg(path, program)};
}

Result enableFile(const QString& path, const QByteArray& file)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString program = utf8(file);
    if (utf8.hasError())
        return {false,
                QStringLiteral("kestavor40: ログイン時の起動を登録できません: %1 (プログラムの場所 %2 は UTF-8 "
                               "ではないので、デスクトップエントリに書けません)")
                    .arg(path, program)};
    return enable(path, program);
}

Result disable(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isSymLink() && !file.exists())
        return {true, QStringLiteral("ログイン時の起動は登録されていません: %1 はありません").arg(path)};
    if (!file.remove())
        return {false,
                QStringLiteral("kestavor40: ログイン時の起動を解除できません: %1 (%2)").arg(path, file.errorString())};
    return {true, QStringLiteral("ログイン時の起動を解除しました: %1 を消しました").arg(path)};
}

} // namespace autostart
