/*
 * Puts the platform's questions about files to real files: what kind a file is, which icon it gets
 * and whether a desktop entry can be started. main writes a small hicolor theme into a temporary
 * folder and points the XDG variables at it before QApplication exists; some tests add pictures
 * there. One QtPlatform serves the whole run, so what it has loaded or remembered carries over
 * from slot to slot. Programs started by the entries report back through a marker file, which the
 * test polls.
 */
#include "platform/files/icontheme.h"
#include "platform/qtplatform.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotcases.h"
#include "slots/slotstrip.h"
#include "tests/support/pipewatch.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The data tables hold their cells as meta types, so both enums are declared as such, outside of
// any namespace, before a column uses them.
Q_DECLARE_METATYPE(FileKind)
Q_DECLARE_METATYPE(SlotLook)

namespace {

using testsupport::writeFile;

// The theme icons the tests look up: one name at two sizes, in colours of their own.
const QString kIconName = QStringLiteral("kestavor-test-app");
const QRgb kColour32 = qRgb(12, 200, 34);
const QRgb kColour64 = qRgb(220, 40, 90);

// Puts the group header and a Name before the caller's lines. Each of those has to end in a line
// break of its own: "Type=Link\n" gives a three-line entry.
QByteArray entry(const QByteArray& lines) { return "[Desktop Entry]\nName=Test\n" + lines; }

// A missing file and an empty one both give an empty array. The tests that wait for a marker rely
// on that, as they ask before the program has written it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// QTest calls the slots in the order declared here, all on the one object that main makes.
class tst_platform_programs : public QObject {
    Q_OBJECT
public:
    // Keeps the path alone. The folder belongs to main, which has to hold it until the last slot
    // is done.
    explicit tst_platform_programs(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

private slots:
    // Has to stay the first slot: GIO, once loaded, stays mapped in the process, and the later
    // slots read desktop entries.
    void gioIsLoadedAtFirstUse();
    void whatTheFileIs_data();
    void whatTheFileIs();
    void namedPipeIsNeverRead_data();
    void namedPipeIsNeverRead();
    void themeIconPipeIsNeverRead();
    void themeIconAtTheSizeAsked_data();
    void themeIconAtTheSizeAsked();
    void installedIconShownAtTheNextPageStep();
    void themeChangeSeen();
    void imageFileAsIconSource_data();
    void imageFileAsIconSource();
    void desktopEntryStarts();
    void startupNotifyLearnt_data();
    void startupNotifyLearnt();
    void startupIdReachesTheProgram();
    void desktopEntryFailures_data();
    void desktopEntryFailures();
    void entryNeverStartsInTheBarsFolder_data();
    void entryNeverStartsInTheBarsFolder();

private:
    QString m_dataDir;
    // Shared by all slots, along with the answers it keeps. Tests that add pictures to the hicolor
    // theme therefore use icon names of their own.
    QtPlatform m_platform;
};

// A bar without desktop entries starts without loading GIO.
void tst_platform_programs::gioIsLoadedAtFirstUse()
{
    // The kernel lists the files mapped into this process there, shared libraries among them, so
    // the name shows up as soon as GIO is loaded.
    const auto gioMapped = [] { return readAll(QStringLiteral("/proc/self/maps")).contains("libgio-2.0"); };
    QVERIFY(!gioMapped());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("tool"));
    QVERIFY(writeFile(script, "#!/bin/sh\n", 0700));
    // An executable script is told without GIO. The check after it makes sure of that, so that the
    // one at the end can be put down to the .desktop file.
    QCOMPARE(m_platform.files().fileFacts(script).kind, FileKind::NativeProgram);
    QVERIFY(!gioMapped());
    const QString path = dir.filePath(QStringLiteral("app.desktop"));
    QVERIFY(writeFile(path, entry("Type=Application\nExec=/bin/true\n"), 0644));
    QCOMPARE(m_platform.files().fileFacts(path).kind, FileKind::DesktopEntry);
    QVERIFY(gioMapped());
}

void tst_platform_programs::whatTheFileIs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // "<folder>" makes a folder, "<none>" nothing
    QTest::addColumn<int>("mode");
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<SlotLook>("look");

