/*
 * Runs the Qt platform layer against temporary folders, named pipes, child processes and real
 * widgets, and checks what a caller or user could observe. Most tests share one QtPlatform, made
 * before the first of them; the tray test makes its own, and the closing tests use a fake whose
 * end-of-program calls are counted. Started programs are small shell scripts that write what they
 * saw into a file, which the test then polls for. Tests that change PATH, the current folder, the
 * style or the descriptor limit put it back before the checks on the outcome, because a failed
 * QVERIFY or QCOMPARE returns from the function at once.
 */
#include "app/qtstartup.h"
#include "app/systemclose.h"
#include "platform/logging.h"
#include "platform/qtdialogs.h"
#include "platform/qtplatform.h"
#include "platform/qtplatform_launch.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/pipewatch.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Read and written by its owner, and run when executable.
bool writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    return testsupport::writeFile(path, bytes, mode_t(executable ? 0700 : 0600));
}

// Descriptions and pattern lists alternate between '|' marks, so this holds three entries. Commas
// inside a description are plain text; only the ';' in a pattern list parts one pattern from the
// next.
const QString kProgramFilter = QStringLiteral("*.exe,*.com,*.bat,*.pif,*.lnk|*.exe;*.com;*.bat;*.pif;*.lnk"
                                              "|アプリケーション (*.desktop)|*.desktop|すべてのファイル (*)|*");
// The second description looks like a pattern list itself, with ';' in it, and must still come
// through as a description.
const QString kIconFilter = QStringLiteral("*.exe,*.ico|*.exe;*.ico|*.png;*.svg;*.xpm;*.ico|*.png;*.svg;*.xpm;*.ico"
                                           "|すべてのファイル (*)|*");

// A file that can't be opened gives an empty list, so a test can poll for a marker that a started
// program hasn't written yet. Blank lines are dropped, so an empty value printed by a script would
// lower the count of lines.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The plan a start makes of the file at path: one look, then the rules.
std::optional<LaunchPlan> planLaunch(const QString& path, const QString& wine)
{
    // The leading :: picks the global function with three arguments, past this one of the same
    // name with two.
    return ::planLaunch(path, learnLaunchFacts(path), wine);
}

// Child processes of this one that have ended and were never reaped.
QStringList zombieChildren()
{
    // Walks /proc and picks the processes in state Z whose parent is this one. It returns their
    // ids instead of a count, so that a failed comparison names them.
    QStringList zombies;
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Entries of /proc that are no process have no such file to read, and a process may go
        // away between the listing and this open; both are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (command) state ppid ...": the command may hold blanks and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // For the line "123 (a) b) Z 45 ..." the cut after the last ')' leaves "Z 45 ...", so
        // field 0 is the state and field 1 the parent. An empty read gives a single field, which
        // the size check stops.
        if (fields.size() > 1 && fields.at(0) == "Z" && fields.at(1) == self.toLatin1())
            zombies << entry;
    }
    return zombies;
}

// A window that counts the closes that reach it.
class CloseCounter final : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        // An accepted close hides the window, which the signal test checks with isHidden.
        event->accept();
    }
};

// Counts the hides of the widgets it watches.
class HideCounter final : public QObject {
public:
    int hides = 0;

protected:
    // Works only on widgets it was installed on, and counts from that moment; hides before the
    // installation are not seen.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        // The base filter returns false, so the widget still gets its hide event and behaves as it
        // would unwatched.
        return QObject::eventFilter(watched, event);
    }
};

// Dialog buttons with icons, as the generic theme under Xvfb has them (a check
// mark on OK); the offscreen platform of the tests has none.
class ButtonIconStyle final : public QProxyStyle {
public:
    // Answers a single hint itself and leaves the others to the base style, so the box is laid out
    // as usual apart from the icons.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Swallows quit requests before Qt acts on them, so that a test can send one.
class QuitEater final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // True ends the delivery here, so the application object doesn't see the quit and the test
        // process goes on; other events pass through.
        return event->type() == QEvent::Quit || QObject::eventFilter(watched, event);
    }
};

} // namespace

// Qt Test calls the private slots in the order declared: initTestCase once at the start, and a
// slot with a _data partner once per row of that partner. The rows are fetched by column name, so
// the names and types in addColumn and QFETCH must agree.
class tst_qtplatform : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void nameFilter_data();
    void nameFilter();
    void fileDialogListsEveryLetterCase_data();
    void fileDialogListsEveryLetterCase();
    void fileDialogStartsEmptyWithoutStartPath();

    void messageBoxShowsTextAsIs_data();
    void messageBoxShowsTextAsIs();
    void messageBoxButtonHasNoIcon();
    void messageBoxShowsItsCaption();
    void minimisedModalWindowComesBack_data();
    void minimisedModalWindowComesBack();

    void launchPlan_data();
    void launchPlan();
    void launchPlanOfRelativeNameIsAbsolute();
    void namedPipeIsNeverRead_data();
    void namedPipeIsNeverRead();
    void startRunsExactlyThatFile_data();
    void startRunsExactlyThatFile();
    void startThroughWine_data();
    void startThroughWine();
    void startInItsWinePrefix_data();
    void startInItsWinePrefix();
    void failedStartsReportFalse_data();
    void failedStartsReportFalse();
    void manyStartsLeaveNoZombie_data();
    void manyStartsLeaveNoZombie();
    void startedProgramGetsNoneOfOurs();

    void topmostKeepsTheNativeWindow_data();
    void topmostKeepsTheNativeWindow();
    void topmostOnAWindowNotMadeYet();

    void trayRemovedTwice();
    void failuresLoggedWhenAsked();

    void taskbarButtonGoesWithMinimising_data();
    void taskbarButtonGoesWithMinimising();
    void restoreShowsAMinimisedWindow_data();
    void restoreShowsAMinimisedWindow();

    void preferredPlatform_data();
    void preferredPlatform();
    void barPlatformChosen_data();
    void barPlatformChosen();
    void descriptorsChecked();

    void signalClosesAndEnds_data();
    void signalClosesAndEnds();
    void quitRequestClosesHiddenWindowFirst();
    void closedMainWindowEndsWithLastWindow();
    void closedMainWindowAloneEndsAtOnce();
    void hiddenMainWindowEndsNothing();

