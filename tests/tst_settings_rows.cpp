/*
 * Plays one session on the bar with simulated clicks, menu choices and picked files, then reads
 * the settings table with plain SQLite and compares it with a fixed list. slotMenu prepares the
 * answers the fake platform gives and then presses the slot; rowsOf turns each table row into one
 * line of text. The order of the steps matters, because later ones overwrite or remove what
 * earlier ones saved.
 */
#include "bar/form1.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <sqlite3.h>

using testsupport::control;

// The rows a session of the bar leaves in its store, byte for byte: which of
// the two spellings of the program's name each first save writes, the keys
// and the values. Another program reading the file, or an older copy of it,
// sees exactly these.
class tst_settings_rows : public QObject {
    Q_OBJECT

private slots:
    void aSessionWritesTheseRows();
};

namespace {

// Opened read-only, so looking cannot change the file. A file that does not open gives one telling
// row instead of an empty list, and the failed comparison then shows the cause.
QStringList rowsOf(const QString& path)
{
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open")};
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT app, section, key, value FROM settings ORDER BY key, app", -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < 4; ++i)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
        rows << row.join(QLatin1Char('|'));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

void slotMenu(testsupport::BarFixture& bar, Form1& form, const char* position, const QString& choice,
              std::optional<QString> picked = std::nullopt)
{
    // The answers are set before the press, so they are ready when the menu asks. A choice that
    // needs no file, such as the removal of a slot, leaves picked out.
    bar.platform.menuChoices = {choice};
    if (picked)
        bar.platform.pickedFiles = {picked};
    QTest::mousePress(control<PictureBox>(form, position), Qt::RightButton, {}, QPoint(3, 3));
}

} // namespace

void tst_settings_rows::aSessionWritesTheseRows()
{
    testsupport::BarFixture bar;
    Form1& form = bar.load();
    form.move(300, 150);

    control<QAction>(form, "menu_Front")->trigger();
    slotMenu(bar, form, "Picture1", QStringLiteral("編集"), QStringLiteral("/apps/one.exe"));
    slotMenu(bar, form, "Picture1", QStringLiteral("アイコンの変更"), QStringLiteral("/icons/one.ico"));
    slotMenu(bar, form, "PICTURE3", QStringLiteral("編集"), QStringLiteral("/apps/two.exe"));
    slotMenu(bar, form, "PICTURE3", QStringLiteral("アイコンの変更"), QStringLiteral("/icons/two.ico"));
    slotMenu(bar, form, "PICTURE3", QStringLiteral("元のアイコンに戻す"));
    slotMenu(bar, form, "Picture5", QStringLiteral("編集"), QStringLiteral("/apps/three.exe"));
    slotMenu(bar, form, "Picture5", QStringLiteral("削除"));
    control<QAction>(form, "menu_SWITCH")->trigger();
    QWidget* form2 = control<QWidget>(form, "Form2");
    control<QLineEdit>(*form2, "Text1")->setText(QStringLiteral("40"));
    control<QPushButton>(*form2, "Command1")->click();
    control<QAction>(form, "menu_Front")->trigger();
    QTest::mouseClick(control<PictureBox>(form, "Picture13"), Qt::LeftButton, {}, QPoint(3, 3));

    // 300 and 150 pixels are stored as 4500 and 2250, fifteen units to a pixel. The second switch
    // of menu_Front leaves N, the 40 typed in Text1 is stored as 35, and the icon taken back on
    // PICTURE3 and the slot deleted on Picture5 leave no row.
    const QStringList expected{
        QStringLiteral("KESTAVOR40|設定|1|/apps/one.exe"),
        QStringLiteral("KESTAVOR40|設定|2|/apps/two.exe"),
        QStringLiteral("Kestavor40|設定|Icon1|/icons/one.ico"),
        QStringLiteral("Kestavor40|設定|X|4500"),
        QStringLiteral("KESTAVOR40|設定|X2|0"),
        QStringLiteral("Kestavor40|設定|Y|2250"),
        QStringLiteral("KESTAVOR40|設定|Y2|0"),
        QStringLiteral("Kestavor40|設定|常に手前|N"),
        QStringLiteral("KESTAVOR40|設定|ｽｲｯﾁ数|35"),
    };
    QCOMPARE(rowsOf(bar.storePath()), expected);
}

// The form and its controls are widgets, so this test needs a full QApplication.
QTEST_MAIN(tst_settings_rows)
#include "tst_settings_rows.moc"
