#include "platform/logging.h"
#include "platform/qtplatform.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <sys/stat.h>

namespace {

// Read and written by its owner, and run when executable.
bool writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    return testsupport::writeFile(path, bytes, mode_t(executable ? 0700 : 0600));
}

// Counts the hides of the widgets it watches.
class HideCounter final : public QObject {
public:
    int hides = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The window states the Qt platform sets, the tray icon and the log.
class tst_platform_windows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void topmostKeepsTheNativeWindow_data();
    void topmostKeepsTheNativeWindow();
    void topmostOnAWindowNotMadeYet();
    void trayRemovedTwice();
    void failuresLoggedWhenAsked();
    void taskbarButtonGoesWithMinimising_data();
    void taskbarButtonGoesWithMinimising();
    void restoreShowsAMinimisedWindow_data();
    void restoreShowsAMinimisedWindow();

private:
    std::unique_ptr<QtPlatform> m_platform;
};

void tst_platform_windows::initTestCase() { m_platform = std::make_unique<QtPlatform>(); }

void tst_platform_windows::topmostKeepsTheNativeWindow_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off after on") << false;
}

void tst_platform_windows::topmostKeepsTheNativeWindow()
{
    QFETCH(bool, on);
    QWidget bar(nullptr, Qt::Tool);
    bar.setFixedSize(206, 55);
    bar.move(228, 120);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    if (!on)
        m_platform->setTopmost(bar, true);
    QWindow* window = bar.windowHandle();
    const WId id = window->winId();
    HideCounter hides;
    bar.installEventFilter(&hides);

    m_platform->setTopmost(bar, on);
    // Not hidden on the way: an unmapped bar loses its place with some window managers.
    QCOMPARE(hides.hides, 0);
    QCOMPARE(bar.windowHandle(), window);
    QCOMPARE(window->winId(), id);
    QVERIFY(bar.isVisible());
    QCOMPARE(bar.pos(), QPoint(228, 120));
    QCOMPARE(window->flags().testFlag(Qt::WindowStaysOnTopHint), on);
    QCOMPARE(bar.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
    QCOMPARE(bar.windowType(), Qt::Tool);
}

void tst_platform_windows::topmostOnAWindowNotMadeYet()
{
    QWidget bar(nullptr, Qt::Tool);
    bar.move(30, 40);
    m_platform->setTopmost(bar, true);
    QVERIFY(bar.isVisible());
    QVERIFY(bar.windowHandle());
    QVERIFY(bar.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(bar.pos(), QPoint(30, 40));
}

// The exit through menu_END removes the icon twice; the second finds none and
// must do no harm: the icon stays away, and a later add brings it back with its
// new tip (here, where the tests run, there is no tray at all).

void tst_platform_windows::trayRemovedTwice()
{
    QtPlatform platform;
    QMenu menu;
    QPixmap red(16, 16), green(16, 16);
    red.fill(Qt::red);
    green.fill(Qt::green);
    platform.trayRemove(); // before any add
    QVERIFY(!platform.trayIcon());
    platform.trayAdd(QStringLiteral("09:05:30"), QIcon(red), [&menu] { return &menu; });
    // Made after the first frame of a window, or soon without one.
    QTRY_VERIFY(platform.trayIcon());
    const QSystemTrayIcon& icon = *platform.trayIcon();
    QVERIFY(icon.isVisible());
    QCOMPARE(icon.toolTip(), QStringLiteral("09:05:30"));
    platform.trayRemove();
    platform.trayRemove();
    QVERIFY(!icon.isVisible());

    platform.trayAdd(QStringLiteral("09:05:31"), QIcon(red), [&menu] { return &menu; });
    QVERIFY(icon.isVisible());
    QCOMPARE(icon.toolTip(), QStringLiteral("09:05:31"));
    platform.trayModify(QStringLiteral("Kestavor V4.0"), QIcon(green));
    QCOMPARE(icon.toolTip(), QStringLiteral("Kestavor V4.0"));
    QCOMPARE(icon.icon().pixmap(16, 16).toImage().pixel(8, 8), QColor(Qt::green).rgb());
    platform.trayRemove();
    platform.trayRemove();
    QVERIFY(!icon.isVisible());
}

// What the platform layer recovers from is silent, unless a developer asks for it.

void tst_platform_windows::failuresLoggedWhenAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QVERIFY(!lcPlatform().isDebugEnabled());
    QLoggingCategory::setFilterRules(QStringLiteral("kestavor.platform.debug=true"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QVERIFY(lcPlatform().isDebugEnabled());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("data.exe"));
    QVERIFY(writeFile(text, "plain text\n", true));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^cannot start \".*/data\\.exe\"")));
    QVERIFY(!m_platform->files().startDetached(text));
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^no icon in \".*/data\\.exe\" : neither an icon file")));
    QVERIFY(m_platform->files().firstIcon(text, 32).isNull());

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^_NET_WM_STATE_SKIP_TASKBAR not changed: ")));
    m_platform->setSkipTaskbar(window, true);
}

void tst_platform_windows::taskbarButtonGoesWithMinimising_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("window not made yet") << false;
    QTest::newRow("window shown") << true;
}

// A window with a taskbar button can be minimised (window managers refuse to
// minimise one without the function) and is an ordinary window, which every
// window manager lists; one left out of the taskbar cannot, and is a tool window.
// The native window stays the same throughout.

void tst_platform_windows::taskbarButtonGoesWithMinimising()
{
    QFETCH(bool, shown);
    QWidget bar(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (shown) {
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
    }
    const WId id = shown ? bar.winId() : 0;
    for (const bool skip : {false, true, true, false}) {
        m_platform->setSkipTaskbar(bar, skip);
        QCOMPARE(bar.windowFlags().testFlag(Qt::WindowMinimizeButtonHint), !skip);
        if (QWindow* handle = bar.windowHandle())
            QCOMPARE(handle->flags().testFlag(Qt::WindowMinimizeButtonHint), !skip);
        QCOMPARE(bar.windowType(), skip ? Qt::Tool : Qt::Window);
        if (QWindow* handle = bar.windowHandle())
            QCOMPARE(handle->type(), skip ? Qt::Tool : Qt::Window);
        QCOMPARE(bar.isVisible(), shown);
        if (shown)
            QCOMPARE(bar.winId(), id);
    }
}

void tst_platform_windows::restoreShowsAMinimisedWindow_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("minimised") << false;
    QTest::newRow("minimised, then hidden") << true;
}

void tst_platform_windows::restoreShowsAMinimisedWindow()
{
    QFETCH(bool, hidden);
    QWidget bar(nullptr, Qt::Tool);
    bar.move(30, 40);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.showMinimized();
    if (hidden)
        bar.hide();

    m_platform->restoreWindow(bar);

    QVERIFY(bar.isVisible());
    QVERIFY(!bar.isMinimized());
    QVERIFY(!bar.windowHandle()->windowStates().testFlag(Qt::WindowMinimized));
    QCOMPARE(bar.pos(), QPoint(30, 40));
}

QTEST_MAIN(tst_platform_windows)
#include "tst_platform_windows.moc"
