#include "platform/qtplatform_launch.h"

#include "platform/logging.h"
#include "platform/qtplatform.h"
#include "platform/regularfile.h"

#include <QProcess>
#include <QStandardPaths>

FileFacts learnLaunchFacts(const QString& path)
{
    FileFacts facts = learnFileFacts(path);
    if (facts.readable && NeedsWine(path, facts)) {
        facts.winePrefix = WinePrefixOf(path, [](const QString& name) {
            const FileLook there = lookAtFile(name, 0);
            return there.folder ? NameIs::Folder : there.regular ? NameIs::File : NameIs::Nothing;
        });
    }
    return facts;
}

bool QtPlatform::startDetached(const QString& path, const FileFacts* known)
{
    // Only a press that found a Linux program has looked already, and such a
    // file never goes through wine; any other start looks here, once.
    const FileFacts facts = known ? *known : learnLaunchFacts(path);
    const std::optional<LaunchPlan> plan = planLaunch(path, facts,
                                                      QStandardPaths::findExecutable(QStringLiteral("wine")));
    if (!plan)
        return false;
    // The detached start forks twice, so no zombie is left, and reports a
    // failed chdir or exec of the program as false.
    QProcess process;
    process.setProgram(plan->program);
    process.setArguments(plan->arguments);
    process.setWorkingDirectory(plan->workingDirectory);
    if (!plan->winePrefix.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), plan->winePrefix);
        process.setProcessEnvironment(environment);
    }
    qint64 pid = 0;
    if (process.startDetached(&pid))
        return true;
    qCDebug(lcPlatform) << "cannot start" << plan->program << plan->arguments << ":" << process.errorString();
    return false;
}