private:
    // Shared by the tests, so whatever one test leaves behind in it is there for the next.
    std::unique_ptr<QtPlatform> m_platform;
};

// QTEST_MAIN has made the QApplication by the time this runs, so the platform can use widgets and
// the event loop.
void tst_qtplatform::initTestCase() { m_platform = std::make_unique<QtPlatform>(); }

// Expected strings are in Qt's form: entries joined by ";;", and the patterns in parentheses
// parted by blanks. A description that already ends in parentheses keeps them, so "すべてのファイル (*)"
// with "*" becomes "すべてのファイル (*) (*)".
void tst_qtplatform::nameFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program picker") << kProgramFilter
                                    << "*.exe,*.com,*.bat,*.pif,*.lnk (*.exe *.com *.bat *.pif *.lnk)"
                                       ";;アプリケーション (*.desktop) (*.desktop);;すべてのファイル (*) (*)";
    QTest::newRow("icon picker") << kIconFilter
                                 << "*.exe,*.ico (*.exe *.ico);;*.png;*.svg;*.xpm;*.ico (*.png *.svg *.xpm *.ico)"
                                    ";;すべてのファイル (*) (*)";
    // "Programs|*.exe|All|*.*" splits into four parts, which make two pairs; "*.*" is handed on
    // unchanged.
    QTest::newRow("two entries") << "Programs|*.exe|All|*.*"
                                 << "Programs (*.exe);;All (*.*)";
    // No pairs must give an empty string, not an entry with empty parentheses.
    QTest::newRow("empty") << ""
                           << "";
}

void tst_qtplatform::nameFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(qtNameFilter(filter), expected);
}

void tst_qtplatform::fileDialogListsEveryLetterCase_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("descriptions"); // the first is selected
    QTest::addColumn<QStringList>("listed");
    // "pic.ICO" and "readme.txt" match none of the first entry's patterns, and "exe" lacks the dot
    // that "*.exe" asks for. The folder "sub" is listed whatever the patterns are, since the user
    // must be able to enter it.
    QTest::newRow("program picker") << kProgramFilter
                                    << QStringList{"*.exe,*.com,*.bat,*.pif,*.lnk", "アプリケーション (*.desktop)",
                                                   "すべてのファイル (*)"}
                                    << QStringList{"a.exe", "GO.Bat", "setup.Exe", "sub", "TOOL.EXE"};
    QTest::newRow("icon picker") << kIconFilter
                                 << QStringList{"*.exe,*.ico", "*.png;*.svg;*.xpm;*.ico", "すべてのファイル (*)"}
                                 << QStringList{"a.exe", "pic.ICO", "setup.Exe", "sub", "TOOL.EXE"};
}

// Fills a folder with names in mixed letter case, opens the dialog on one of them, and compares
// the filter entries and then the listed names with the row.
void tst_qtplatform::fileDialogListsEveryLetterCase()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, descriptions);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"TOOL.EXE", "setup.Exe", "a.exe", "GO.Bat", "pic.ICO", "readme.txt", "exe"})
        QVERIFY(writeFile(dir.filePath(QString::fromLatin1(name)), "x", false));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    // The start path does two jobs: its folder becomes the dialog's directory and its last part
    // the text of the name field.
    const std::unique_ptr<QFileDialog> dialog = newOpenFileDialog(filter, dir.filePath(QStringLiteral("TOOL.EXE")),
                                                                  nullptr);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // The lookups below depend on this, because the child widgets belong to Qt's own dialog and a
    // native one would not show them.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
    // These are the object names Qt gives the parts of its own file dialog. They are not public
    // interface, so a null result means that Qt has changed them, and it is checked before use.
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(fileName && types && list);
    QCOMPARE(fileName->text(), QStringLiteral("TOOL.EXE"));
    QStringList entries;
    for (int i = 0; i < types->count(); ++i)
        entries << types->itemText(i);
    // The combo box shows the description without the pattern list, so the entries must equal the
    // plain descriptions and not the longer strings that qtNameFilter makes.
    QCOMPARE(entries, descriptions);
    QCOMPARE(types->currentIndex(), 0);

    dialog->show();
    // Reads only the rows under the list's root, which is the open folder; the model itself starts
    // higher up. Sorting without regard to case gives a fixed order, such as a.exe, GO.Bat,
    // setup.Exe, sub, TOOL.EXE, whatever order the view has.
    const auto shown = [&] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            names << list->model()->index(row, 0, root).data().toString();
        names.sort(Qt::CaseInsensitive);
        return names;
    };
    // Qt's file model reads the folder in the background, so the first look may find few rows or
    // none; the comparison is repeated until it holds or times out.
    QTRY_COMPARE(shown(), listed);
}

// With a null start path there is no name to offer, so the field must be empty and not show a
// folder.
void tst_qtplatform::fileDialogStartsEmptyWithoutStartPath()
{
    const std::unique_ptr<QFileDialog> dialog = newOpenFileDialog(kProgramFilter, QString(), nullptr);
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(fileName);
    QCOMPARE(fileName->text(), QString());
}

// File names go into these messages, and a name may hold characters that a label could treat as
// something other than text: an access key mark, markup, a tab or an entity.
void tst_qtplatform::messageBoxShowsTextAsIs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ampersand") << QStringLiteral(
        "登録されているファイルの指定が異常です。確認して下さい</a/R&D/x.exe>");
    QTest::newRow("markup") << QStringLiteral("実行可能ファイルではありません</a/<b>bold</b>.txt>");
    QTest::newRow("tab") << QStringLiteral("実行可能ファイルではありません</a/x\ty.txt>");
    // The text must stay "&amp;" on screen; turning it into "&" would name a different file.
    QTest::newRow("entity") << QStringLiteral("</a/&amp;&lt;.txt>");
}

