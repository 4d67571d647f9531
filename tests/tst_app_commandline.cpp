#include "app/commandline.h"
#include "app/nodisplay.h"

#include <QTest>

Q_DECLARE_METATYPE(StartAction)

class tst_commandline : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void texts();
    void noDisplay_data();
    void noDisplay();
};

void tst_commandline::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<StartAction>("action");
    QTest::addColumn<QString>("badOption");

    QTest::newRow("none") << QStringList{} << StartAction::RunBar << QString();
    QTest::newRow("--help") << QStringList{"--help"} << StartAction::ShowHelp << QString();
    QTest::newRow("-h") << QStringList{"-h"} << StartAction::ShowHelp << QString();
    QTest::newRow("--version") << QStringList{"--version"} << StartAction::ShowVersion << QString();
    QTest::newRow("the first decides") << QStringList{"--version", "--foo"} << StartAction::ShowVersion << QString();
    QTest::newRow("--foo") << QStringList{"--foo"} << StartAction::BadOption << QString("--foo");
    QTest::newRow("bad before help") << QStringList{"--foo", "--help"} << StartAction::BadOption << QString("--foo");
    QTest::newRow("-v is not --version") << QStringList{"-v"} << StartAction::BadOption << QString("-v");
    QTest::newRow("--help=x") << QStringList{"--help=x"} << StartAction::BadOption << QString("--help=x");
    QTest::newRow("a file") << QStringList{"/usr/bin/true"} << StartAction::BadOption << QString("/usr/bin/true");
    QTest::newRow("empty argument") << QStringList{""} << StartAction::BadOption << QString("");
    // Qt's own options are no options of the bar.
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << StartAction::BadOption
                               << QString("-platform");
}

void tst_commandline::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(StartAction, action);
    QFETCH(QString, badOption);
    const CommandLine got = parseCommandLine(arguments);
    QCOMPARE(got.action, action);
    QCOMPARE(got.badOption, badOption);
}

void tst_commandline::texts()
{
    const QString usage = usageText("/home/u/.config/kestavor40/settings.sqlite3");
    QVERIFY(usage.startsWith("使い方: kestavor40 [--help | --version]\n"));
    QVERIFY(usage.contains("ランチャーバー"));
    QVERIFY(usage.contains("/home/u/.config/kestavor40/settings.sqlite3"));
    QVERIFY(usage.contains("--version"));
    QVERIFY(usage.endsWith('\n'));
    QVERIFY(versionText().startsWith("Kestavor V4.0 (kestavor40 4."));
}

void tst_commandline::noDisplay_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray()
                                 << QString("表示できる画面がありません (DISPLAY は未設定)");
    QTest::newRow("no server") << QByteArray() << QByteArray(":199") << QByteArray()
                               << QString("表示できる画面がありません (DISPLAY=:199)");
    QTest::newRow("all set")
        << QByteArray("xcb") << QByteArray(":0") << QByteArray("wayland-1")
        << QString("表示できる画面がありません (QT_QPA_PLATFORM=xcb, DISPLAY=:0, WAYLAND_DISPLAY=wayland-1)");
    QTest::newRow("wayland only") << QByteArray() << QByteArray() << QByteArray("wayland-0")
                                  << QString(
                                         "表示できる画面がありません (DISPLAY は未設定, WAYLAND_DISPLAY=wayland-0)");
}

void tst_commandline::noDisplay()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QString, message);
    const QString got = noDisplayMessage(platform, display, wayland);
    QCOMPARE(got, message);
    QVERIFY(!got.contains('\n'));
}

QTEST_GUILESS_MAIN(tst_commandline)
#include "tst_app_commandline.moc"
