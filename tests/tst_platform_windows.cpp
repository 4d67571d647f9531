#include "platform/logging.h"
#include "platform/qtplatform.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QMenu>
#include <QMutex>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <atomic>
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

// The StatusNotifierWatcher of a desktop whose panel may host such items, on
// the tests' own session bus. It answers from a thread of its own, as Qt asks
// it with calls that wait on the user-interface thread.
class Watcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    static inline const QString kName = QStringLiteral("org.kde.StatusNotifierWatcher");

    bool isHostRegistered() const { return m_host; }
    QStringList registeredItems() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_items;
    }
    int protocolVersion() const { return 0; }

    // On the watcher's thread, as a panel would: a host comes or goes, or the
    // watcher itself (the panel quits, or starts).
    void setHost(bool on)
    {
        m_host = on;
        QMetaObject::invokeMethod(
            this,
            [this, on] {
            if (on)
                emit StatusNotifierHostRegistered();
            else
                emit StatusNotifierHostUnregistered();
            },
            Qt::BlockingQueuedConnection);
    }
    void setPresent(bool present, const QString& address)
    {
        QMetaObject::invokeMethod(
            this,
            [this, present, address] {
            QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("watcher"));
            if (present) {
                bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this, QDBusConnection::ExportAllContents);
                bus.registerService(kName);
            } else {
                bus.unregisterService(kName);
                bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            }
            },
            Qt::BlockingQueuedConnection);
    }

public slots:
    void RegisterStatusNotifierItem(const QString& item, const QDBusMessage& message)
    {
        const QMutexLocker lock(&m_mutex);
        m_items << (item.startsWith(QLatin1Char('/')) ? message.service() : item);
    }
    void RegisterStatusNotifierHost(const QString&) { }

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    std::atomic<bool> m_host{false};
    mutable QMutex m_mutex;
    QStringList m_items;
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
    void trayFollowsTheHosts();
    void hideBeforeTheIconWaitsForTheHost();
    void failuresLoggedWhenAsked();
    void taskbarButtonGoesWithMinimising_data();
    void taskbarButtonGoesWithMinimising();
    void restoreShowsAMinimisedWindow_data();
    void restoreShowsAMinimisedWindow();

    void cleanupTestCase();

private:
    std::unique_ptr<QtPlatform> m_platform;
    // The tests' own session bus, and a watcher on it.
    QProcess m_bus;
    QString m_busAddress;
    QThread m_watcherThread;
    Watcher* m_watcher = nullptr;
};

void tst_platform_windows::initTestCase()
{
    // Before anything of the program's asks the session bus.
    // Its socket in the test's own temporary folder: the session configuration
    // names /tmp, whatever TMPDIR says.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                 QStringLiteral("--address=unix:tmpdir=") + QDir::tempPath()});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon (scripts/install-deps test installs it) did not start");
    QVERIFY(m_bus.waitForReadyRead());
    m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
    m_watcher = new Watcher;
    m_watcher->moveToThread(&m_watcherThread);
    connect(&m_watcherThread, &QThread::finished, m_watcher, &QObject::deleteLater);
    m_watcherThread.start();
    m_watcher->setPresent(true, m_busAddress);
    m_platform = std::make_unique<QtPlatform>();
}

void tst_platform_windows::cleanupTestCase()
{
    m_platform.reset();
    m_watcherThread.quit();
    m_watcherThread.wait();
    m_bus.terminate();
    if (!m_bus.waitForFinished())
        m_bus.kill();
}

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
// new tip (here the tests' own StatusNotifierItem host shows it).

void tst_platform_windows::trayRemovedTwice()
{
    m_watcher->setHost(true);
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

// Where no tray of either kind is there yet, the icon waits for one: a
// StatusNotifierItem host that registers later (as at a login) gets it. The bar
// is told each time a host takes the icon in and each time the last one goes,
// the watcher itself included.
void tst_platform_windows::trayFollowsTheHosts()
{
    m_watcher->setHost(false);
    QtPlatform platform;
    QList<bool> shown;
    platform.setTrayShownCallback([&shown](bool now) { shown << now; });
    QMenu menu;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    platform.trayAdd(QStringLiteral("09:05:30"), QIcon(picture), [&menu] { return &menu; });
    // Past the moment it would otherwise be made, soon after the start.
    QTest::qWait(800);
    QVERIFY(!platform.trayIcon());
    QVERIFY(!platform.trayAvailable());
    QVERIFY(shown.isEmpty());

    m_watcher->setHost(true);
    QTRY_VERIFY(platform.trayIcon());
    QTRY_COMPARE(shown, QList<bool>{true});
    QVERIFY(platform.trayAvailable());
    QVERIFY(platform.trayIcon()->isVisible());
    QCOMPARE(platform.trayIcon()->toolTip(), QStringLiteral("09:05:30"));

    m_watcher->setHost(false);
    QTRY_COMPARE(shown, (QList<bool>{true, false}));
    QVERIFY(!platform.trayAvailable());
    m_watcher->setHost(true);
    QTRY_COMPARE(shown, (QList<bool>{true, false, true}));
    m_watcher->setPresent(false, m_busAddress);
    QTRY_COMPARE(shown, (QList<bool>{true, false, true, false}));
    QVERIFY(!platform.trayAvailable());
    m_watcher->setPresent(true, m_busAddress);
    QTRY_COMPARE(shown, (QList<bool>{true, false, true, false, true}));
    QVERIFY(platform.trayAvailable());

    // A removed icon (the program ending) reports nothing more.
    platform.trayRemove();
    m_watcher->setHost(false);
    QTest::qWait(300);
    QCOMPARE(shown.size(), 5);
}

// A hide pressed before the icon exists asks the host at once, so that the bar
// hides into the icon rather than minimising.
void tst_platform_windows::hideBeforeTheIconWaitsForTheHost()
{
    m_watcher->setHost(true);
    QtPlatform platform;
    QMenu menu;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    platform.trayAdd(QStringLiteral("09:05:30"), QIcon(picture), [&menu] { return &menu; });
    QVERIFY(platform.trayAvailable());
    QVERIFY(platform.trayIcon());
}

// What the platform layer recovers from is silent, unless a developer asks for it.

void tst_platform_windows::failuresLoggedWhenAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        QVERIFY(!lcPlatform().isDebugEnabled());
        QVERIFY(!lcFiles().isDebugEnabled());
    }
    QLoggingCategory::setFilterRules(QStringLiteral("kestavor.*.debug=true"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QVERIFY(lcPlatform().isDebugEnabled());
    QVERIFY(lcFiles().isDebugEnabled());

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