    // A real ELF file supplies the bytes. Its first 4096 are enough to be recognised by, and the
    // copies are looked at but not run.
    QFile elfFile(QStringLiteral("/bin/true"));
    QVERIFY(elfFile.open(QIODevice::ReadOnly));
    const QByteArray elf = elfFile.read(4096);
    const auto N = FileKind::NativeProgram, O = FileKind::Other, E = FileKind::DesktopEntry, M = FileKind::Missing;
    const auto P = SlotLook::ProgramIcon, F = SlotLook::StockFile;

    // The same bytes with and without the executable bit: a native program needs both a known
    // beginning and the bit. Its icon is its file name, which is then looked up in the theme.
    QTest::newRow("ELF, executable") << "true" << elf << 0700 << N << "true" << P;
    QTest::newRow("ELF, not executable") << "true" << elf << 0600 << O << "" << F;
    QTest::newRow("script, executable") << "run-me" << QByteArray("#!/bin/sh\nexit 0\n") << 0755 << N << "run-me" << P;
    QTest::newRow("script, not executable") << "run-me" << QByteArray("#!/bin/sh\n") << 0644 << O << "" << F;
    // The bit alone does not make a program. Neither text nor an empty file has a beginning that
    // says how to run it.
    QTest::newRow("text, executable") << "notes" << QByteArray("just text\n") << 0700 << O << "" << F;
    QTest::newRow("empty, executable") << "empty" << QByteArray() << 0700 << O << "" << F;
    QTest::newRow("folder") << "tools" << QByteArray("<folder>") << 0700 << O << "" << F;
    // The .desktop ending does not make an entry of a folder.
    QTest::newRow("folder named .desktop") << "apps.desktop" << QByteArray("<folder>") << 0700 << O << "" << F;
    QTest::newRow("missing") << "gone" << QByteArray("<none>") << 0 << M << "" << F;
    QTest::newRow("document") << "README.TXT" << QByteArray("read me\n") << 0644 << O << "" << F;

    QTest::newRow("desktop entry") << "app.desktop"
                                   << entry("Type=Application\nExec=/bin/true\nIcon=" + kIconName.toUtf8() + "\n")
                                   << 0644 << E << kIconName << P;
    QTest::newRow("entry with an image path")
        << "app.desktop" << entry("Type=Application\nExec=/bin/true\nIcon=/opt/icons/app.png\n") << 0644 << E
        << "/opt/icons/app.png" << P;
    // Doubled slashes become one, "." goes, and "x/.." cancels out, which leaves
    // /opt/icons/app.png. The path is tidied as text; none of these folders needs to exist.
    QTest::newRow("entry with an untidy image path")
        << "app.desktop" << entry("Type=Application\nExec=/bin/true\nIcon=/opt//icons/./x/../app.png\n") << 0644 << E
        << "/opt/icons/app.png" << P;
    // Only the endings GIO strips go; the same for an entry GIO refuses.
    QTest::newRow("icon name with .svgz")
        << "app.desktop" << entry("Type=Application\nExec=/bin/true\nIcon=app.svgz\n") << 0644 << E << "app.svgz" << P;
    QTest::newRow("icon name with .xpm, program missing")
        << "app.desktop" << entry("Type=Application\nExec=/nonexistent/prog\nIcon=app.xpm\n") << 0644 << E << "app"
        << P;
    // The name is handed on as written. Whether a theme has such an icon is not settled here but
    // when themeIcon is asked.
    QTest::newRow("entry naming a missing icon")
        << "app.desktop" << entry("Type=Application\nExec=/bin/true\nIcon=no-such-icon-anywhere\n") << 0644 << E
        << "no-such-icon-anywhere" << P;
    QTest::newRow("entry without icon") << "app.desktop" << entry("Type=Application\nExec=/bin/true\n") << 0644 << E
                                        << "" << P;
    // Shown as the entry it is; its start fails with the second message.
    QTest::newRow("entry whose program is missing")
        << "app.desktop" << entry("Type=Application\nExec=/nonexistent/kestavor-test-prog\nIcon=x\n") << 0644 << E
        << "x" << P;
    // Hidden=true means that the entry counts as deleted, so the file is shown like any other
    // document.
    QTest::newRow("Hidden=true") << "app.desktop" << entry("Type=Application\nExec=/bin/true\nHidden=true\n") << 0644
                                 << O << "" << F;
    QTest::newRow("Type=Link") << "link.desktop" << entry("Type=Link\nURL=https://example.org/\n") << 0644 << O << ""
                               << F;
    // TryExec names nothing that can be run, yet the file keeps its kind and its icon; app.png
    // loses its ending on the way.
    QTest::newRow("TryExec names no program")
        << "app.desktop" << entry("Type=Application\nTryExec=/nonexistent/prog\nExec=/bin/true\nIcon=app.png\n") << 0644
        << E << "app" << P;
    // GIO takes it; its start fails.
    QTest::newRow("no Exec") << "app.desktop" << entry("Type=Application\nIcon=x\n") << 0644 << E << "x" << P;
    // A missing program alone leaves the kind at DesktopEntry, as in the rows above. Hidden has to
    // be seen even then.
    QTest::newRow("hidden, program missing")
        << "app.desktop" << entry("Type=Application\nExec=/nonexistent/prog\nHidden=true\n") << 0644 << O << "" << F;
    QTest::newRow("malformed") << "bad.desktop" << QByteArray("this is not\x01 a key file\n[[[\n") << 0644 << O << ""
                               << F;
    QTest::newRow("no Desktop Entry group")
        << "bad.desktop" << QByteArray("[Other]\nType=Application\n") << 0644 << O << "" << F;
    // The right contents under another ending: an entry needs both.
    QTest::newRow("entry without the .desktop name")
        << "app.entry" << entry("Type=Application\nExec=/bin/true\n") << 0644 << O << "" << F;
    QTest::newRow("missing entry") << "gone.desktop" << QByteArray("<none>") << 0 << M << "" << F;
    // The endings keep their own cases: an ELF file named .exe is an EXE file.
    QTest::newRow("ELF named exe") << "tool.exe" << elf << 0700 << N << "tool.exe" << SlotLook::FileIcon;
    QTest::newRow("ELF named pif") << "tool.pif" << elf << 0700 << N << "tool.pif" << SlotLook::StockExecutable;
}