void tst_qtplatform::messageBoxShowsTextAsIs()
{
    QFETCH(QString, text);
    const std::unique_ptr<QMessageBox> box = newMessageBox(text, nullptr);
    QCOMPARE(box->windowTitle(), QStringLiteral("KESTAVOR V4.0"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    // Without this setting a label guesses the format from the text, and the row with <b>bold</b>
    // could be shown as rich text.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
    QVERIFY(!label->buddy()); // with a buddy, '&' would mark an access key
}

// Puts a style in place that asks for icons on dialog buttons, opens a box under it, and checks
// that the OK button still has none.
void tst_qtplatform::messageBoxButtonHasNoIcon()
{
    // Kept as a name, not as a pointer: setStyle deletes the style that was set before, so a
    // pointer to it would dangle.
    const QString before = QApplication::style()->name();
    // The application takes ownership of the new style, so it is not deleted here; setting the old
    // one again by name does that.
    QApplication::setStyle(new ButtonIconStyle);
    const std::unique_ptr<QMessageBox> box = newMessageBox(QStringLiteral("有効数値外です"), nullptr);
    box->show(); // as it opens, laid out and polished
    // Stored first and checked after the old style is back, since a check that fails here would
    // leave the icon style to the tests that follow.
    const bool iconless = box->button(QMessageBox::Ok)->icon().isNull();
    box->hide();
    QApplication::setStyle(before);
    QVERIFY(iconless);
}

// A short text makes a box narrower than a title bar needs for the caption.
void tst_qtplatform::messageBoxShowsItsCaption()
{
    const std::unique_ptr<QMessageBox> box = newMessageBox(QStringLiteral("有効数値外です"), nullptr);
    box->show(); // QMessageBox sizes itself as it opens
    // Read while the box is open, because the width it has before that is not the final one.
    const int width = box->width();
    box->hide();
    // A caption in bold is wider than in the plain font, so the bold width is the stricter
    // measure.
    QFont bold = box->font();
    bold.setBold(true);
    QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(QStringLiteral("KESTAVOR V4.0")) + 100,
             qPrintable(QString::number(width)));
    // Equal only if the width is at least the minimum. Written as a comparison, a failure prints
    // both numbers, which a plain QVERIFY would not.
    QCOMPARE(width, qMax(width, messageBoxMinimumWidth(box->font())));
}

// While a window is shown modally nothing else takes input, so a minimised one
// comes back at once; the boxes and the file dialog are modal through exec.
void tst_qtplatform::minimisedModalWindowComesBack_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("window") << false;
    QTest::newRow("dialog") << true;
}

// showModal returns only when the window has closed, so the steps are queued as timers beforehand
// and run inside its event loop: minimise, look again after 50 ms, close.
void tst_qtplatform::minimisedModalWindowComesBack()
{
    QFETCH(bool, dialog);
    // Made with new because WA_DeleteOnClose has Qt delete it; a window on the stack would be
    // deleted twice.
    QWidget* window = dialog ? new QDialog : new QWidget(nullptr, Qt::Tool);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Turns null by itself when the window is deleted, so the end of the test can ask about it
    // without touching freed memory.
    QPointer<QWidget> guard(window);
    bool minimised = false;
    bool back = false;
    QTimer::singleShot(0, window, [&] {
        window->showMinimized();
        // Noted right after the call, so that the test can tell a window that came back from one
        // that was never minimised.
        minimised = window->windowState() & Qt::WindowMinimized;
        QTimer::singleShot(50, window, [&] {
            back = !(window->windowState() & Qt::WindowMinimized) && window->isVisible();
            window->close();
        });
    });
    // The window is the timer's context, so deleting it cancels the timer. The lambda refers to
    // local variables and must not run after the test has returned.
    QTimer::singleShot(5000, window, [&] { window->close(); }); // never hang the suite
    m_platform->showModal(*window);
    QVERIFY(minimised);
    QVERIFY(back);
    // Deletion on close is only posted, and no event loop runs at this point, so the event is
    // delivered by hand before the guard is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

// Rows pair a name with contents, the execute bit and a wine path. The outcome shows which of them
// counts: "MZ" contents lead to wine, a batch name leads there unless the file is an executable
// script, and the rest is started directly.
void tst_qtplatform::launchPlan_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("wine");
    QTest::addColumn<QString>("expected"); // "direct", "wine" or "none"
    const QString wine = QStringLiteral("/opt/wine/bin/wine");
    // The length is given because the bytes hold a zero, at which the constructor for plain
    // strings would stop and keep three of the five.
    const QByteArray pe("MZ\x90\x00\x03", 5);
    const QByteArray script("#!/bin/sh\nexit 0\n");
    QTest::newRow("Windows program") << "TOOL.EXE" << pe << false << wine << "wine";
    // The execute bit doesn't make a Windows program a native one; the contents decide.
    QTest::newRow("Windows program with execute bit") << "tool.exe" << pe << true << wine << "wine";
    // An empty wine path means that none was found. There is then no plan at all, rather than a
    // direct start of a file that needs wine.
    QTest::newRow("Windows program without wine") << "tool.exe" << pe << false << ""
                                                  << "none";
    QTest::newRow("DOS program named com") << "edit.com" << pe << false << wine << "wine";
    QTest::newRow("batch file") << "SETUP.BAT" << QByteArray("@echo off\r\n") << false << wine << "wine";
    QTest::newRow("batch file in mixed case") << "go.Bat" << QByteArray("@echo off\r\n") << false << wine << "wine";
    QTest::newRow("batch file without wine") << "setup.bat" << QByteArray("@echo off\r\n") << false << ""
                                             << "none";
    // With "#!" contents and the execute bit the name no longer matters, and a wine that is there
    // is not used.
    QTest::newRow("executable script named bat") << "run.bat" << script << true << wine << "direct";
    QTest::newRow("script named exe") << "run.exe" << script << true << ""
                                      << "direct";
    QTest::newRow("shell script") << "start.sh" << script << true << wine << "direct";
    // A direct plan is no promise that the start works: without the execute bit exec refuses the
    // file, and the start reports that.
    QTest::newRow("file without execute bit") << "notes.exe" << QByteArray("notes") << false << wine << "direct";
    // An empty file has no contents to go by, so the name alone sends it to wine.
    QTest::newRow("empty batch file") << "empty.bat" << QByteArray() << false << wine << "wine";
}

