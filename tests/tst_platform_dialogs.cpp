/*
 * Qt Test cases for the helper functions that build file dialogs and message boxes, and for the
 * platform's modal window loop. Most tests build a dialog through a helper and then inspect the Qt
 * child widgets inside it, so they check what the user would see rather than only the arguments
 * passed in. Table-driven tests take their rows from the matching _data slot. The platform object
 * is created once before the tests and used where a window has to run modally.
 */
#include "platform/qtdialogs.h"
#include "platform/qtplatform.h"
#include "tests/support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Read and written by its owner, and run when executable.
bool writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    // The mode is owner-only either way: 0700 adds the execute bit to 0600.
    return testsupport::writeFile(path, bytes, mode_t(executable ? 0700 : 0600));
}

// Fields alternate between a description and its patterns, split by '|', with ';' between
// patterns. Descriptions may themselves hold commas, asterisks and parentheses, so only the '|'
// positions tell the two apart.
const QString kProgramFilter = QStringLiteral("*.exe,*.com,*.bat,*.pif,*.lnk|*.exe;*.com;*.bat;*.pif;*.lnk"
                                              "|アプリケーション (*.desktop)|*.desktop|すべてのファイル (*)|*");
const QString kIconFilter = QStringLiteral("*.exe,*.ico|*.exe;*.ico|*.png;*.svg;*.xpm;*.ico|*.png;*.svg;*.xpm;*.ico"
                                           "|すべてのファイル (*)|*");

// Dialog buttons with icons, as the generic theme under Xvfb has them (a check
// mark on OK); the offscreen platform of the tests has none.
class ButtonIconStyle final : public QProxyStyle {
public:
    // QProxyStyle forwards whatever is not overridden to its base style, so this changes one hint
    // and leaves the remaining look and metrics alone.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// The boxes and dialogs the Qt platform shows.
class tst_platform_dialogs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. initTestCase runs before the tests, and a slot ending in
    // _data fills the table for the test it is named after, which then runs once per row.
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

private:
    std::unique_ptr<QtPlatform> m_platform;
};

void tst_platform_dialogs::initTestCase() { m_platform = std::make_unique<QtPlatform>(); }

void tst_platform_dialogs::nameFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    // The description is kept whole and the patterns are appended in a group of their own, so a
    // description already ending in "(*.desktop)" yields that text twice.
    QTest::newRow("program picker") << kProgramFilter
                                    << "*.exe,*.com,*.bat,*.pif,*.lnk (*.exe *.com *.bat *.pif *.lnk)"
                                       ";;アプリケーション (*.desktop) (*.desktop);;すべてのファイル (*) (*)";
    QTest::newRow("icon picker") << kIconFilter
                                 << "*.exe,*.ico (*.exe *.ico);;*.png;*.svg;*.xpm;*.ico (*.png *.svg *.xpm *.ico)"
                                    ";;すべてのファイル (*) (*)";
    // Two description and pattern pairs become two Qt filters joined by ";;", and "*.*" passes
    // through unchanged.
    QTest::newRow("two entries") << "Programs|*.exe|All|*.*"
                                 << "Programs (*.exe);;All (*.*)";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_platform_dialogs::nameFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(qtNameFilter(filter), expected);
}

void tst_platform_dialogs::fileDialogListsEveryLetterCase_data()
{
    QTest::addColumn<QString>("filter");
    // Expected combo entries are the bare descriptions, without the pattern group that
    // qtNameFilter appends.
    QTest::addColumn<QStringList>("descriptions"); // the first is selected
    QTest::addColumn<QStringList>("listed");
    // "*.bat" has to match GO.Bat and "*.exe" both TOOL.EXE and setup.Exe. The folder sub is
    // listed although it matches no pattern, so the user can still navigate.
    QTest::newRow("program picker") << kProgramFilter
                                    << QStringList{"*.exe,*.com,*.bat,*.pif,*.lnk", "アプリケーション (*.desktop)",
                                                   "すべてのファイル (*)"}
                                    << QStringList{"a.exe", "GO.Bat", "setup.Exe", "sub", "TOOL.EXE"};
    QTest::newRow("icon picker") << kIconFilter
                                 << QStringList{"*.exe,*.ico", "*.png;*.svg;*.xpm;*.ico", "すべてのファイル (*)"}
                                 << QStringList{"a.exe", "pic.ICO", "setup.Exe", "sub", "TOOL.EXE"};
}

void tst_platform_dialogs::fileDialogListsEveryLetterCase()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, descriptions);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The last three names are the ones a filter may have to leave out. The file "exe" has no dot,
    // so "*.exe" must not match it, and readme.txt fits neither selected filter.
    for (const char* name : {"TOOL.EXE", "setup.Exe", "a.exe", "GO.Bat", "pic.ICO", "readme.txt", "exe"})
        QVERIFY(writeFile(dir.filePath(QString::fromLatin1(name)), "x", false));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    // The start path names a file, and the checks below expect it to be split: its folder becomes
    // the current directory and its last part fills the name field.
    const std::unique_ptr<QFileDialog> dialog = newOpenFileDialog(filter, dir.filePath(QStringLiteral("TOOL.EXE")),
                                                                  nullptr);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
    // These are the object names Qt gives the widgets of its own file dialog. A native dialog has
    // no such children, hence the option check above.
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(fileName && types && list);
    QCOMPARE(fileName->text(), QStringLiteral("TOOL.EXE"));
    QStringList entries;
    for (int i = 0; i < types->count(); ++i)
        entries << types->itemText(i);
    QCOMPARE(entries, descriptions);
    QCOMPARE(types->currentIndex(), 0);

    dialog->show();
    // Reads the rows below the view's current root, which is the open folder. Sorting without
    // regard to case makes the result independent of the view's order and matches how the expected
    // lists are written.
    const auto shown = [&] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            names << list->model()->index(row, 0, root).data().toString();
        names.sort(Qt::CaseInsensitive);
        return names;
    };
    // The file system model fills in from a background thread, so the list may be empty or partial
    // at first; the comparison is retried until it holds or times out.
    QTRY_COMPARE(shown(), listed);
}

