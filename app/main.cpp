#include "app/commandline.h"
#include "app/nodisplay.h"
#include "app/qtstartup.h"
#include "app/singlebar.h"
#include "app/systemclose.h"
#include "bar/form1.h"
#include "platform/qtplatform.h"
#include "platform/x11/x11.h"
#include "settings/settingsstore.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char* argv[])
{
    const CommandLine commandLine = parseCommandLine(commandLineArguments(argc, argv));
    if (commandLine.action != StartAction::RunBar)
        return answerCommandLine(commandLine, SettingsStore::defaultPath());

    // Without them the toolkit or the store would fail on the way, and a good
    // settings file would be reported as a bad one.
    if (!descriptorsFree()) {
        std::fputs("kestavor40: ファイル記述子が足りません。開いているファイルの上限 (ulimit -n) を上げて下さい\n",
                   stderr);
        return 1;
    }

    choosePlatformPlugin();
    avoidUnansweringSessionBus();
    auto noDisplay = std::make_unique<NoDisplayGuard>();
    // Never destroyed: its end would close Qt's font database, which loads the
    // whole fontconfig set-up first when the bar never drew a text, milliseconds
    // of work at every exit for nothing. The system takes the rest back.
    auto* app = new QApplication(argc, argv);
    noDisplay.reset();
    // The bar hides itself and lives on in the notification area, so closing
    // another window must not end the program; the exits end it themselves.
    QApplication::setQuitOnLastWindowClosed(false);

    const QString storePath = SettingsStore::defaultPath();
    int status = 0;
    {
        SingleBar single({}, SingleBar::currentDisplay(), storePath);
        switch (single.claim()) {
        case SingleBar::Start::First:
            break;
        case SingleBar::Start::Forwarded:
            return 0;
        case SingleBar::Start::NoAnswer:
            std::fputs("Kestavor V4.0 は既に動いていますが、応答がありません\n", stderr);
            return 1;
        }

        substituteFonts();
        loadToolkitTranslations();
        nameDesktopEntry();

        // The bar, the store and the tray icon are ended as usual: the store closes
        // its file, and the icon leaves the notification area.
        QtPlatform platform;
        SettingsStore store(platform, storePath);
        Form1 form1(store, platform);
        platform.holdBar(form1);
        // Closed by the system, the bar cannot wait for anyone to close a box.
        SystemClose systemClose(form1, platform, [&store] { store.reportOnStandardError(); });
        form1.Form_Load();
        if (!form1.isVisible())
            form1.show();
        single.serve([&form1] { form1.bringForward(); });
        status = app->exec();
    }
    // A look at a file system that never answers may keep this process alive
    // after it ends, and may still be running: the store, the lock and the
    // socket are closed by now, the windows go with the display connection, and
    // the process ends without running the libraries' static destructors, which
    // such a look may still be using. A new start finds the place free.
    x11::hangUp();
    std::fflush(nullptr);
    ::_exit(status);
}
