/*
 * Drives SettingsStore against a database file at m_path and checks what comes back. Tests write
 * through StoreSetting, read through FetchSetting, and some open the same file with RawDb to look
 * at, or replace, the bytes underneath. The FakePlatform given to a store collects messages, and
 * several tests end by checking that it collected none. Order matters where a store and RawDb take
 * turns: inner blocks end one before the other opens the file.
 */
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/storetest.h"

#include <QTest>
#include <optional>

// The store's reads and writes: keys and their letter case, values kept exact.
class tst_settings_values : public QObject, StoreFolder {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so the tests
    // that count rows in the table start without entries of an earlier one.
    void init() { makeFolder(); }
    void missingKeyReadsEmpty();
    void storeAndFetch();
    void caseFolding_data();
    void caseFolding();
    void oneKeyForBothNameForms();
    void valuesComeBackExact_data();
    void valuesComeBackExact();
    void removeSetting();
    void twoStoresSeeEachOther();
    void persistsAcrossRuns();
    void valuesThatNameNoFile_data();
    void valuesThatNameNoFile();
};

void tst_settings_values::missingKeyReadsEmpty()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.isOpen());
    // An absent entry reads as an empty string, so a caller cannot tell it from a stored empty
    // value by isEmpty().
    QVERIFY(store.FetchSetting(kAppName, kSection, IconKey(7)).isEmpty());
    // With one entry in place, each lookup below differs from it in exactly one of the three
    // names. Ignoring that name would return "3420".
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    // A key, a section and an application that were never written.
    QVERIFY(store.FetchSetting(kAppName, kSection, kKeyY).isEmpty());
    QVERIFY(store.FetchSetting(kAppName, QStringLiteral("別"), kKeyX).isEmpty());
    QVERIFY(store.FetchSetting(QStringLiteral("Other"), kSection, kKeyX).isEmpty());
    QVERIFY(platform.messages.isEmpty());
}

void tst_settings_values::storeAndFetch()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("C:\\TOOLS\\EDIT.EXE")));
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(32767), QStringLiteral("C:\\LAST.EXE")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, SlotKey(1)), QStringLiteral("C:\\TOOLS\\EDIT.EXE"));
    QCOMPARE(store.FetchSetting(kAppName, kSection, SlotKey(32767)), QStringLiteral("C:\\LAST.EXE"));
    // A second store under the same key replaces the first value and needs no removal before it.
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("C:\\NEW.EXE")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, SlotKey(1)), QStringLiteral("C:\\NEW.EXE"));
    QVERIFY(platform.messages.isEmpty());
}