void tst_platform_programs::whatTheFileIs()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QFETCH(FileKind, kind);
    QFETCH(QString, icon);
    QFETCH(SlotLook, look);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (bytes == "<folder>")
        QVERIFY(QDir(dir.path()).mkdir(name));
    else if (bytes != "<none>")
        QVERIFY(writeFile(path, bytes, mode_t(mode)));

    const FileFacts facts = m_platform.files().fileFacts(path);
    QCOMPARE(facts.kind, kind);
    QCOMPARE(facts.icon, icon);
    // The look depends on the path and the kind together: the same ELF bytes get ProgramIcon as
    // "true" but FileIcon as "tool.exe".
    QCOMPARE(CaseOf(path, facts.kind).look, look);
}

void tst_platform_programs::namedPipeIsNeverRead_data()
{
    QTest::addColumn<QString>("name");
    // The two names take different ways through the platform, one as a possible program and one as
    // a possible entry.
    QTest::newRow("program") << "pipe";
    QTest::newRow("desktop entry") << "pipe.desktop";
}

void tst_platform_programs::namedPipeIsNeverRead()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    // Opening a pipe to read waits until something opens it to write, so a plain open would hold
    // up the bar for good. 0700 sets the executable bit, so the mode does not rule the pipe out as
    // a program.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0700), 0);
    // Set up before the first question, so that it covers all three calls below.
    PipeWatch watch(path);

    QCOMPARE(m_platform.files().fileFacts(path).kind, FileKind::Other);
    QVERIFY(!m_platform.files().startDesktopEntry(path));
    // A full path is taken as an image file and not as a name in the theme, which makes this a
    // third way to the same pipe.
    QVERIFY(m_platform.files().themeIcon(path, 32).isNull());
    QVERIFY(!watch.readerWaited());
}

// A named pipe at the place of a theme's picture is no picture, and the look-up
// never waits for a writer.
void tst_platform_programs::themeIconPipeIsNeverRead()
{
    const QString name = QStringLiteral("kestavor-test-pipe");
    // The place where the look-up for this name at 32 pixels expects its picture; main has already
    // made the folder.
    const QString path = m_dataDir + QStringLiteral("/icons/hicolor/32x32/apps/") + name + QStringLiteral(".png");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    PipeWatch watch(path);
    QVERIFY(m_platform.files().themeIcon(name, 32).isNull());
    QVERIFY(!watch.readerWaited());
    // The theme folder serves the later slots too, so the pipe must not stay in it.
    QVERIFY(QFile::remove(path));
}