void tst_qtplatform::launchPlan()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, executable);
    QFETCH(QString, wine);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, bytes, executable));

    const std::optional<LaunchPlan> plan = planLaunch(path, wine);
    if (expected == QLatin1String("none")) {
        // Leaves before the lines below, which look into the plan and need one to be there.
        QVERIFY(!plan);
        return;
    }
    QVERIFY(plan);
    // Programs expect to start in their own folder, so this holds for direct starts and for those
    // through wine.
    QCOMPARE(plan->workingDirectory, dir.path());
    if (expected == QLatin1String("wine")) {
        QCOMPARE(plan->program, wine);
        // The path is passed whole as a single argument, not as part of a command line, so blanks
        // in it need no quoting.
        QCOMPARE(plan->arguments, QStringList{path});
    } else {
        QCOMPARE(plan->program, path);
        QCOMPARE(plan->arguments, QStringList());
    }
}

// Both names begin with a dash, the worst case for a relative name: "-x.bat" handed to wine as it
// stands would look like an option. The plans must carry the full path instead.
void tst_qtplatform::launchPlanOfRelativeNameIsAbsolute()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("-x.bat")), "@echo off\r\n", false));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Read back instead of taken from the temporary folder, since the system may spell the same
    // place differently, for example when a symbolic link lies on the way.
    const QString here = QDir::currentPath();
    // No file of this name exists. It still gets a direct plan, so that the failure shows at the
    // start and not here.
    const std::optional<LaunchPlan> direct = planLaunch(QStringLiteral("-v.exe"), QString());
    const std::optional<LaunchPlan> wine = planLaunch(QStringLiteral("-x.bat"), QStringLiteral("/usr/bin/wine"));
    // The old folder is set again before the checks, because a failing one would leave the later
    // tests in a folder that is about to be removed.
    QDir::setCurrent(before);
    // Never looked up on PATH, never read as an option.
    QVERIFY(direct && wine);
    QCOMPARE(direct->program, here + QStringLiteral("/-v.exe"));
    QCOMPARE(wine->arguments, QStringList{here + QStringLiteral("/-x.bat")});
    // An empty path gives no plan even with wine at hand; made absolute, it would name the current
    // folder.
    QVERIFY(!planLaunch(QString(), QStringLiteral("/usr/bin/wine")));
}

// With an exe name the pipe gets a direct plan, with or without the execute bit. With a batch name
// it gets none, though a regular file of that name would go to wine even when empty.
void tst_qtplatform::namedPipeIsNeverRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("wine");
    QTest::addColumn<bool>("direct"); // else no plan at all
    const QString wine = QStringLiteral("/opt/wine/bin/wine");
    QTest::newRow("named exe") << "pipe.exe" << false << wine << true;
    QTest::newRow("named exe, with execute bit") << "pipe.EXE" << true << wine << true;
    QTest::newRow("named bat") << "pipe.bat" << false << wine << false;
    QTest::newRow("named bat, without wine") << "pipe.BAT" << false << "" << false;
}

// Opening a named pipe to read waits for a writer, which would hang the bar:
// it is never read, exec refuses it, and the start fails.
void tst_qtplatform::namedPipeIsNeverRead()
{
    QFETCH(QString, name);
    QFETCH(bool, executable);
    QFETCH(QString, wine);
    QFETCH(bool, direct);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    // encodeName turns the path into the bytes the file system uses, as mkfifo takes no QString.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), executable ? 0700 : 0600), 0);
    // Set up before the plan is made, so that it covers both the planning and the start.
    PipeWatch watch(path);

    const std::optional<LaunchPlan> plan = planLaunch(path, wine);
    QCOMPARE(plan.has_value(), direct);
    if (plan) {
        QCOMPARE(plan->program, path);
        QCOMPARE(plan->arguments, QStringList());
    }
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds only the folder with the pipe, so no installed wine is found and the outcome is
    // the same on any machine.
    qputenv("PATH", QFile::encodeName(dir.path()));
    const bool started = m_platform->startDetached(path);
    qputenv("PATH", oldPath);
    QVERIFY(!started);
    // A failed start alone would not prove enough, as the pipe could have been opened for reading
    // on the way.
    QVERIFY(!watch.readerWaited());
}

// Folder and file names hold what a shell, an option parser or a pattern match would treat
// specially. Both parts matter, since the folder is also the working directory of the program.
void tst_qtplatform::startRunsExactlyThatFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "tools"
                           << "run.exe";
    QTest::newRow("blanks") << "Program Files"
                            << "my tool.EXE";
    QTest::newRow("quotes") << "it's \"here\""
                            << "say \"hi\" 'now'.exe";
    // If a shell read this name, "touch injected" would run as a command of its own and leave a
    // file, which the count of entries at the end would show.
    QTest::newRow("shell characters") << "a;b&c|d"
                                      << "$HOME;touch injected&`id`$(id).exe";
    // Blank and dashes together: split or taken as options, this would become "-v" and
    // "--help.exe".
    QTest::newRow("leading dash") << "-rf"
                                  << "-v --help.exe";
    QTest::newRow("non-ASCII") << QStringLiteral("ツール ü") << QStringLiteral("ｹｽﾀﾎﾞｰﾙ 起動.exe");
    QTest::newRow("backslash and glob") << "a\\b*"
                                        << "?[x]\\n.exe";
}

