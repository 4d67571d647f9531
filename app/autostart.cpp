#include "app/autostart.h"

#include "settings/settingsstore.h"

#include "generated/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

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

} // namespace

QString entryPath()
{
    return QFile::decodeName(SettingsStore::configHome()) + QLatin1String("/autostart/") + QLatin1String(entryName);
}

QString programPath() { return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")); }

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
    QSaveFile file(path);
    QString error;
    if (!QFileInfo(program).isAbsolute())
        error = QStringLiteral("プログラムの場所が分かりません");
    else if (!makeFolders(QFileInfo(path).absolutePath()))
        error = QStringLiteral("フォルダを作れません");
    else if (!file.open(QIODevice::WriteOnly)
             || file.write(withProgram(installedEntryText(program), program).toUtf8()) < 0 || !file.commit())
        error = file.errorString();
    if (!error.isEmpty())
        return {false, QStringLiteral("kestavor40: ログイン時の起動を登録できません: %1 (%2)").arg(path, error)};
    return {true, QStringLiteral("ログイン時の起動を登録しました: %1 (Exec=%2)").arg(path, program)};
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
