#include "app/form1.h"
#include "platform/qtplatform.h"
#include "platform/qtstartup.h"
#include "platform/systemclose.h"
#include "slots/settingsstore.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    choosePlatformPlugin();
    QApplication app(argc, argv);
    // The bar hides itself and lives on in the notification area, so closing
    // another window must not end the program; the exits end it themselves.
    QApplication::setQuitOnLastWindowClosed(false);
    substituteFonts();
    loadToolkitTranslations();

    QtPlatform platform;
    SettingsStore store(platform, SettingsStore::defaultPath());
    Form1 form1(store, platform);
    SystemClose systemClose(form1, platform);
    form1.Form_Load();
    if (!form1.isVisible())
        form1.show();
    return app.exec();
}
