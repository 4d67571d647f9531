// A second running copy of the store code, for the reliability tests.
//
//   storewriter DB PREFIX COUNT [--wait]
//
// Stores PREFIX<i> = v<i> and then PREFIX"counter" = <i> for i = 0, 1, ...
// (COUNT of them, or until killed when COUNT is 0), and after both saves have
// returned true writes the line <i> to stdout at once, so a parent that kills
// it knows every save that was done. With --wait it opens the store, writes
// "ready" and starts at the first line on stdin, so two copies start together.
// Any message the store shows goes to stderr; exit 3 when the store could not
// be opened, 2 when a save failed.

#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "tests/support/fakeplatform.h"

#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// One write(2) per line: nothing waits in a buffer when the process is killed.
void say(const QByteArray& line)
{
    const QByteArray out = line + '\n';
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = write(STDOUT_FILENO, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            _exit(4);
        done += n;
    }
}

void reportMessages(const FakePlatform& platform)
{
    for (const QString& message : platform.messages)
        std::fprintf(stderr, "message: %s\n", message.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: storewriter DB PREFIX COUNT [--wait]\n");
        return 64;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromUtf8(argv[2]);
    const long long count = std::atoll(argv[3]);
    const bool wait = argc > 4 && std::strcmp(argv[4], "--wait") == 0;

    FakePlatform platform;
    SettingsStore store(platform, path);
    if (!store.isOpen()) {
        reportMessages(platform);
        return 3;
    }
    if (wait) {
        say("ready");
        char go[16];
        if (!std::fgets(go, sizeof go, stdin))
            return 5;
    }

    const QString counterKey = prefix + QStringLiteral("counter");
    for (long long i = 0; count == 0 || i < count; ++i) {
        const QString n = QString::number(i);
        if (!store.StoreSetting(kAppName, kSection, prefix + n, QStringLiteral("v") + n)
            || !store.StoreSetting(kAppNameUpper, kSection, counterKey, n)) {
            reportMessages(platform);
            return 2;
        }
        say(n.toLatin1());
    }
    if (!platform.messages.isEmpty()) {
        reportMessages(platform);
        return 2;
    }
    return 0;
}