void tst_platform_programs::themeIconAtTheSizeAsked_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("32 pixels") << 32 << kColour32;
    // A screen at twice the density asks for 64 pixels and gets the sharp picture.
    QTest::newRow("64 pixels") << 64 << kColour64;
    // No 48-pixel picture: the nearest is scaled to exactly the size asked for.
    QTest::newRow("48 pixels") << 48 << kColour64;
}

void tst_platform_programs::themeIconAtTheSizeAsked()
{
    QFETCH(int, size);
    QFETCH(QRgb, colour);
    const QImage icon = m_platform.files().themeIcon(kIconName, size);
    QCOMPARE(icon.size(), QSize(size, size));
    // The two pictures have the same name and differ in colour, so one pixel from the middle tells
    // which file was used.
    QCOMPARE(icon.pixel(size / 2, size / 2), colour);
    QVERIFY(m_platform.files().themeIcon(QStringLiteral("no-such-icon-anywhere"), size).isNull());
    QVERIFY(m_platform.files().themeIcon(QString(), size).isNull());
}

// A program's icon installed into the theme while the bar runs is shown at the
// next page step once its folder has been looked at again.
void tst_platform_programs::installedIconShownAtTheNextPageStep()
{
    testsupport::StoreFixture fixture;
    QTemporaryDir dir;
    const QString name = QStringLiteral("kestavor-test-installed");
    const QString program = dir.filePath(name);
    // An executable script counts as a native program, and its icon name is its file name. That is
    // how the picture saved below comes to belong to it.
    QVERIFY(writeFile(program, "#!/bin/sh\n", 0755));
    // Slots 1 and 2 hold it: a step by one shows it again at position 1.
    QVERIFY(fixture.set(SlotKey(1), program));
    QVERIFY(fixture.set(SlotKey(2), program));
    std::unique_ptr<QWidget> frame;
    const QImage image3(QStringLiteral(":/image3.xpm"));
    SlotStrip* strip = testsupport::makeStrip(frame, *fixture.store, m_platform, QSize(208, 62),
                                              QImage(QStringLiteral(":/image2.xpm")), image3);
    m_platform.firstFrameShown();
    strip->ShowSlotIcon(1, program);
    PictureBox* button = strip->buttonPicture(1);
    // The theme has no such icon yet, so the button shows image3. Waiting for it makes sure the
    // look-up has been made and its empty answer kept before the picture is installed.
    QTRY_COMPARE(button->picture(), image3);

    const QRgb installed = qRgb(250, 160, 20);
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(installed);
    QVERIFY(picture.save(m_dataDir + QStringLiteral("/icons/hicolor/32x32/apps/%1.png").arg(name), "PNG"));
    // A real wait, since no clock of the test's own is passed in here. Sooner than this, the kept
    // answer could still be given.
    QTest::qWait(int(IconThemeIndex::kLookAgainMs));
    // Moves the strip on by one, so position 1 now shows slot 2. That slot holds the same program,
    // so a different look can come just from asking for its icon again.
    testsupport::control<QScrollBar>(*frame, "HScroll1")->setValue(1);
    // A theme icon is drawn into the contents and leaves picture() null, so both have to hold
    // before the new icon is really on show.
    QTRY_VERIFY(button->picture().isNull() && button->contents().pixel(8, 8) == installed);
}