// Each row writes under one set of names and reads under another; "same" says whether both must
// reach one entry. The folding wanted is for ASCII letters only.
void tst_settings_values::caseFolding_data()
{
    QTest::addColumn<QStringList>("written"); // app, section, key
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<bool>("same");
    const QString s = kSection;
    QTest::newRow("app saved mixed, read upper")
        << QStringList{"Kestavor40", s, "X"} << QStringList{"KESTAVOR40", s, "X"} << true;
    QTest::newRow("app saved upper, read mixed")
        << QStringList{"KESTAVOR40", s, "X"} << QStringList{"Kestavor40", s, "X"} << true;
    QTest::newRow("app in lower case") << QStringList{"Kestavor40", s, "X"} << QStringList{"kestavor40", s, "X"}
                                       << true;
    QTest::newRow("section ASCII case") << QStringList{"Kestavor40", "Section", "X"}
                                        << QStringList{"Kestavor40", "SECTION", "X"} << true;
    QTest::newRow("key ASCII case") << QStringList{"Kestavor40", s, "Icon7"} << QStringList{"Kestavor40", s, "ICON7"}
                                    << true;
    QTest::newRow("all three at once") << QStringList{"kestavor40", "settings", "icon7"}
                                       << QStringList{"KESTAVOR40", "SETTINGS", "ICON7"} << true;
    QTest::newRow("half-width katakana key exact")
        << QStringList{"Kestavor40", s, "ｽｲｯﾁ数"} << QStringList{"KESTAVOR40", s, "ｽｲｯﾁ数"} << true;
    // Unicode compatibility normalisation would make these two keys equal, so names must not be
    // normalised before they are compared.
    QTest::newRow("half-width is not full-width katakana")
        << QStringList{"Kestavor40", s, "ｽｲｯﾁ数"} << QStringList{"Kestavor40", s, "スイッチ数"} << false;
    QTest::newRow("full-width letter is not ASCII")
        << QStringList{"Kestavor40", s, "Ｘ"} << QStringList{"Kestavor40", s, "X"} << false;
    // QString::toUpper() would join this pair and the Ä/ä pair below. Folding with it, rather than
    // by ASCII letters alone, breaks these rows.
    QTest::newRow("full-width letters not folded")
        << QStringList{"Kestavor40", s, "Ｘ"} << QStringList{"Kestavor40", s, "ｘ"} << false;
    QTest::newRow("accented letters not folded")
        << QStringList{"Kestavor40", s, "Ä"} << QStringList{"Kestavor40", s, "ä"} << false;
    // Full Unicode upper-casing turns ß into SS, which would make the two keys match.
    QTest::newRow("sharp s not folded") << QStringList{"Kestavor40", s, "straße"}
                                        << QStringList{"Kestavor40", s, "STRASSE"} << false;
    // The section read is the written one with "2" added, so a comparison by prefix would wrongly
    // find the entry.
    QTest::newRow("other section") << QStringList{"Kestavor40", s, "X"}
                                   << QStringList{"Kestavor40", s + QStringLiteral("2"), "X"} << false;
    QTest::newRow("other app") << QStringList{"Kestavor40", s, "X"} << QStringList{"Kestavor41", s, "X"} << false;
}

void tst_settings_values::caseFolding()
{
    QFETCH(QStringList, written);
    QFETCH(QStringList, read);
    QFETCH(bool, same);
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(written[0], written[1], written[2], QStringLiteral("3420")));
    // QCOMPARE treats a null and an empty QString as equal, so QString() stands for "nothing
    // found" here.
    QCOMPARE(store.FetchSetting(read[0], read[1], read[2]), same ? QStringLiteral("3420") : QString());
    // Reading back under the written names shows that an empty result above comes from the names
    // and not from a failed write.
    QCOMPARE(store.FetchSetting(written[0], written[1], written[2]), QStringLiteral("3420"));
}

void tst_settings_values::oneKeyForBothNameForms()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("100")));
    // Same entry under the other form of the application name: "200" has to overwrite "100",
    // whichever form reads it afterwards.
    QVERIFY(store.StoreSetting(kAppNameUpper, kSection, kKeyX, QStringLiteral("200")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("200"));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("200"));
    // Fetching alone could not show a leftover second row, so the rows are counted in the table
    // itself.
    RawDb raw(m_path);
    QCOMPARE(raw.one("SELECT count(*) FROM settings"), QByteArray("1"));
}

