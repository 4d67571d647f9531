#include "platform/qtplatform_launch.h"

#include "platform/logging.h"
#include "platform/qtplatform.h"
#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The first bytes of a regular file, for the "MZ" of a Windows or DOS program;
// nullopt for anything else.
std::optional<QByteArray> regularFileHead(const QFileInfo& file)
{
    if (!file.isFile())
        return std::nullopt;
    return readRegularFile(file.absoluteFilePath(), 2);
}

} // namespace

std::optional<LaunchPlan> planLaunch(const QString& path, const QString& wine)
{
    // A NUL would end the name handed to the system early: another file.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    // Absolute, so that a relative name is never looked up on PATH and a name
    // beginning with '-' can never be read as an option, by wine or anyone.
    const QFileInfo file(QFileInfo(path).absoluteFilePath());
    const QString absolute = file.absoluteFilePath();

    const std::optional<QByteArray> head = regularFileHead(file);
    const bool readable = head.has_value();
    const bool dosProgram = readable && *head == "MZ";
    const QString suffix = file.suffix();
    const bool dosScript = suffix.compare(QLatin1String("bat"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("com"), Qt::CaseInsensitive) == 0;

    LaunchPlan plan;
    plan.workingDirectory = file.absolutePath();
    if (dosProgram || (dosScript && !file.isExecutable())) {
        // wine would start happily and only then find no file: refuse here.
        if (wine.isEmpty() || !readable)
            return std::nullopt;
        plan.program = wine;
        plan.arguments = QStringList{absolute};
    } else {
        plan.program = absolute;
    }
    return plan;
}

bool QtPlatform::startDetached(const QString& path)
{
    const std::optional<LaunchPlan> plan = planLaunch(path, QStandardPaths::findExecutable(QStringLiteral("wine")));
    if (!plan)
        return false;
    // The detached start forks twice, so no zombie is left, and reports a
    // failed chdir or exec of the program as false.
    QProcess process;
    process.setProgram(plan->program);
    process.setArguments(plan->arguments);
    process.setWorkingDirectory(plan->workingDirectory);
    qint64 pid = 0;
    if (process.startDetached(&pid))
        return true;
    qCDebug(lcPlatform) << "cannot start" << plan->program << plan->arguments << ":" << process.errorString();
    return false;
}
