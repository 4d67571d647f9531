#include "app/form1.h"
#include "platform/qtplatform.h"
#include "slots/settingsstore.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QtPlatform platform;
    SettingsStore store(platform, SettingsStore::defaultPath());
    Form1 form1(store, platform);
    form1.Form_Load();
    form1.show();
    return app.exec();
}
