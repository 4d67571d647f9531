/*
 * Sends made-up Qt drag events to the pictures of a slot strip and compares what the settings
 * store, the fake platform and the pictures hold afterwards. A typical test builds a Bar, which
 * stores the slot, shows the strip and scrolls it, then fills a Drag and hands it to dragOnto,
 * which plays enter, move and drop in the order Qt delivers them. The URL rules are tested apart
 * from the widgets by calling DroppedFile directly. Bar clears the recorded calls at the end of
 * its setup, so a later comparison of calls covers the drag alone.
 */
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/dropfile.h"
#include "slots/slotstrip.h"
#include "tests/support/fakeplatform.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSysInfo>
#include <QTest>
#include <QUrl>
#include <memory>

namespace {

const QString kOld = QStringLiteral("/apps/old.exe");
const QString kOldSource = QStringLiteral("/icons/old.ico");
const QString kDropped = QStringLiteral("/usr/share/applications/gimp.desktop");

QImage solid(QRgb colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// One strip at page offset 5, whose slot 8 (position 3) holds an EXE file with an icon source.
struct Bar : testsupport::StripFixture {
    // The order matters: the slot is stored before the strip is made, and the icon tables are
    // filled before the scroll to offset 5, which brings slot 8 to position 3 (5 + 3). Clearing
    // the calls last removes what the setup itself recorded.
    Bar()
    {
        set(SlotKey(8), kOld);
        set(IconKey(8), kOldSource);
        makeStrip(QSize(), solid(qRgb(255, 0, 0)), solid(qRgb(0, 0, 255)));
        frame->show();
        // The buttons take drops once the event loop has run.
        QCoreApplication::processEvents();
        platform.useIconReader = false;
        platform.icons.insert(kOldSource, solid(qRgb(0, 140, 140)));
        platform.facts.insert(kDropped, FileFacts{FileKind::DesktopEntry, QStringLiteral("gimp")});
        platform.themeIcons.insert(QStringLiteral("gimp"), solid(qRgb(200, 120, 0)));
        control<QScrollBar>("HScroll1")->setValue(5);
        platform.calls.clear();
    }
    QString fetch(const QString& key) { return get(key); }
    PictureBox* picture(const char* name) const { return control<PictureBox>(name); }
    // One pixel is enough because solid() fills an image with a single colour: the old icon would
    // read qRgb(0, 140, 140), the dropped file's icon qRgb(200, 120, 0).
    QRgb shown(const char* name) const { return picture(name)->contents().pixel(3, 3); }
};

// The events keep a pointer to data and do not own it, so a Drag has to outlive the events built
// from it.
struct Drag {
    QMimeData data;
    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
};

// Sends a whole drag over the widget: enter, a move, and the drop when the
// enter was accepted. Returns whether the drop was accepted, and with which action.
std::pair<bool, Qt::DropAction> dragOnto(QWidget* target, const Drag& drag)
{
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, drag.actions, &drag.data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Qt delivers no drop to a widget that refused the drag, so the helper stops here in the same
    // way.
    if (!enter.isAccepted())
        return {false, Qt::IgnoreAction};
    QDragMoveEvent move(at, drag.actions, &drag.data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return {false, Qt::IgnoreAction};
    QDropEvent drop(QPointF(at), drag.actions, &drag.data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return {drop.isAccepted(), drop.dropAction()};
}

// Offers a list of URLs and counts how often its data is read.
class CountingData final : public QMimeData {
public:
    mutable int reads = 0;
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

protected:
    // The getters of QMimeData, such as urls() and text(), fetch their content through this
    // virtual, so a read is counted whichever getter is used. Asking for the formats does not come
    // this way.
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        ++reads;
        return QMimeData::retrieveData(format, type);
    }
};

} // namespace

class tst_slots_drop : public QObject {
    Q_OBJECT
private slots:
    void droppedFile_data();
    void droppedFile();
    void dropRegistersLikeThePicker();
    void dataReadOnlyAtTheDrop();
    void refusedDrops_data();
    void refusedDrops();
    void dropNeverMovesTheFile_data();
    void dropNeverMovesTheFile();
};

// Expected files as seen from a machine named bench-7. An empty host, localhost and bench-7 itself
// mean a local file, while server is refused although its path looks local. The last row has the
// right host but the smb scheme, so the host alone does not decide.
void tst_slots_drop::droppedFile_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("file"); // "": refused
    QTest::newRow("empty host") << "file:///usr/bin/gimp"
                                << "/usr/bin/gimp";
    QTest::newRow("localhost") << "file://localhost/usr/bin/gimp"
                               << "/usr/bin/gimp";
    QTest::newRow("localhost, in capitals") << "file://LOCALHOST/usr/bin/gimp"
                                            << "/usr/bin/gimp";
    QTest::newRow("this host") << "file://bench-7/usr/bin/gimp"
                               << "/usr/bin/gimp";
    QTest::newRow("another host") << "file://server/usr/bin/gimp"
                                  << "";
    // Percent escapes are decoded as UTF-8: %20 gives a space, and the three bytes E3 82 A2 give
    // the one character ア.
    QTest::newRow("escaped space and kana") << "file:///opt/My%20App/%E3%82%A2.exe"
                                            << "/opt/My App/ア.exe";
    // Decoded, %00 would put a NUL into the path, and code that takes C strings would stop there
    // and see /usr/bin/gimp.
    QTest::newRow("a NUL") << "file:///usr/bin/gimp%00.desktop"
                           << "";
    // Decoded, %2F would split the single segment usr%2Fbin into two folders, so the URL is
    // refused.
    QTest::newRow("an escaped slash") << "file:///usr%2Fbin/gimp"
                                      << "";
    QTest::newRow("no path") << "file://localhost"
                             << "";
    QTest::newRow("another scheme") << "smb://bench-7/usr/bin/gimp"
                                    << "";
}

void tst_slots_drop::droppedFile()
{
    QFETCH(QString, url);
    QFETCH(QString, file);
    // The host name is an argument, so the result does not depend on the machine that runs the
    // test.
    QCOMPARE(DroppedFile({QUrl(url)}, QStringLiteral("bench-7")), file);
}

// A drop on position 3 does to slot 8 what register does after the user picked
// the same file: the same store contents, the same platform calls, the same pictures.
void tst_slots_drop::dropRegistersLikeThePicker()
{
    Bar picked;
    // Both answers are queued before the click, because the menu and the file dialog are answered
    // while mouseClick is still running.
    picked.platform.pickedFiles.push_back(kDropped);
    picked.platform.menuChoices.push_back(QStringLiteral("編集(E)"));
    QTest::mouseClick(picked.picture("Picture5"), Qt::RightButton);
    const QStringList pickedCalls = picked.platform.calls.mid(2); // after the popup and the dialog

    Bar dropped;
    for (const char* name : {"Picture1", "PICTURE3", "Picture5", "Picture7", "Picture9"})
        QVERIFY(dropped.picture(name)->acceptDrops());
    Drag drag;
    drag.data.setUrls({QUrl::fromLocalFile(kDropped)});
    QVERIFY(dragOnto(dropped.picture("Picture5"), drag).first);

    QCOMPARE(dropped.fetch(SlotKey(8)), kDropped);
    // The old icon source has to go too, or it would still name /icons/old.ico for the new file.
    // With it cleared, the icon comes from the theme name gimp, hence the colour expected below.
    QCOMPARE(dropped.fetch(IconKey(8)), QString());
    QCOMPARE(dropped.platform.calls, pickedCalls);
    QCOMPARE(dropped.shown("Picture5"), qRgb(200, 120, 0));
    QCOMPARE(dropped.shown("Picture6"), qRgb(200, 120, 0));
    QCOMPARE(dropped.shown("Picture5"), picked.shown("Picture5"));
    // Nothing else changed: the slots around it and the other positions.
    QCOMPARE(dropped.fetch(SlotKey(7)), QString());
    QCOMPARE(dropped.fetch(SlotKey(9)), QString());
    // PICTURE3 and Picture7 stand at positions 2 and 4, so at offset 5 they belong to slots 7 and
    // 9, which are empty.
    QVERIFY(dropped.picture("PICTURE3")->isBlank());
    QVERIFY(dropped.picture("Picture7")->isBlank());
}

// Reading a drag's data asks its source and waits for the answer: the enter
// and the moves decide from the formats it names, and only the drop reads.
void tst_slots_drop::dataReadOnlyAtTheDrop()
{
    Bar bar;
    CountingData data;
    data.setUrls({QUrl::fromLocalFile(kDropped)});
    data.reads = 0;
    const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
    QWidget* target = bar.picture("Picture5");
    QDragEnterEvent enter(QPoint(10, 10), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    for (int i = 0; i < 3; ++i) {
        QDragMoveEvent move(QPoint(10 + i, 10), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QVERIFY(move.isAccepted());
    }
    QCOMPARE(data.reads, 0);
    QDropEvent drop(QPointF(12, 10), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    // How often the drop reads is left open; it has to read at least once to learn the path.
    QVERIFY(data.reads > 0);
    QCOMPARE(bar.fetch(SlotKey(8)), kDropped);
}

// The rows with URLs offer a URL list, which the enter and the move accept without looking inside,
// so the refusal comes at the drop. The text row and the empty row offer no such format, which the
// enter can already see. dragOnto returns false in either case.
void tst_slots_drop::refusedDrops_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile(kDropped), QUrl::fromLocalFile(kOld)} << "";
    QTest::newRow("a web address") << QList<QUrl>{QUrl(QStringLiteral("https://example.org/app.desktop"))} << "";
    QTest::newRow("a file on another host") << QList<QUrl>{QUrl(QStringLiteral("file://server/apps/app.exe"))} << "";
    QTest::newRow("a name holding a NUL") << QList<QUrl>{QUrl(QStringLiteral("file:///apps/app%00.exe"))} << "";
    QTest::newRow("a remote folder") << QList<QUrl>{QUrl(QStringLiteral("sftp://host/usr/bin/gimp"))} << "";
    QTest::newRow("text naming a file") << QList<QUrl>() << kDropped;
    QTest::newRow("nothing") << QList<QUrl>() << "";
}

void tst_slots_drop::refusedDrops()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    Bar bar;
    const QImage before = bar.picture("Picture5")->contents();
    Drag drag;
    // Data is set just when the row has some, so the last row offers no format at all.
    if (!urls.isEmpty())
        drag.data.setUrls(urls);
    if (!text.isEmpty())
        drag.data.setText(text);

    QCOMPARE(dragOnto(bar.picture("Picture5"), drag).first, false);
    // A drop sent anyway, without the enter, is refused as well.
    QDropEvent drop(QPointF(5, 5), drag.actions, &drag.data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar.picture("Picture5"), &drop);
    QVERIFY(!drop.isAccepted());

    QCOMPARE(bar.fetch(SlotKey(8)), kOld);
    QCOMPARE(bar.fetch(IconKey(8)), kOldSource);
    // An empty list means that not even the facts of the file were asked for and no message came
    // up.
    QCOMPARE(bar.platform.calls, QStringList());
    QCOMPARE(bar.picture("Picture5")->contents(), before);
}

// In Qt's values copy is 1, move 2 and link 4: an offer of 7 is taken as link, 3 as copy, and 2 is
// refused because nothing but move is left. Link wins over copy when both are offered.
void tst_slots_drop::dropNeverMovesTheFile_data()
{
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("taken"); // Qt::IgnoreAction: refused
    QTest::newRow("any") << int(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) << int(Qt::LinkAction);
    QTest::newRow("copy or move") << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::CopyAction);
    QTest::newRow("move only") << int(Qt::MoveAction) << int(Qt::IgnoreAction);
}

// A file manager deletes the source of a drop taken as a move.
void tst_slots_drop::dropNeverMovesTheFile()
{
    QFETCH(int, actions);
    QFETCH(int, taken);
    Bar bar;
    Drag drag;
    drag.data.setUrls({QUrl::fromLocalFile(kDropped)});
    drag.actions = Qt::DropActions(actions);
    const auto [accepted, action] = dragOnto(bar.picture("Picture5"), drag);
    QCOMPARE(accepted, taken != int(Qt::IgnoreAction));
    QCOMPARE(int(action), taken);
    QCOMPARE(bar.fetch(SlotKey(8)), accepted ? kDropped : kOld);
}

QTEST_MAIN(tst_slots_drop)
#include "tst_slots_drop.moc"