void tst_settings_values::valuesComeBackExact_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("Japanese path") << "1"
                                   << "C:\\ﾂｰﾙ\\起動.EXE";
    QTest::newRow("half-width katakana key and value") << "ｽｲｯﾁ数"
                                                       << "ｽｲｯﾁ";
    QTest::newRow("always-on-top key") << "常に手前"
                                       << "Y";
    QTest::newRow("blanks kept") << "2"
                                 << "  C:\\Program Files\\a.exe  ";
    QTest::newRow("line break kept") << "3"
                                     << "a\nb";
    // The emoji is two UTF-16 units in the QString but one four-byte sequence in UTF-8, so
    // converting unit by unit would damage it.
    QTest::newRow("outside the basic plane") << "4"
                                             << "C:\\😀.exe";
    // The value fetches like a missing key, but the row count in the test shows that it still
    // takes a row.
    QTest::newRow("empty value") << "5"
                                 << "";
    // Pasted into the SQL text, this value would close the string literal and go on as a
    // statement. It has to be handled as plain data.
    QTest::newRow("quote and semicolon") << "6"
                                         << "x'); DROP TABLE settings; --";
    // 1365 characters of three bytes each: the longest a path can be.
    QTest::newRow("long value") << "7" << QString(SettingsStore::kLongestValueBytes / 3, u'ｱ');
    // The explicit length 3 is needed: without it the conversion stops at the NUL and the value
    // would be just "a".
    QTest::newRow("NUL inside") << "8" << QString::fromUtf16(u"a\0b", 3);
    // A UTF-8 decoder may take a leading U+FEFF for a signature and drop it; here it belongs to
    // the value. The escape takes exactly four hex digits, so the C after it is the drive letter.
    QTest::newRow("byte order mark first") << "9" << QStringLiteral("\uFEFFC:\\a.exe");
}

void tst_settings_values::valuesComeBackExact()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    {
        // The block ends the store before the raw look, so the checks below see what was left in
        // the file. The fetch uses the other form of the application name on purpose.
        FakePlatform platform;
        SettingsStore store(platform, m_path);
        QVERIFY(store.StoreSetting(kAppName, kSection, key, value));
        QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, key), value);
    }
    // In the file the text is UTF-8, byte for byte.
    RawDb raw(m_path);
    QCOMPARE(raw.one("SELECT value FROM settings WHERE key = ?1", {key.toUtf8()}), std::optional(value.toUtf8()));
    QCOMPARE(raw.one("SELECT key FROM settings WHERE key = ?1", {key.toUtf8()}), std::optional(key.toUtf8()));
    // No WHERE is needed, as the table holds a single row, which the count below confirms.
    QCOMPARE(raw.one("SELECT section FROM settings"), std::optional(kSection.toUtf8()));
    QCOMPARE(raw.one("SELECT count(*) FROM settings"), QByteArray("1"));
}

void tst_settings_values::removeSetting()
{
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QVERIFY(store.StoreSetting(kAppName, kSection, IconKey(7), QStringLiteral("C:\\ICONS\\A.ICO")));
    // Shares the number 7 with the icon entry, to show that removal goes by the whole key and
    // leaves the slot's path alone.
    QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(7), QStringLiteral("C:\\A.EXE")));
    // Removed under the other form of the application name than it was saved
    // with, the key in other letter cases: names compare without regard to case.
    QVERIFY(store.RemoveSetting(kAppNameUpper, kSection, QStringLiteral("icon7")));
    QVERIFY(store.FetchSetting(kAppName, kSection, IconKey(7)).isEmpty());
    QCOMPARE(store.FetchSetting(kAppName, kSection, SlotKey(7)), QStringLiteral("C:\\A.EXE"));
    // Removing what is not there is no failure.
    QVERIFY(store.RemoveSetting(kAppName, kSection, IconKey(7)));
    // A removed key can be stored again and takes the new value, with no trace of A.ICO.
    QVERIFY(store.StoreSetting(kAppName, kSection, IconKey(7), QStringLiteral("C:\\ICONS\\B.ICO")));
    QCOMPARE(store.FetchSetting(kAppName, kSection, IconKey(7)), QStringLiteral("C:\\ICONS\\B.ICO"));
    QVERIFY(platform.messages.isEmpty());
}