// The toolkit says the theme changed: the looks use the new theme at once,
// and the bar hears of it.
void tst_platform_programs::themeChangeSeen()
{
    // A second theme beside hicolor, with the same icon name in a third colour, so the colour
    // tells which theme answered.
    const QString other = m_dataDir + QStringLiteral("/icons/kestavor-test-other");
    const QRgb colour = qRgb(90, 30, 200);
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(colour);
    QVERIFY(QDir().mkpath(other + QStringLiteral("/32x32/apps")));
    QVERIFY(picture.save(other + QStringLiteral("/32x32/apps/%1.png").arg(kIconName), "PNG"));
    QVERIFY(writeFile(other + QStringLiteral("/index.theme"),
                      "[Icon Theme]\nName=Other\nInherits=hicolor\nDirectories=32x32/apps\n\n"
                      "[32x32/apps]\nSize=32\nType=Fixed\n"));
    // This look gives the platform an answer to keep. The new colour further down then shows that
    // the change of theme dropped it, without waiting for kLookAgainMs.
    QCOMPARE(m_platform.files().themeIcon(kIconName, 32).pixel(8, 8), kColour32);
    int changes = 0;
    m_platform.setThemeChangeCallback([&] { ++changes; });
    const QString before = QIcon::themeName();
    QWidget window;
    const auto toldOfTheme = [&](const QString& theme) {
        // The name is set before the event is sent, so whoever handles the event already finds the
        // new theme in QIcon.
        QIcon::setThemeName(theme);
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&window, &change);
    };
    toldOfTheme(QStringLiteral("kestavor-test-other"));
    // The callback may come after sendEvent has returned, so the count is waited for.
    QTRY_COMPARE(changes, 1);
    QCOMPARE(m_platform.files().themeIcon(kIconName, 32).pixel(8, 8), colour);
    // The theme name belongs to the whole process, and later slots expect hicolor's colours, so
    // the old one is put back.
    toldOfTheme(before);
    QTRY_COMPARE(changes, 2);
    // The callback refers to the local variable changes, while m_platform lives on after this
    // slot, so it has to be taken out before the return.
    m_platform.setThemeChangeCallback({});
    QCOMPARE(m_platform.files().themeIcon(kIconName, 32).pixel(8, 8), kColour32);
}

void tst_platform_programs::imageFileAsIconSource_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "pic.png" << QByteArray("PNG");
    QTest::newRow("xpm") << "pic.xpm" << QByteArray("XPM");
    // No format marks the file that has a picture's name but holds plain text; both look-ups have
    // to give a null image for it.
    QTest::newRow("not an image") << "pic.png" << QByteArray();
}

// An absolute Icon of an entry, and an icon source chosen in the icon picker.
void tst_platform_programs::imageFileAsIconSource()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (format.isEmpty()) {
        QVERIFY(writeFile(path, "not a picture", 0644));
    } else {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(kColour32);
        QVERIFY(picture.save(path, format.constData()));
    }
    for (const QImage& icon : {m_platform.files().themeIcon(path, 32), m_platform.files().firstIcon(path, 32)}) {
        QCOMPARE(icon.isNull(), format.isEmpty());
        if (!icon.isNull()) {
            QCOMPARE(icon.size(), QSize(32, 32));
            // The 16 x 16 picture has been scaled to 32 x 32: row 27 lies outside the picture as
            // it was saved. It is of one colour, so scaling leaves the value as it is.
            QCOMPARE(icon.pixel(5, 27), kColour32);
        }
    }
}

// GIO runs Exec without a shell: field codes go, quoted arguments stay whole,
// and Path is the working folder.
void tst_platform_programs::desktopEntryStarts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The space in the name is there to be quoted: without the quotes in Exec, the path would be
    // split into two words.
    const QString script = dir.filePath(QStringLiteral("my prog"));
    const QString marker = dir.filePath(QStringLiteral("marker"));
    // Writes the working folder, the number of arguments and then each argument on a line of its
    // own, so that a split argument would show. pwd -P resolves symbolic links, which is why the
    // folder is compared by its canonical path.
    QVERIFY(writeFile(script,
                      "#!/bin/sh\nprintf '%s\\n' \"$(pwd -P)\" \"$#\" \"$@\" > '" + QFile::encodeName(marker) + "'\n",
                      0700));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("work")));
    const QString work = QFileInfo(dir.filePath(QStringLiteral("work"))).canonicalFilePath();
    const QString path = dir.filePath(QStringLiteral("app.desktop"));
    // %U stands for files handed to the program. None are, so it goes without leaving an empty
    // argument, and the count is 1. In a shell the semicolon would end the command, and touch
    // would make a file named injected.
    QVERIFY(writeFile(path,
                      entry("Type=Application\nExec=\"" + QFile::encodeName(script)
                            + "\" %U \"a;touch injected\"\nPath=" + QFile::encodeName(work) + "\n"),
                      0644));

    QVERIFY(m_platform.files().startDesktopEntry(path));
    // The start does not wait for the program, and the shell creates the marker empty before
    // printf fills it. Three line ends mean that folder, count and the one argument have arrived.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(marker).count('\n'), 3, 10000);
    QCOMPARE(readAll(marker), work.toUtf8() + "\n1\na;touch injected\n");
    // Looked for in the entry's folder and in the working folder, where a relative name given to
    // touch would end up.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("injected"))));
    QVERIFY(!QFile::exists(QDir(work).filePath(QStringLiteral("injected"))));
}