void tst_qtplatform::startRunsExactlyThatFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(QDir(base.path()).mkdir(folder));
    const QString dir = QDir(base.path()).filePath(folder);
    const QString path = QDir(dir).filePath(name);
    // Records what it was started as, where and with how many arguments.
    QVERIFY(writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$(pwd -P)\" \"$#\" > started.txt\n", true));

    // A true result says that the program was started, not that it has finished, so its marker
    // file may not be there yet.
    QVERIFY(m_platform->startDetached(path));
    const QString marker = QDir(dir).filePath(QStringLiteral("started.txt"));
    // Waits for all three lines, not just for the file, which exists before the script has written
    // to it.
    QTRY_COMPARE_WITH_TIMEOUT(readLines(marker).size(), 3, 10000);
    // The script prints its folder with pwd -P, which resolves symbolic links, so the expected
    // folder is the canonical one. The "0" says that the name wasn't broken into arguments. The
    // marker's place is a check too: the script writes it relative to its working folder.
    QCOMPARE(readLines(marker), (QStringList{path, QFileInfo(dir).canonicalFilePath(), QStringLiteral("0")}));
    // Nothing else ran: no shell read the name.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
    // The program's folder holds the program and its marker, two entries, and the folder above
    // holds only that one. A stray command that created a file in either would raise a count.
    QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

void tst_qtplatform::startThroughWine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Windows program") << "Setup Tool.EXE" << QByteArray("MZ\x90\x00", 4);
    // The dash at the front must not reach wine as the start of an option; with the full path the
    // argument begins with '/'.
    QTest::newRow("batch file") << "-install.BAT" << QByteArray("@echo off\r\n");
    QTest::newRow("DOS program") << QStringLiteral("ｴﾃﾞｨﾀ.com") << QByteArray("MZ", 2);
}

void tst_qtplatform::startThroughWine()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir bin;
    QTemporaryDir dir;
    QVERIFY(bin.isValid() && dir.isValid());
    // A stand-in wine on PATH that records its arguments and working folder.
    QVERIFY(writeFile(bin.filePath(QStringLiteral("wine")),
                      "#!/bin/sh\nprintf '%s\\n' \"$(pwd -P)\" \"$#\" \"$@\" > wine-args.txt\n", true));
    const QString path = dir.filePath(name);
    // Without the execute bit a direct start would fail, so success here means that the file went
    // through wine.
    QVERIFY(writeFile(path, bytes, false));
    const QByteArray oldPath = qgetenv("PATH");
    // In front of the old PATH, so that this wine is found before an installed one.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    const bool started = m_platform->startDetached(path);
    // Set back before the result is checked, so that a failure doesn't leave the false wine in
    // place for later tests.
    qputenv("PATH", oldPath);

    QVERIFY(started);
    const QString marker = dir.filePath(QStringLiteral("wine-args.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(readLines(marker).size(), 3, 10000);
    // The marker lies in the program's folder, not in that of wine, and holds that folder, the
    // count "1" and the untouched path.
    QCOMPARE(readLines(marker), (QStringList{QFileInfo(dir.path()).canonicalFilePath(), QStringLiteral("1"), path}));
}

// The two rows differ only in system.reg. A folder named drive_c is not enough to make the one
// above it a prefix; the registry file has to be there as well.
void tst_qtplatform::startInItsWinePrefix_data()
{
    QTest::addColumn<bool>("registry");
    QTest::newRow("prefix") << true;
    QTest::newRow("drive_c without system.reg") << false;
}

// A program under a prefix runs in that prefix, in its own folder; elsewhere
// wine gets the bar's own environment.
void tst_qtplatform::startInItsWinePrefix()
{
    QFETCH(bool, registry);
    QTemporaryDir bin;
    QTemporaryDir prefix;
    QVERIFY(bin.isValid() && prefix.isValid());
    // "${WINEPREFIX-unset}" prints the word only if the variable is missing. An empty value would
    // print a blank line, which readLines drops, and the wait for two lines would fail.
    QVERIFY(writeFile(bin.filePath(QStringLiteral("wine")),
                      "#!/bin/sh\nprintf '%s\\n' \"$(pwd -P)\" \"${WINEPREFIX-unset}\" > wine-env.txt\n", true));
    // The program lies two folders below drive_c, so the prefix must be searched for upwards and
    // not just in the next folder up.
    const QString folder = prefix.filePath(QStringLiteral("drive_c/Program Files/App"));
    QVERIFY(QDir().mkpath(folder));
    if (registry)
        QVERIFY(writeFile(prefix.filePath(QStringLiteral("system.reg")), "WINE REGISTRY Version 2\n", false));
    const QString path = QDir(folder).filePath(QStringLiteral("app.exe"));
    QVERIFY(writeFile(path, QByteArray("MZ\x90\x00", 4), false));
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldPrefix = qgetenv("WINEPREFIX");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    // The variable may be set where the tests run. It would then reach the script and hide the
    // difference between the rows.
    qunsetenv("WINEPREFIX");
    const bool started = m_platform->startDetached(path);
    qputenv("PATH", oldPath);
    // qgetenv gives a null value for a variable that isn't set, and in that case it stays unset
    // instead of becoming an empty one.
    if (!oldPrefix.isNull())
        qputenv("WINEPREFIX", oldPrefix);

    QVERIFY(started);
    const QString marker = QDir(folder).filePath(QStringLiteral("wine-env.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(readLines(marker).size(), 2, 10000);
    // In the row without a registry "unset" shows that startDetached added no prefix of its own.
    QCOMPARE(readLines(marker),
             (QStringList{QFileInfo(folder).canonicalFilePath(), registry ? prefix.path() : QStringLiteral("unset")}));
}

// These failures arise at different points: some paths get no plan, such as the empty one or a
// batch file without wine, and others get a plan that exec then refuses. The caller must see false
// for both.
void tst_qtplatform::failedStartsReportFalse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // what is at the path: "nothing", "file", "exec" (with execute bit), "folder"
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("missing file") << "gone.exe"
                                  << "nothing" << QByteArray();
    QTest::newRow("missing batch file") << "gone.bat"
                                        << "nothing" << QByteArray();
    QTest::newRow("no execute permission") << "notes.exe"
                                           << "file" << QByteArray("#!/bin/sh\n");
    // It has the execute bit but is neither a binary nor a script with "#!", so exec refuses it. A
    // shell would try to run it as a script, so a start through one could report success.
    QTest::newRow("not a program") << "data.exe"
                                   << "exec" << QByteArray("plain text\n");
    QTest::newRow("folder") << "folder.exe"
                            << "folder" << QByteArray();
    QTest::newRow("Windows program without wine") << "tool.exe"
                                                  << "file" << QByteArray("MZ", 2);
    QTest::newRow("batch file without wine") << "setup.BAT"
                                             << "file" << QByteArray("@echo off\r\n");
    QTest::newRow("empty path") << ""
                                << "nothing" << QByteArray();
}

void tst_qtplatform::failedStartsReportFalse()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty name keeps an empty path; joined with the folder it would name the folder itself
    // and repeat another row.
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    if (kind == QLatin1String("file") || kind == QLatin1String("exec"))
        QVERIFY(writeFile(path, bytes, kind == QLatin1String("exec")));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(name));
    // No wine anywhere: PATH holds an empty folder only.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()));
    const bool started = m_platform->startDetached(path);
    qputenv("PATH", oldPath);
    QVERIFY(!started);
}

