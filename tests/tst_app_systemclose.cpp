#include "app/systemclose.h"
#include "tests/support/fakeplatform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>

#include <csignal>

namespace {

// A window that counts the closes that reach it.
class CloseCounter final : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        event->accept();
    }
};

// Swallows quit requests before Qt acts on them, so that a test can send one.
class QuitEater final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::Quit || QObject::eventFilter(watched, event);
    }
};

} // namespace

// The system ending the program: signals, quit requests, a closed window.
class tst_app_systemclose : public QObject {
    Q_OBJECT

private slots:
    void signalClosesAndEnds_data();
    void signalClosesAndEnds();
    void quitRequestClosesHiddenWindowFirst();
    void closedMainWindowEndsWithLastWindow();
    void closedMainWindowAloneEndsAtOnce();
    void hiddenMainWindowEndsNothing();
};

void tst_app_systemclose::signalClosesAndEnds_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("barVisible");
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    QTest::newRow("SIGTERM to a hidden bar") << int(SIGTERM) << false;
}

void tst_app_systemclose::signalClosesAndEnds()
{
    QFETCH(int, signal);
    QFETCH(bool, barVisible);
    FakePlatform platform;
    CloseCounter bar;
    QWidget help;
    help.show();
    if (barVisible)
        bar.show();
    struct sigaction before = {};
    QCOMPARE(sigaction(signal, nullptr, &before), 0);
    {
        // What must happen before the close: it runs first, once.
        int closesBefore = -1;
        int calls = 0;
        SystemClose systemClose(bar, platform, [&] {
            closesBefore = bar.closes;
            ++calls;
        });
        QCOMPARE(::raise(signal), 0);
        QTRY_COMPARE(platform.endProgramCalls, 1);
        QCOMPARE(bar.closes, 1);
        QCOMPARE(calls, 1);
        QCOMPARE(closesBefore, 0);
        QVERIFY(bar.isHidden());
    }
    // Once it is gone the signal is handled as it was before.
    struct sigaction after = {};
    QCOMPARE(sigaction(signal, nullptr, &after), 0);
    QVERIFY(after.sa_handler == before.sa_handler);
}

void tst_app_systemclose::quitRequestClosesHiddenWindowFirst()
{
    FakePlatform platform;
    CloseCounter bar;
    QuitEater eater;
    qApp->installEventFilter(&eater); // after ours in the order filters run
    SystemClose systemClose(bar, platform);
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    qApp->removeEventFilter(&eater);
    QCOMPARE(bar.closes, 1);
}

void tst_app_systemclose::closedMainWindowEndsWithLastWindow()
{
    FakePlatform platform;
    CloseCounter bar;
    QWidget help;
    SystemClose systemClose(bar, platform);
    bar.show();
    help.show();
    bar.close(); // its close box: the user is there to answer a box
    QCoreApplication::processEvents();
    QCOMPARE(bar.closes, 1);
    QCOMPARE(platform.endProgramCalls, 0);
    help.close();
    QTRY_COMPARE(platform.endProgramCalls, 1);
}

void tst_app_systemclose::closedMainWindowAloneEndsAtOnce()
{
    FakePlatform platform;
    CloseCounter bar;
    SystemClose systemClose(bar, platform);
    bar.show();
    bar.close();
    QTRY_COMPARE(platform.endProgramCalls, 1);
    QCOMPARE(bar.closes, 1);
}

void tst_app_systemclose::hiddenMainWindowEndsNothing()
{
    FakePlatform platform;
    CloseCounter bar;
    QWidget help;
    SystemClose systemClose(bar, platform);
    bar.show();
    help.show();
    bar.hide(); // the bar hides itself into the notification area
    help.close();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(platform.endProgramCalls, 0);
    QCOMPARE(bar.closes, 0);
}

QTEST_MAIN(tst_app_systemclose)
#include "tst_app_systemclose.moc"
