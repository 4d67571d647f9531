/*
 * Checks the texts that tell a desktop a program is starting: the launch id, the message built
 * from keys and values, and its cutting into pieces of 20 bytes. The id, message and piece tests
 * call plain functions with fixed arguments and compare bytes, so they need no display. The tables
 * in the _data methods hold the input and the exact expected result, and the method of the same
 * name checks one row at a time. The last test calls the functions that begin and end a launch,
 * and expects them to do nothing without X11.
 */
#include "platform/x11/startupnotify.h"

#include <QTest>

#include <algorithm>

using Keys = QList<std::pair<const char*, QString>>;
// Lets a table column hold a Keys value, which Qt Test stores in a QVariant. The alias is needed,
// as the comma inside std::pair would split the macro's argument in two.
Q_DECLARE_METATYPE(Keys)

class tst_platform_startupnotify : public QObject {
    Q_OBJECT
private slots:
    void launchId_data();
    void launchId();
    void messageText_data();
    void messageText();
    void hugeValuesGiveASmallMessage();
    void messagePieces_data();
    void messagePieces();
    void offscreenSendsNothing();
};

void tst_platform_startupnotify::launchId_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("time");
    QTest::addColumn<QString>("id");
    QTest::newRow("plain") << "box"
                           << "org.gimp.GIMP" << 4021u << "kestavor40-77-box-org.gimp.GIMP-3_TIME4021";
    // A time of 0 stands for unknown, so the id ends after the serial 3 with no _TIME part.
    QTest::newRow("no time known") << "box"
                                   << "gimp" << 0u << "kestavor40-77-box-gimp-3";
    // Spaces, quotes, slashes and letters beyond ASCII would need quoting.
    QTest::newRow("odd characters") << "my box"
                                    << "エディタ \"x\"/a\\b" << 9u << "kestavor40-77-my_box-______x__a_b-3_TIME9";
    // The largest quint32 must be printed unsigned; taken as a signed 32-bit number it would read
    // -1.
    QTest::newRow("largest time") << "h"
                                  << "n" << 4294967295u << "kestavor40-77-h-n-3_TIME4294967295";
    // Host and name are each cut to 64 characters before the id is joined, so the serial and the
    // time at its end survive.
    QTest::newRow("long host and name cut")
        << QString(300, u'h') << QString(1000, u'n') << 1u
        << "kestavor40-77-" + QString(64, u'h') + "-" + QString(64, u'n') + "-3_TIME1";
}

void tst_platform_startupnotify::launchId()
{
    QFETCH(QString, host);
    QFETCH(QString, name);
    QFETCH(quint32, time);
    QFETCH(QString, id);
    // The process number 77 and the serial 3 are fixed here, so rows differ by host, name and time
    // alone. Each replaced character gives one underscore, not one per byte: エディタ, a space and a
    // quote make the six before the x.
    QCOMPARE(x11::startupId(QStringLiteral("kestavor40"), 77, host, name, 3, time), id);
}

void tst_platform_startupnotify::messageText_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("remove") << QByteArray("remove") << Keys{{"ID", "a-1_TIME5"}} << QByteArray("remove: ID=a-1_TIME5");
    // An empty ICON drops its key too, and the other keys keep the order of the list.
    QTest::newRow("new, empty values left out")
        << QByteArray("new") << Keys{{"ID", "a-1"}, {"NAME", "Gimp"}, {"ICON", ""}, {"SCREEN", "0"}}
        << QByteArray("new: ID=a-1 NAME=Gimp SCREEN=0");
    QTest::newRow("space quoted") << QByteArray("new") << Keys{{"NAME", "GNU Image"}}
                                  << QByteArray("new: NAME=\"GNU Image\"");
    // The value a\b has no space and is still quoted, so a backslash calls for quotes as a space
    // does.
    QTest::newRow("quote and backslash escaped") << QByteArray("new") << Keys{{"NAME", "say \"hi\""}, {"BIN", "a\\b"}}
                                                 << QByteArray("new: NAME=\"say \\\"hi\\\"\" BIN=\"a\\\\b\"");
    QTest::newRow("UTF-8 as it is") << QByteArray("new") << Keys{{"NAME", "画像"}}
                                    << QByteArray("new: NAME=\xe7\x94\xbb\xe5\x83\x8f");
    // The protocol has no escape for them: a text loses them, a name that has
    // one is left out (changed, it would name something else).
    QTest::newRow("control characters dropped from a name")
        << QByteArray("new")
        << Keys{{"NAME", QString::fromUtf16(u"a\tb\rc\nd\x1b[1me\x7f\x85") + QChar(0) + QStringLiteral("f g")}}
        << QByteArray("new: NAME=\"abcd[1mef g\"");
    QTest::newRow("a file name with a control character left out")
        << QByteArray("new") << Keys{{"BIN", "x\ty"}, {"APPLICATION_ID", "/a/\x1b.desktop"}, {"SCREEN", "0"}}
        << QByteArray("new: SCREEN=0");
    // Once its control characters are dropped the name is empty, and it is then left out as any
    // empty value is.
    QTest::newRow("a name of control characters only left out")
        << QByteArray("new") << Keys{{"ID", "a-1"}, {"NAME", "\n\t"}} << QByteArray("new: ID=a-1");
    // 256 bytes at most, quotes and escapes included, cut between characters.
    QTest::newRow("a long name cut") << QByteArray("new") << Keys{{"NAME", QString(1000, u'あ')}}
                                     << "new: NAME=" + QString(85, u'あ').toUtf8();
    // The 256 bytes are the opening quote, a, the space, two for the escaped quote, 250 x and the
    // closing quote: 1+1+1+2+250+1. In the row above, 85 characters of 3 bytes make 255, as an
    // 86th would pass the limit.
    QTest::newRow("a long quoted name cut inside its quotes")
        << QByteArray("new") << Keys{{"NAME", "a \"" + QString(1000, u'x')}}
        << "new: NAME=\"a \\\"" + QByteArray(250, 'x') + '"';
    QTest::newRow("a long path left out")
        << QByteArray("new") << Keys{{"APPLICATION_ID", "/" + QString(300, u'p')}, {"SCREEN", "0"}}
        << QByteArray("new: SCREEN=0");
    // The slash and 255 letters make exactly 256 bytes, so the limit itself is still allowed.
    QTest::newRow("a path of 256 bytes kept")
        << QByteArray("new") << Keys{{"ICON", "/" + QString(255, u'p')}} << "new: ICON=/" + QByteArray(255, 'p');
}