void tst_qtplatform::manyStartsLeaveNoZombie_data()
{
    QTest::addColumn<bool>("succeeding");
    QTest::newRow("starts") << true;
    QTest::newRow("failed starts") << false;
}

// Makes 40 starts in a row, so that a child left behind now and then shows up too. For failing
// starts the file is simply not created.
void tst_qtplatform::manyStartsLeaveNoZombie()
{
    QFETCH(bool, succeeding);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("quick.exe"));
    if (succeeding)
        QVERIFY(writeFile(path, "#!/bin/sh\nexit 0\n", true));
    for (int i = 0; i < 40; ++i)
        QCOMPARE(m_platform->startDetached(path), succeeding);
    // Looked at right after the last start with no wait, so any child that has ended must already
    // be reaped by the time startDetached returns.
    QCOMPARE(zombieChildren(), QStringList());
}

// A started program holds none of the bar's descriptors, even one the bar
// left open across exec, and lives in a session of its own.
void tst_qtplatform::startedProgramGetsNoneOfOurs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int open = ::open("/dev/null", O_RDONLY);
    QVERIFY(open >= 0);
    // A descriptor made by dup2 stays open across exec, whatever flags the first one had, so it
    // would reach the program unless the start closes it. The fixed number lets the script ask for
    // it by name.
    QCOMPARE(::dup2(open, 77), 77);
    ::close(open);
    // Closes it on each way out, including a check that fails.
    const auto closeIt = qScopeGuard([] { ::close(77); });
    const QString path = dir.filePath(QStringLiteral("fds.exe"));
    // The first line says whether descriptor 77 is open in the script's own shell. The second is
    // field 6 of its stat line, the session id; cutting at blanks works because the command name
    // holds none.
    QVERIFY(writeFile(path,
                      "#!/bin/sh\n{ [ -e /proc/$$/fd/77 ] && echo leaked || echo closed; "
                      "cut -d' ' -f6 /proc/$$/stat; } > fds.txt\n",
                      true));

    QVERIFY(m_platform->startDetached(path));
    const QString marker = dir.filePath(QStringLiteral("fds.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(readLines(marker).size(), 2, 10000);
    QCOMPARE(readLines(marker).at(0), QStringLiteral("closed"));
    // The first process of a new session gives the session its id, so a program still in the
    // test's session would print the same number as getsid(0).
    QVERIFY(readLines(marker).at(1) != QString::number(::getsid(0)));
}

void tst_qtplatform::topmostKeepsTheNativeWindow_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off after on") << false;
}

// Notes the native window and its id, switches the flag and checks that both are the same
// afterwards, together with position, type and visibility.
void tst_qtplatform::topmostKeepsTheNativeWindow()
{
    QFETCH(bool, on);
    QWidget bar(nullptr, Qt::Tool);
    bar.setFixedSize(206, 55);
    bar.move(228, 120);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Turning it off means something only if it was on. This step comes before the id is read and
    // the hides are counted, so it doesn't affect either.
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
    // The flag is kept in two places, the native window and the widget. If only the first changed,
    // a later look at the widget's flags, or a window made anew from them, would go by the old
    // value.
    QCOMPARE(window->flags().testFlag(Qt::WindowStaysOnTopHint), on);
    QCOMPARE(bar.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
    QCOMPARE(bar.windowType(), Qt::Tool);
}

// Before the first show there is no native window to set a flag on. The call must show the window
// with the flag in place, at the position chosen earlier.
void tst_qtplatform::topmostOnAWindowNotMadeYet()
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
void tst_qtplatform::trayRemovedTwice()
{
    // A platform of its own, so that the tray state starts out without an icon.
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
    // The reference is used after trayRemove and again after the second trayAdd, so the icon
    // object must be hidden and reused, not deleted.
    const QSystemTrayIcon& icon = *platform.trayIcon();
    QVERIFY(icon.isVisible());
    QCOMPARE(icon.toolTip(), QStringLiteral("09:05:30"));
    platform.trayRemove();
    platform.trayRemove();
    QVERIFY(!icon.isVisible());

    platform.trayAdd(QStringLiteral("09:05:31"), QIcon(red), [&menu] { return &menu; });
    // No waiting this time: the icon object exists already, so a second add takes effect at once.
    QVERIFY(icon.isVisible());
    QCOMPARE(icon.toolTip(), QStringLiteral("09:05:31"));
    platform.trayModify(QStringLiteral("Kestavor V4.0"), QIcon(green));
    QCOMPARE(icon.toolTip(), QStringLiteral("Kestavor V4.0"));
    // The icon is one plain colour, so a single pixel from the middle tells the green one from the
    // red.
    QCOMPARE(icon.icon().pixmap(16, 16).toImage().pixel(8, 8), QColor(Qt::green).rgb());
    platform.trayRemove();
    platform.trayRemove();
    QVERIFY(!icon.isVisible());
}

// What the platform layer recovers from is silent, unless a developer asks for it.
void tst_qtplatform::failuresLoggedWhenAsked()
{
    // Rules from the environment may have switched the category on, and then its silence can't be
    // tested.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QVERIFY(!lcPlatform().isDebugEnabled());
    QLoggingCategory::setFilterRules(QStringLiteral("kestavor.platform.debug=true"));
    // Clears the rules on any return, so the later tests don't log because of this one.
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QVERIFY(lcPlatform().isDebugEnabled());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("data.exe"));
    QVERIFY(writeFile(text, "plain text\n", true));
    // Must come before the call that logs. Qt Test also fails the test if an announced message
    // does not arrive, so this is a check and not just a way to keep the output quiet.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^cannot start \".*/data\\.exe\"")));
    QVERIFY(!m_platform->startDetached(text));
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^no icon in \".*/data\\.exe\" : neither an icon file")));
    QVERIFY(m_platform->firstIcon(text, 32).isNull());

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The offscreen platform has no X server to take the request, so the call ends on the path
    // that logs.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^_NET_WM_STATE_SKIP_TASKBAR not changed: ")));
    m_platform->setSkipTaskbar(window, true);
}

