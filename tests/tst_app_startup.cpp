/*
 * Checks two decisions taken at program start: which Qt platform to run on, and whether enough
 * file descriptors are left. The platform tests are data driven: a row holds the values that would
 * come from the environment and the result they must give, and the test function passes them on as
 * arguments. The descriptor test works on the running process instead: it lowers the process's own
 * limit, takes its readings and puts the limit back before judging them.
 */
#include "app/qtstartup.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <sys/resource.h>

// The choices made as the program starts: the platform, the descriptors.
class tst_app_startup : public QObject {
    Q_OBJECT

private slots:
    void preferredPlatform_data();
    void preferredPlatform();
    void barPlatformChosen_data();
    void barPlatformChosen();
    void descriptorsChecked();
};

// xcb is expected only where qpa is empty, an X display is set, and either the Wayland display or
// the session type points to Wayland. In the other rows the result is empty and names no platform.
void tst_app_startup::preferredPlatform_data()
{
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("Wayland with XWayland")
        << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray(":0") << QByteArray("xcb");
    QTest::newRow("Wayland display only")
        << QByteArray() << QByteArray("wayland-0") << QByteArray() << QByteArray(":1") << QByteArray("xcb");
    QTest::newRow("Wayland session type only")
        << QByteArray() << QByteArray() << QByteArray("wayland") << QByteArray(":0") << QByteArray("xcb");
    QTest::newRow("Wayland without X server")
        << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray() << QByteArray();
    QTest::newRow("user's choice") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("wayland")
                                   << QByteArray(":0") << QByteArray();
    QTest::newRow("X11 session") << QByteArray() << QByteArray() << QByteArray("x11") << QByteArray(":0")
                                 << QByteArray();
    QTest::newRow("no session") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray();
}

void tst_app_startup::preferredPlatform()
{
    QFETCH(QByteArray, qpa);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, expected);
    QCOMPARE(preferredQtPlatform(qpa, waylandDisplay, sessionType, display), expected);
}

// The layer shell first where the compositor offers it, X11 next, and the
// user's KESTAVOR_PLATFORM over both; the compositor is asked only on Wayland.

void tst_app_startup::barPlatformChosen_data()
{
    QTest::addColumn<QByteArray>("forced");
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("offers");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("layerShell");
    QTest::addColumn<bool>("asked");
    const QByteArray none;
    const QByteArray wl("wayland-1");
    QTest::newRow("layer shell over XWayland")
        << none << none << wl << QByteArray(":0") << true << QByteArray("wayland") << true << true;
    QTest::newRow("no layer shell: XWayland")
        << none << none << wl << QByteArray(":0") << false << QByteArray("xcb") << false << true;
    QTest::newRow("no layer shell, no X") << none << none << wl << none << false << none << false << true;
    // With no Wayland display the true in offers counts for nothing: the result is xcb without the
    // layer shell.
    QTest::newRow("no Wayland display: not asked")
        << none << none << none << QByteArray(":0") << true << QByteArray("xcb") << false << false;
    QTest::newRow("forced X11") << QByteArray("x11") << none << wl << QByteArray(":0") << true << QByteArray("xcb")
                                << false << false;
    QTest::newRow("forced Wayland without layer shell")
        << QByteArray("wayland") << none << wl << QByteArray(":0") << false << QByteArray("wayland") << false << true;
    // The two results are independent: the platform stays empty because qpa is set, yet the
    // compositor is still asked and its yes still gives layerShell.
    QTest::newRow("user's Qt platform, Wayland")
        << none << QByteArray("wayland") << wl << QByteArray(":0") << true << none << true << true;
    QTest::newRow("user's Qt platform, X11")
        << none << QByteArray("xcb") << wl << QByteArray(":0") << true << none << false << false;
    // Gives the same results as the row "no layer shell: XWayland", which has no forced value.
    QTest::newRow("unknown forced value ignored")
        << QByteArray("mir") << none << wl << QByteArray(":0") << false << QByteArray("xcb") << false << true;
}

void tst_app_startup::barPlatformChosen()
{
    QFETCH(QByteArray, forced);
    QFETCH(QByteArray, qpa);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, display);
    QFETCH(bool, offers);
    QFETCH(QByteArray, expected);
    QFETCH(bool, layerShell);
    QFETCH(bool, asked);
    bool wasAsked = false;
    // The session type is fixed at "wayland", so the row without a Wayland display also shows that
    // the session type alone does not lead to the question. The callback notes that it ran and
    // answers with the row's offers.
    const PlatformChoice choice = barPlatform(forced, qpa, waylandDisplay, "wayland", display, [&] {
        wasAsked = true;
        return offers;
    });
    QCOMPARE(choice.qtPlatform, expected);
    QCOMPARE(choice.layerShell, layerShell);
    QCOMPARE(wasAsked, asked);
}

// A start needs a few descriptors; without them it says so and ends, rather
// than fail on the way and blame the settings file.

void tst_app_startup::descriptorsChecked()
{
    int open = 0;
    // Descriptors of pipes and sockets are links to no ordinary file; QDir lists them only with
    // the System filter.
    for (const QFileInfo& entry :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        open += entry.fileName().toInt() >= 0 ? 1 : 0;
    QVERIFY(open > 0);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY(descriptorsFree());
    // Only the soft limit is lowered. The copy keeps the hard limit, so an unprivileged process
    // may raise the soft one again.
    rlimit tight = saved;
    // The listing's own descriptor was counted too: at least 9 are free.
    tight.rlim_cur = rlim_t(open + 10);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The answers are kept in variables and judged after the limit is restored: a failing QVERIFY
    // returns from the function at once and would leave the tight limit on the rest of the
    // process.
    const bool few = descriptorsFree(5);
    const bool many = descriptorsFree(kDescriptorsNeeded);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY(few);
    QVERIFY(!many);
    // None is kept open.
    QCOMPARE(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
        open);
}

QTEST_MAIN(tst_app_startup)
#include "tst_app_startup.moc"