void tst_platform_startupnotify::messageText()
{
    QFETCH(QByteArray, kind);
    QFETCH(Keys, keys);
    QFETCH(QByteArray, text);
    QCOMPARE(x11::startupMessage(kind.constData(), keys), text);
}

// An entry whose Name is a megabyte, with every kind of character in it: one
// message of at most 4 kB, its name cut, with no control character.
void tst_platform_startupnotify::hugeValuesGiveASmallMessage()
{
    QString huge;
    // The size counts UTF-16 units, 8 in each round; as UTF-8 a round is 12 bytes, so the value
    // comes to about 1.5 MB.
    while (huge.size() < (1 << 20))
        huge += QString::fromUtf16(u"名前 \"\\\t\x1b\n");
    Keys keys;
    for (const char* key : {"ID", "NAME", "SCREEN", "BIN", "ICON", "DESKTOP", "TIMESTAMP", "WMCLASS", "APPLICATION_ID"})
        keys.append({key, huge});
    const QByteArray message = x11::startupMessage("new", keys);
    // ID stands before NAME in the list but holds control characters, so it is left out and NAME
    // comes first. The tab, escape and newline vanish, which puts the second 名前 right after the
    // escaped backslash.
    QVERIFY(message.startsWith("new: NAME=\"名前 \\\"\\\\名前"));
    QVERIFY2(message.size() <= 4096, QByteArray::number(message.size()));
    // The cast matters where char is signed: the bytes of 名前 would be negative there and count as
    // below 0x20.
    QVERIFY(std::none_of(message.begin(), message.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; }));
    // A character cut in half would decode to the replacement character and give other bytes on
    // the way back.
    QVERIFY(QString::fromUtf8(message).toUtf8() == message);
    // 4096 / 20 is 204 pieces, which hold 4080 bytes with the NUL, so this is a little stricter
    // than the size check above.
    QVERIFY(x11::startupMessagePieces(message).size() <= 4096 / 20);
}

void tst_platform_startupnotify::messagePieces_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("count");
    // Even an empty message is sent as one piece, since its NUL must go out.
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("short") << QByteArray("remove: ID=x") << 1;
    // The NUL that ends the message needs a piece of its own.
    QTest::newRow("exactly 20") << QByteArray("new: ID=0123456789a") + "b" << 2;
    QTest::newRow("19 and its NUL") << QByteArray("new: ID=0123456789a") << 1;
    // 45 bytes and the NUL are 46, which takes three pieces; the count is size / 20 + 1
    // throughout.
    QTest::newRow("long") << QByteArray(45, 'k') << 3;
}

void tst_platform_startupnotify::messagePieces()
{
    QFETCH(QByteArray, message);
    QFETCH(int, count);
    const QList<QByteArray> pieces = x11::startupMessagePieces(message);
    QCOMPARE(pieces.size(), count);
    QByteArray joined;
    for (const QByteArray& piece : pieces) {
        // An X11 client message carries 20 bytes of data, so the last piece must be filled up as
        // well.
        QCOMPARE(piece.size(), 20);
        joined += piece;
    }
    // The message, one NUL, then only NULs to fill the last piece.
    QCOMPARE(joined.left(message.size()), message);
    // The first NUL must sit right behind the text, as that is where the message ends.
    QCOMPARE(joined.indexOf('\0'), message.size());
    QCOMPARE(joined.mid(message.size()), QByteArray(joined.size() - message.size(), '\0'));
}

// Without an X11 display a launch has no feedback and no id to pass on.
void tst_platform_startupnotify::offscreenSendsNothing()
{
    QCOMPARE(x11::beginStartup({QStringLiteral("Gimp"), QStringLiteral("gimp"), QStringLiteral("gimp"), {}, {}, {}}),
             QString());
    // There is no result to compare; the call just has to return with a well-formed id and no X11
    // display.
    x11::endStartup(QStringLiteral("kestavor40-1-h-gimp-1"));
}

QTEST_MAIN(tst_platform_startupnotify)
#include "tst_platform_startupnotify.moc"