void tst_platform_programs::startupNotifyLearnt_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("startupNotify");
    QTest::newRow("true") << QByteArray("Exec=/bin/true\nStartupNotify=true\n") << true;
    QTest::newRow("false") << QByteArray("Exec=/bin/true\nStartupNotify=false\n") << false;
    QTest::newRow("not said") << QByteArray("Exec=/bin/true\n") << false;
    // "yes" is no boolean in a key file, so it counts as if the line were not there.
    QTest::newRow("not a boolean") << QByteArray("Exec=/bin/true\nStartupNotify=yes\n") << false;
    // GIO gives no entry when its program is missing, so the flag has to be read from the file
    // itself, like the icon name in that case.
    QTest::newRow("program missing") << QByteArray("Exec=/nonexistent/prog\nStartupNotify=true\n") << true;
}

void tst_platform_programs::startupNotifyLearnt()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, startupNotify);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("app.desktop"));
    QVERIFY(writeFile(path, entry("Type=Application\n" + lines), 0644));

    const FileFacts facts = m_platform.files().fileFacts(path);
    QCOMPARE(facts.kind, FileKind::DesktopEntry);
    QCOMPARE(facts.startupNotify, startupNotify);
    // The offscreen platform has no X11 display: no feedback, whatever the entry says.
    QCOMPARE(m_platform.beginStartup(path, facts), QString());
}

void tst_platform_programs::startupIdReachesTheProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("prog"));
    const QString marker = dir.filePath(QStringLiteral("marker"));
    // The dash form puts in "unset" when the variable does not exist and gives an empty line when
    // it exists but is empty. A start without an id therefore has to leave the variable out
    // altogether.
    QVERIFY(
        writeFile(script,
                  "#!/bin/sh\nprintf '%s\\n' \"${DESKTOP_STARTUP_ID-unset}\" > '" + QFile::encodeName(marker) + "'\n",
                  0700));
    const QString path = dir.filePath(QStringLiteral("app.desktop"));
    QVERIFY(
        writeFile(path, entry("Type=Application\nStartupNotify=true\nExec=" + QFile::encodeName(script) + "\n"), 0644));
    const QString id = QStringLiteral("kestavor40-1-host-app-1_TIME42");

    QVERIFY(m_platform.files().startDesktopEntry(path, nullptr, id));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(marker), id.toUtf8() + "\n", 10000);

    QFile::remove(marker);
    // The same platform starts the entry again without an id. The first id must have gone to that
    // one program and not into the bar's own environment, where this start would inherit it.
    QVERIFY(m_platform.files().startDesktopEntry(path));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(marker), QByteArray("unset\n"), 10000);
}

void tst_platform_programs::desktopEntryFailures_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "<none>": no file at all
    QTest::newRow("entry gone") << QByteArray("<none>");
    // fileFacts still reports this one and the next as desktop entries, so the failure first shows
    // when they are started.
    QTest::newRow("program missing") << entry("Type=Application\nExec=/nonexistent/kestavor-test-prog\n");
    QTest::newRow("no Exec") << entry("Type=Application\n");
    QTest::newRow("Type=Link") << entry("Type=Link\nURL=file:///\n");
    QTest::newRow("hidden") << entry("Type=Application\nExec=/bin/true\nHidden=true\n");
    QTest::newRow("malformed") << QByteArray("[Desktop Entry\nExec=/bin/true\n");
}

void tst_platform_programs::desktopEntryFailures()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("app.desktop"));
    if (bytes != "<none>")
        QVERIFY(writeFile(path, bytes, 0644));
    QVERIFY(!m_platform.files().startDesktopEntry(path));
}

