#include "platform/files/filefacts.h"

#include "platform/files/barenvironment.h"
#include "platform/files/qtfilelooks.h"
#include "platform/files/regularfile.h"
#include "platform/logging.h"

#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

FileFacts learnLaunchFacts(const QString& path)
{
    FileFacts facts = learnFileFacts(path);
    if (facts.readable && NeedsWine(path, facts)) {
        facts.winePrefix = WinePrefixOf(path, [](const QString& name) {
            const FileLook there = lookAtFile(name, 0);
            return there.folder ? NameIs::Folder : there.regular ? NameIs::File : NameIs::Nothing;
        });
        // Followed through links, as wine follows them.
        const auto owner = [](const QString& name) {
            struct stat there { };
            if (::stat(QFile::encodeName(name).constData(), &there) != 0)
                return NameOwner{};
            return NameOwner{true, there.st_uid == ::getuid(), (there.st_mode & S_IWOTH) != 0};
        };
        if (!facts.winePrefix.isEmpty() && !IsOwnWinePrefix(facts.winePrefix, owner)) {
            qCDebug(lcFiles) << "not a wine prefix of this user's:" << facts.winePrefix;
            facts.winePrefix.clear();
        }
    }
    return facts;
}

namespace {

// Runs in the vfork'd middle process, which shares the bar's memory while the
// bar waits: it starts the program and ends at once, so the program is
// nobody's child here and init reaps it.
[[noreturn]] void spawnAndLeave(const char* program, const posix_spawn_file_actions_t* actions,
                                const posix_spawnattr_t* attributes, char* const* argv, char* const* envp)
{
    pid_t child = 0;
    ::_exit(::posix_spawn(&child, program, actions, attributes, argv, envp));
}

// Kept out of line so that nothing of the caller's frame is live across the vfork.
[[gnu::noinline]] pid_t startMiddle(const char* program, const posix_spawn_file_actions_t* actions,
                                    const posix_spawnattr_t* attributes, char* const* argv, char* const* envp)
{
    const pid_t middle = ::vfork();
    if (middle == 0)
        spawnAndLeave(program, actions, attributes, argv, envp);
    return middle;
}

// Starts the plan's program detached: in a session of its own, in its folder,
// with none of the bar's descriptors past the standard three and every signal
// at its default. posix_spawn starts it without copying the bar's memory (a
// vfork); the middle process between, a vfork too, is reaped here before this
// returns, so no zombie is left and no handler of Qt's or GLib's for their own
// children ever sees ours. 0, or the error of the failed chdir or exec.
int spawnDetached(const LaunchPlan& plan)
{
    const QByteArray program = QFile::encodeName(plan.program);
    const QByteArray folder = QFile::encodeName(plan.workingDirectory);
    std::vector<QByteArray> args{program};
    for (const QString& argument : plan.arguments)
        args.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> replaced;
    if (!plan.winePrefix.isEmpty())
        replaced.push_back("WINEPREFIX=" + QFile::encodeName(plan.winePrefix));
    std::vector<QByteArray> variables = barenvironment::forStartedProgram(replaced);
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char** environment = envp.data();

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    const auto release = qScopeGuard([&] {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    });
    sigset_t none;
    sigset_t defaults;
    ::sigemptyset(&none);
    ::sigfillset(&defaults);
    ::sigdelset(&defaults, SIGKILL);
    ::sigdelset(&defaults, SIGSTOP);
    if (::posix_spawn_file_actions_addchdir_np(&actions, folder.constData()) != 0
        || ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0
        || ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)
            != 0
        || ::posix_spawnattr_setsigmask(&attributes, &none) != 0
        || ::posix_spawnattr_setsigdefault(&attributes, &defaults) != 0)
        return ENOMEM;

    // No handler of the bar may run in the middle process, which shares its memory.
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t middle = startMiddle(program.constData(), &actions, &attributes, argv.data(), environment);
    int error = errno;
    if (middle > 0) {
        int status = 0;
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) { }
        error = WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return error;
}

} // namespace

bool QtFileLooks::startDetached(const QString& path, const FileFacts* known)
{
    // Only a press that found a Linux program has looked already, and such a
    // file never goes through wine; any other start looks here, once.
    const FileFacts facts = known ? *known : learnLaunchFacts(path);
    // PATH is searched for wine only for a file that goes through it.
    const QString wine = NeedsWine(path, facts) ? QStandardPaths::findExecutable(QStringLiteral("wine")) : QString();
    const std::optional<LaunchPlan> plan = planLaunch(path, facts, wine);
    if (!plan)
        return false;
    const int error = spawnDetached(*plan);
    if (error == 0)
        return true;
    qCDebug(lcFiles) << "cannot start" << plan->program << plan->arguments << ":" << qt_error_string(error);
    return false;
}