void tst_qtplatform::taskbarButtonGoesWithMinimising_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("window not made yet") << false;
    QTest::newRow("window shown") << true;
}

// A window with a taskbar button can be minimised (window managers refuse to
// minimise one without the function) and is an ordinary window, which every
// window manager lists; one left out of the taskbar cannot, and is a tool window.
// The native window stays the same throughout.
void tst_qtplatform::taskbarButtonGoesWithMinimising()
{
    QFETCH(bool, shown);
    // The hints name the title and the close button but not the minimise button, so the first step
    // of the loop has something to change.
    QWidget bar(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (shown) {
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
    }
    // winId creates the native window if there is none, which would spoil the row meant to run
    // without one.
    const WId id = shown ? bar.winId() : 0;
    // Goes through both changes, and repeats true, so that setting the same value again is covered
    // too.
    for (const bool skip : {false, true, true, false}) {
        m_platform->setSkipTaskbar(bar, skip);
        QCOMPARE(bar.windowFlags().testFlag(Qt::WindowMinimizeButtonHint), !skip);
        // A null handle means the native window isn't made yet; then only the widget's flags can
        // be checked.
        if (QWindow* handle = bar.windowHandle())
            QCOMPARE(handle->flags().testFlag(Qt::WindowMinimizeButtonHint), !skip);
        QCOMPARE(bar.windowType(), skip ? Qt::Tool : Qt::Window);
        if (QWindow* handle = bar.windowHandle())
            QCOMPARE(handle->type(), skip ? Qt::Tool : Qt::Window);
        // QWidget::setWindowFlags hides a shown window, so a plain use of it would be caught here,
        // and a window not shown before must not appear either.
        QCOMPARE(bar.isVisible(), shown);
        if (shown)
            QCOMPARE(bar.winId(), id);
    }
}

void tst_qtplatform::restoreShowsAMinimisedWindow_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("minimised") << false;
    QTest::newRow("minimised, then hidden") << true;
}

// A hidden window can still carry the minimised state, so showing it again is not enough; the
// state has to be cleared as well. Position must survive both cases.
void tst_qtplatform::restoreShowsAMinimisedWindow()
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
    // The widget and its native window each hold a state, and the two can differ, so both are
    // checked.
    QVERIFY(!bar.windowHandle()->windowStates().testFlag(Qt::WindowMinimized));
    QCOMPARE(bar.pos(), QPoint(30, 40));
}

// "xcb" is expected only if three things hold: a sign of Wayland, an X display, and no platform
// chosen by the user. Otherwise the answer is empty.
void tst_qtplatform::preferredPlatform_data()
{
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("Wayland with XWayland")
        << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray(":0") << QByteArray("xcb");
    // Either sign of Wayland is enough; this row has only the display and the next only the
    // session type.
    QTest::newRow("Wayland display only")
        << QByteArray() << QByteArray("wayland-0") << QByteArray() << QByteArray(":1") << QByteArray("xcb");
    QTest::newRow("Wayland session type only")
        << QByteArray() << QByteArray() << QByteArray("wayland") << QByteArray(":0") << QByteArray("xcb");
    // Without an X display "xcb" could not start, so it must not be named.
    QTest::newRow("Wayland without X server")
        << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray() << QByteArray();
    QTest::newRow("user's choice") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("wayland")
                                   << QByteArray(":0") << QByteArray();
    QTest::newRow("X11 session") << QByteArray() << QByteArray() << QByteArray("x11") << QByteArray(":0")
                                 << QByteArray();
    QTest::newRow("no session") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray();
}

void tst_qtplatform::preferredPlatform()
{
    QFETCH(QByteArray, qpa);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, expected);
    // The values come in as arguments and not from the environment, so the rows need no variables
    // set or restored.
    QCOMPARE(preferredQtPlatform(qpa, waylandDisplay, sessionType, display), expected);
}

// The layer shell first where the compositor offers it, X11 next, and the
// user's KESTAVOR_PLATFORM over both; the compositor is asked only on Wayland.
void tst_qtplatform::barPlatformChosen_data()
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
    // "offers" is true here, yet no layer shell is expected: the answer counts only if the
    // question is asked, and without a Wayland display it is not.
    QTest::newRow("no Wayland display: not asked")
        << none << none << none << QByteArray(":0") << true << QByteArray("xcb") << false << false;
    QTest::newRow("forced X11") << QByteArray("x11") << none << wl << QByteArray(":0") << true << QByteArray("xcb")
                                << false << false;
    // Forcing Wayland fixes the Qt platform, but whether the layer shell is used still depends on
    // the compositor, so it is asked and its no is respected.
    QTest::newRow("forced Wayland without layer shell")
        << QByteArray("wayland") << none << wl << QByteArray(":0") << false << QByteArray("wayland") << false << true;
    // The user's Qt platform stays as it is, hence the empty name, while the layer shell can still
    // be used with it.
    QTest::newRow("user's Qt platform, Wayland")
        << none << QByteArray("wayland") << wl << QByteArray(":0") << true << none << true << true;
    QTest::newRow("user's Qt platform, X11")
        << none << QByteArray("xcb") << wl << QByteArray(":0") << true << none << false << false;
    // An unknown value must lead to the same result as none, here the XWayland row above.
    QTest::newRow("unknown forced value ignored")
        << QByteArray("mir") << none << wl << QByteArray(":0") << false << QByteArray("xcb") << false << true;
}

