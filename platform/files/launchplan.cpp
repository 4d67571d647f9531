#include "platform/files/launchplan.h"

#include "platform/fileendings.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString absoluteOf(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

} // namespace

bool NeedsWine(const QString& path, const FileFacts& facts)
{
    const bool dosScript = AnyCaseEnding(QFileInfo(path).suffix()) == Ending::DosProgram;
    return facts.windowsProgram || (dosScript && !facts.executable);
}

QString WinePrefixOf(const QString& path, const NameLookup& lookup)
{
    QString folder = absoluteOf(path);
    while (folder.size() > 1) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        folder.truncate(std::max<qsizetype>(slash, 1));
        const QString base = folder == u"/" ? QString() : folder;
        if (lookup(base + QStringLiteral("/drive_c")) == NameIs::Folder
            && lookup(base + QStringLiteral("/system.reg")) == NameIs::File)
            return folder;
    }
    return {};
}

bool IsOwnWinePrefix(const QString& folder, const OwnerLookup& owner)
{
    const QString base = folder == u"/" ? QString() : folder;
    const NameOwner prefix = owner(folder);
    const NameOwner drive = owner(base + QStringLiteral("/drive_c"));
    const NameOwner registry = owner(base + QStringLiteral("/system.reg"));
    return prefix.there && prefix.ours && !prefix.othersMayWrite && drive.there && drive.ours && registry.there
        && registry.ours;
}

std::optional<LaunchPlan> planLaunch(const QString& path, const FileFacts& facts, const QString& wine)
{
    // A NUL would end the name handed to the system early: another file.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    // Absolute, so that a relative name is never looked up on PATH and a name
    // beginning with '-' can never be read as an option, by wine or anyone.
    const QFileInfo file(QFileInfo(path).absoluteFilePath());
    LaunchPlan plan;
    plan.workingDirectory = file.absolutePath();
    if (NeedsWine(path, facts)) {
        // wine would start happily and only then find no file: refuse here.
        if (wine.isEmpty() || !facts.readable)
            return std::nullopt;
        plan.program = wine;
        plan.arguments = QStringList{file.absoluteFilePath()};
        plan.winePrefix = facts.winePrefix;
    } else {
        plan.program = file.absoluteFilePath();
    }
    return plan;
}