void tst_platform_programs::entryNeverStartsInTheBarsFolder_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("startsIn"); // "home", or "" for a refused start
    // rel/prog-abs stands for the program's full path, which the test puts in. With the Path
    // missing, or empty as in the next row, the program starts in the home folder.
    QTest::newRow("no Path") << QByteArray("Exec=rel/prog-abs\n") << "home";
    QTest::newRow("empty Path") << QByteArray("Exec=rel/prog-abs\nPath=\n") << "home";
    // The program is given in full and a folder rel does exist in the bar's folder, so the refusal
    // is due to the Path being relative.
    QTest::newRow("relative Path") << QByteArray("Exec=rel/prog-abs\nPath=rel\n") << "";
    QTest::newRow("relative program in a folder") << QByteArray("Exec=rel/prog\n") << "";
    // The Path is absolute here, so what is refused is the program's name: neither the quotes nor
    // the field code may hide that it is relative.
    QTest::newRow("quoted relative program") << QByteArray("Exec=\"rel/prog\" %f\nPath=/\n") << "";
}

// Where the bar itself was started never decides what an entry runs or where.
void tst_platform_programs::entryNeverStartsInTheBarsFolder()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, startsIn);
    QTemporaryDir bar;
    QTemporaryDir home;
    QVERIFY(bar.isValid() && home.isValid());
    const QString marker = home.filePath(QStringLiteral("marker"));
    // The bar's folder holds rel/ with a program, and rel/prog-abs is given
    // below as the absolute path of the same program.
    QVERIFY(QDir(bar.path()).mkdir(QStringLiteral("rel")));
    const QString program = bar.filePath(QStringLiteral("rel/prog"));
    QVERIFY(writeFile(program, "#!/bin/sh\npwd -P > '" + QFile::encodeName(marker) + "'\n", 0700));
    // Affects just the rows that hold rel/prog-abs. "Exec=rel/prog" does not contain it and stays
    // relative.
    lines.replace("rel/prog-abs", QFile::encodeName(program));
    const QString path = home.filePath(QStringLiteral("app.desktop"));
    QVERIFY(writeFile(path, entry("Type=Application\n" + lines), 0644));

    const QString before = QDir::currentPath();
    const QByteArray oldHome = qgetenv("HOME");
    // From here on rel and rel/prog lead to a real folder and a real program, so a refused start
    // cannot be put down to a missing file.
    QVERIFY(QDir::setCurrent(bar.path()));
    qputenv("HOME", QFile::encodeName(home.path()));
    const bool started = m_platform.files().startDesktopEntry(path);
    // Put back before the checks: a failing QCOMPARE leaves the slot at once, and the folder and
    // HOME belong to the whole process.
    qputenv("HOME", oldHome);
    QDir::setCurrent(before);

    QCOMPARE(started, !startsIn.isEmpty());
    if (started) {
        QTRY_VERIFY_WITH_TIMEOUT(!readAll(marker).isEmpty(), 10000);
        // The script prints its folder with symbolic links resolved, so the home folder is
        // compared in the same form.
        QCOMPARE(readAll(marker), QFileInfo(home.path()).canonicalFilePath().toUtf8() + "\n");
    }
}

int main(int argc, char** argv)
{
    // A theme of the test's own, found the way the desktop finds themes: under
    // XDG_DATA_DIRS, which Qt reads when it first looks for an icon.
    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    const QString hicolor = data.filePath(QStringLiteral("icons/hicolor"));
    for (const auto& [size, colour] : {std::pair{32, kColour32}, std::pair{64, kColour64}}) {
        // %2 is used twice: 32 gives icons/hicolor/32x32/apps, the folder the index below lists
        // for that size.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(hicolor).arg(size);
        QDir().mkpath(folder);
        QImage picture(size, size, QImage::Format_RGB32);
        picture.fill(colour);
        picture.save(QStringLiteral("%1/%2.png").arg(folder, kIconName), "PNG");
    }
    QFile index(hicolor + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return 1;
    // A look-up goes by the folders named under Directories, so a picture placed in another one
    // would not be found. The tests that add to this theme use 32x32/apps for that reason.
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,64x64/apps\n\n"
                "[32x32/apps]\nSize=32\nContext=Applications\nType=Threshold\n\n"
                "[64x64/apps]\nSize=64\nContext=Applications\nType=Threshold\n");
    index.close();
    // Both variables are replaced, so that themes from the usual data folders do not answer for
    // the test's own. The home folder named here is not created.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.filePath(QStringLiteral("home"))));
    QApplication app(argc, argv);
    // data was declared before app and test and is destroyed after them, so the theme's folder
    // lasts as long as anything can look into it.
    tst_platform_programs test(data.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform_programs.moc"