void tst_qtplatform::barPlatformChosen()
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
    // The session type is "wayland" in all rows, which shows that it alone does not lead to the
    // question being asked. The callback records that it ran, so a row can tell a no from a
    // question not put.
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
void tst_qtplatform::descriptorsChecked()
{
    int open = 0;
    // Counts the entries of /proc/self/fd. QDir::System is needed because links to pipes and
    // sockets point to no ordinary file and would be left out.
    for (const QFileInfo& entry :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        open += entry.fileName().toInt() >= 0 ? 1 : 0;
    QVERIFY(open > 0);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY(descriptorsFree());
    // A copy in which only the soft limit is changed. An ordinary process can raise that again up
    // to the hard limit, but could not undo a lowered hard limit.
    rlimit tight = saved;
    // The listing's own descriptor was counted too: at least 9 are free.
    tight.rlim_cur = rlim_t(open + 10);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Both answers are taken under the tight limit and checked only after it is lifted, as a
    // failing check would leave the remaining tests short of descriptors.
    const bool few = descriptorsFree(5);
    const bool many = descriptorsFree(kDescriptorsNeeded);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY(few);
    // The same limit that leaves room for 5 must be too tight for the number a real start asks
    // for.
    QVERIFY(!many);
    // None is kept open.
    QCOMPARE(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
        open);
}

void tst_qtplatform::signalClosesAndEnds_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("barVisible");
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    // A window that is not shown must get its close event from a signal too.
    QTest::newRow("SIGTERM to a hidden bar") << int(SIGTERM) << false;
}

void tst_qtplatform::signalClosesAndEnds()
{
    QFETCH(int, signal);
    QFETCH(bool, barVisible);
    FakePlatform platform;
    CloseCounter bar;
    QWidget help;
    // This window stays open to the end: a signal ends the program without waiting for the last
    // window, unlike a click on the close box.
    help.show();
    if (barVisible)
        bar.show();
    // The word struct is needed, because a function of the same name hides the type. With a null
    // second argument sigaction only reads the current handling.
    struct sigaction before = {};
    QCOMPARE(sigaction(signal, nullptr, &before), 0);
    {
        // What must happen before the close: it runs first, once.
        int closesBefore = -1;
        int calls = 0;
        // closesBefore starts at -1, so that 0 can only mean that the callback ran before the
        // close.
        SystemClose systemClose(bar, platform, [&] {
            closesBefore = bar.closes;
            ++calls;
        });
        QCOMPARE(::raise(signal), 0);
        // raise returns once the signal is delivered, but the closing may follow from the event
        // loop, so the end is waited for and the rest is checked after it.
        QTRY_COMPARE(platform.endProgramCalls, 1);
        QCOMPARE(bar.closes, 1);
        QCOMPARE(calls, 1);
        QCOMPARE(closesBefore, 0);
        QVERIFY(bar.isHidden());
    }
    // Once it is gone the signal is handled as it was before.
    struct sigaction after = {};
    QCOMPARE(sigaction(signal, nullptr, &after), 0);
    // The inner block has destroyed the SystemClose by now, so its destructor must have put back
    // the earlier handler.
    QVERIFY(after.sa_handler == before.sa_handler);
}

void tst_qtplatform::quitRequestClosesHiddenWindowFirst()
{
    FakePlatform platform;
    CloseCounter bar;
    QuitEater eater;
    qApp->installEventFilter(&eater); // after ours in the order filters run
    // Qt runs the filter installed last first. Made after the eater, this one sees the request
    // before the eater stops it.
    SystemClose systemClose(bar, platform);
    QEvent quit(QEvent::Quit);
    // sendEvent delivers before it returns, so the count can be checked without waiting. The bar
    // was never shown, and it must be closed all the same.
    QCoreApplication::sendEvent(qApp, &quit);
    qApp->removeEventFilter(&eater);
    QCOMPARE(bar.closes, 1);
}

void tst_qtplatform::closedMainWindowEndsWithLastWindow()
{
    FakePlatform platform;
    CloseCounter bar;
    QWidget help;
    SystemClose systemClose(bar, platform);
    bar.show();
    help.show();
    bar.close(); // its close box: the user is there to answer a box
    // Gives a wrongly posted end the chance to arrive; without it the zero below would prove
    // little.
    QCoreApplication::processEvents();
    QCOMPARE(bar.closes, 1);
    QCOMPARE(platform.endProgramCalls, 0);
    // Now no window is left, and this close, though not of the main window, is what ends the
    // program.
    help.close();
    QTRY_COMPARE(platform.endProgramCalls, 1);
}

// With no other window open the close of the main window is also that of the last one, so the end
// follows without a further step.
void tst_qtplatform::closedMainWindowAloneEndsAtOnce()
{
    FakePlatform platform;
    CloseCounter bar;
    SystemClose systemClose(bar, platform);
    bar.show();
    bar.close();
    QTRY_COMPARE(platform.endProgramCalls, 1);
    QCOMPARE(bar.closes, 1);
}

void tst_qtplatform::hiddenMainWindowEndsNothing()
{
    FakePlatform platform;
    CloseCounter bar;
    QWidget help;
    SystemClose systemClose(bar, platform);
    bar.show();
    help.show();
    // hide sends no close event, so the program counts as still in use, and closing the help
    // window afterwards must not end it although no window is visible.
    bar.hide(); // the bar hides itself into the notification area
    help.close();
    QCoreApplication::processEvents();
    // A second round, because an event handled in the first may post another that would only now
    // be delivered.
    QCoreApplication::processEvents();
    QCOMPARE(platform.endProgramCalls, 0);
    QCOMPARE(bar.closes, 0);
}

// Supplies main, which makes the QApplication and runs the slots. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_qtplatform)
#include "tst_platform_qt.moc"