void tst_settings_values::twoStoresSeeEachOther()
{
    FakePlatform platform;
    SettingsStore a(platform, m_path);
    SettingsStore b(platform, m_path);
    QVERIFY(a.isOpen() && b.isOpen());
    // This early read matters: if b remembered the miss, its next fetch would still be empty
    // instead of "3420". The same holds in the other direction after b writes "-120" and then
    // removes the key.
    QVERIFY(b.FetchSetting(kAppName, kSection, kKeyX).isEmpty());
    QVERIFY(a.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
    QCOMPARE(b.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QVERIFY(b.StoreSetting(kAppNameUpper, kSection, kKeyX, QStringLiteral("-120")));
    QCOMPARE(a.FetchSetting(kAppName, kSection, kKeyX), QStringLiteral("-120"));
    QVERIFY(b.RemoveSetting(kAppName, kSection, kKeyX));
    QVERIFY(a.FetchSetting(kAppName, kSection, kKeyX).isEmpty());
    QVERIFY(platform.messages.isEmpty());
}

void tst_settings_values::persistsAcrossRuns()
{
    {
        // The end of this block stands for the end of a program run; the store after it has only
        // the file to read from.
        FakePlatform platform;
        SettingsStore store(platform, m_path);
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("3420")));
        QVERIFY(store.StoreSetting(kAppName, kSection, kKeyCount, QStringLiteral("7.5")));
    }
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyX), QStringLiteral("3420"));
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, kKeyCount), QStringLiteral("7.5"));
    QVERIFY(platform.messages.isEmpty());
}

void tst_settings_values::valuesThatNameNoFile_data()
{
    // The expression is placed in an UPDATE statement, which lets a row plant blobs and broken
    // UTF-8 that a QString passed to StoreSetting could not carry.
    QTest::addColumn<QByteArray>("stored"); // an SQL expression
    QTest::addColumn<QString>("fetched");
    const QString longest(SettingsStore::kLongestValueBytes, u'0');
    // 4095 bytes is still within the limit, so all 4095 NULs come back and nothing is added.
    QTest::newRow("as long as a path can be")
        << QByteArray("CAST(zeroblob(4095) AS TEXT)") << QString(SettingsStore::kLongestValueBytes, QChar(u'\0'));
    // hex() gives two digits a byte, so the stored text has 20,000,000 zeros. The first 4095 are
    // kept and a NUL is appended, which makes 4096 characters.
    QTest::newRow("longer than any path: cut, with a NUL")
        << QByteArray("hex(zeroblob(10000000))") << longest + QChar(u'\0');
    // The byte FF cannot occur in UTF-8 and decodes to U+FFFD. The added NUL keeps the altered
    // text from naming a real file that has U+FFFD in its name.
    QTest::newRow("not UTF-8: a NUL at the end")
        << QByteArray("CAST(X'2F612FFF2E657865' AS TEXT)") << QStringLiteral("/a/\uFFFD.exe") + QChar(u'\0');
    // Ten characters, the NUL and ".exe" make 15. Stopping at the NUL would return "/a/evil.sh", a
    // different and possible file name; as a NUL is already there, none is added.
    QTest::newRow("NUL inside, as a blob")
        << QByteArray("X'2F612F6576696C2E7368002E657865'") << QString::fromUtf16(u"/a/evil.sh\0.exe", 15);
}

// Whatever another program stored, a value comes back as at most a path's
// length, and one that cannot be a path holds a NUL.
void tst_settings_values::valuesThatNameNoFile()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, fetched);
    {
        // Going through the store first creates the table and the row that the UPDATE then
        // changes.
        FakePlatform platform;
        SettingsStore store(platform, m_path);
        QVERIFY(store.StoreSetting(kAppName, kSection, SlotKey(1), QStringLiteral("x")));
    }
    {
        RawDb raw(m_path);
        // An UPDATE that matches no row still succeeds, so this line alone proves little. If
        // SlotKey(1) were no longer "1", the fetch below would return "x" and fail there.
        QVERIFY(raw.exec(("UPDATE settings SET value = " + stored + " WHERE key = '1'").constData()));
    }
    FakePlatform platform;
    SettingsStore store(platform, m_path);
    QCOMPARE(store.FetchSetting(kAppNameUpper, kSection, SlotKey(1)), fetched);
    QVERIFY(platform.messages.isEmpty());
}

// Creates only a QCoreApplication, so these tests run without a display and must not use widgets.
QTEST_GUILESS_MAIN(tst_settings_values)
#include "tst_settings_values.moc"
