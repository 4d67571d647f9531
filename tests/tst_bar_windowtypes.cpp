#include "bar/form1.h"
#include "platform/qtplatform.h"
#include "settings/settingsstore.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

using testsupport::control;

// The kinds of the bar's windows on the Qt platform. The bar is a tool window
// while a notification area holds its icon and an ordinary window otherwise;
// each window it opens keeps the kind it was made with, whether a tray is there
// when it opens and however the tray comes and goes while it is open.
class tst_bar_windowtypes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::substituteStartupFonts();
        QApplication::setQuitOnLastWindowClosed(false);
        m_platform = std::make_unique<QtPlatform>();
    }
    void cleanupTestCase() { m_platform.reset(); }

    void kinds_data();
    void kinds();

private:
    std::unique_ptr<QtPlatform> m_platform;
};

void tst_bar_windowtypes::kinds_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<Qt::WindowType>("type");
    for (const bool tray : {true, false}) {
        const char* when = tray ? "with a tray" : "without a tray";
        QTest::addRow("icon count, %s", when) << "menu_SWITCH"
                                              << "Form2" << tray << Qt::Tool;
        QTest::addRow("version, %s", when) << "menu_Ver"
                                           << "Form3" << tray << Qt::Tool;
        QTest::addRow("help, %s", when) << "menu_help1"
                                        << "Form4" << tray << Qt::Dialog;
    }
}

void tst_bar_windowtypes::kinds()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(bool, tray);
    QFETCH(Qt::WindowType, type);
    testsupport::StoreFixture fixture;
    Form1 form(*fixture.store, *m_platform);
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // What the tray's coming (the icon taken in) and going does to the bar.
    m_platform->setSkipTaskbar(form, tray);
    QCOMPARE(form.windowType(), tray ? Qt::Tool : Qt::Window);

    QStringList seen;
    const auto look = [&] {
        QWidget* opened = form.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
        QVERIFY(opened);
        for (const bool trayNow : {tray, !tray, tray}) {
            m_platform->setSkipTaskbar(form, trayNow);
            QCOMPARE(form.windowType(), trayNow ? Qt::Tool : Qt::Window);
            QCOMPARE(opened->windowType(), type);
            if (QWindow* handle = opened->windowHandle())
                QCOMPARE(handle->type(), type);
        }
        seen << window;
        opened->close();
    };
    // The version dialog is modal: it is looked at while its loop runs.
    if (window == QLatin1String("Form3"))
        QTimer::singleShot(0, &form, look);
    control<QAction>(form, item)->trigger();
    if (window != QLatin1String("Form3"))
        look();
    QCOMPARE(seen, QStringList{window});
    m_platform->trayRemove();
}

QTEST_MAIN(tst_bar_windowtypes)
#include "tst_bar_windowtypes.moc"