void tst_platform_dialogs::fileDialogStartsEmptyWithoutStartPath()
{
    // A null start path must leave the name field blank instead of proposing a file.
    const std::unique_ptr<QFileDialog> dialog = newOpenFileDialog(kProgramFilter, QString(), nullptr);
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(fileName);
    QCOMPARE(fileName->text(), QString());
}

void tst_platform_dialogs::messageBoxShowsTextAsIs_data()
{
    QTest::addColumn<QString>("text");
    // Each row holds characters a label could alter: '&' as an access key, tags and entities as
    // rich text, and a tab as layout.
    QTest::newRow("ampersand") << QStringLiteral(
        "登録されているファイルの指定が異常です。確認して下さい</a/R&D/x.exe>");
    QTest::newRow("markup") << QStringLiteral("実行可能ファイルではありません</a/<b>bold</b>.txt>");
    QTest::newRow("tab") << QStringLiteral("実行可能ファイルではありません</a/x\ty.txt>");
    QTest::newRow("entity") << QStringLiteral("</a/&amp;&lt;.txt>");
}

void tst_platform_dialogs::messageBoxShowsTextAsIs()
{
    QFETCH(QString, text);
    const std::unique_ptr<QMessageBox> box = newMessageBox(text, nullptr);
    QCOMPARE(box->windowTitle(), QStringLiteral("KESTAVOR V4.0"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    // Plain text stops Qt from guessing the format, which could turn "<b>bold</b>" into bold type
    // and hide the tags.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
    QVERIFY(!label->buddy()); // with a buddy, '&' would mark an access key
}

void tst_platform_dialogs::messageBoxButtonHasNoIcon()
{
    // The name is kept rather than the pointer, because setStyle deletes the application's
    // previous style.
    const QString before = QApplication::style()->name();
    QApplication::setStyle(new ButtonIconStyle);
    const std::unique_ptr<QMessageBox> box = newMessageBox(QStringLiteral("有効数値外です"), nullptr);
    box->show(); // as it opens, laid out and polished
    const bool iconless = box->button(QMessageBox::Ok)->icon().isNull();
    box->hide();
    // The style is restored before the check, since a failing QVERIFY returns at once and would
    // leave the icon style on for later tests.
    QApplication::setStyle(before);
    QVERIFY(iconless);
}

// A short text makes a box narrower than a title bar needs for the caption.

void tst_platform_dialogs::messageBoxShowsItsCaption()
{
    const std::unique_ptr<QMessageBox> box = newMessageBox(QStringLiteral("有効数値外です"), nullptr);
    box->show(); // QMessageBox sizes itself as it opens
    const int width = box->width();
    box->hide();
    QFont bold = box->font();
    bold.setBold(true);
    // The caption is measured in bold, with 100 pixels added as room for the rest of the title
    // bar.
    QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(QStringLiteral("KESTAVOR V4.0")) + 100,
             qPrintable(QString::number(width)));
    // Equal only when width is at least the minimum, so this is a lower bound that prints both
    // numbers when it fails.
    QCOMPARE(width, qMax(width, messageBoxMinimumWidth(box->font())));
}

// While a window is shown modally nothing else takes input, so a minimised one
// comes back at once; the boxes and the file dialog are modal through exec.

void tst_platform_dialogs::minimisedModalWindowComesBack_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("window") << false;
    QTest::newRow("dialog") << true;
}

void tst_platform_dialogs::minimisedModalWindowComesBack()
{
    QFETCH(bool, dialog);
    QWidget* window = dialog ? new QDialog : new QWidget(nullptr, Qt::Tool);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Becomes null when the window is destroyed, which lets the last check prove the deletion
    // without touching a dangling pointer.
    QPointer<QWidget> guard(window);
    bool minimised = false;
    bool back = false;
    // Fires only once an event loop runs, so the window is minimised inside showModal. Capturing
    // locals by reference relies on showModal not returning until the window is closed.
    QTimer::singleShot(0, window, [&] {
        window->showMinimized();
        // Recorded so that the later check cannot pass merely because the window was never
        // minimised.
        minimised = window->windowState() & Qt::WindowMinimized;
        QTimer::singleShot(50, window, [&] {
            back = !(window->windowState() & Qt::WindowMinimized) && window->isVisible();
            window->close();
        });
    });
    // With the window as context, this timer is dropped when the window is deleted and cannot fire
    // into a finished test.
    QTimer::singleShot(5000, window, [&] { window->close(); }); // never hang the suite
    m_platform->showModal(*window);
    QVERIFY(minimised);
    QVERIFY(back);
    // Closing with WA_DeleteOnClose only posts the deletion, so it is delivered here by hand
    // before the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_platform_dialogs)
#include "tst_platform_dialogs.moc"
