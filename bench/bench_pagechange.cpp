// A page change of the bar: the scroll bar's value toggled between two pages,
// so that the five display positions are redrawn through RefreshSlot, with the
// real icon reader behind QtFileLooks::firstIcon and a real store holding every
// slot and icon key (65534 keys). Three kinds of page, side by side in one run:
//   big    five EXE slots whose icon sources are 200 MB executables (a real
//          PE32 with an icon resource, made here with the MinGW binutils,
//          padded with a sparse tail);
//   small  the same executables without the padding;
//   stock  files that are not executable, drawn from the stock picture (no
//          file is read: the cost of a page change apart from the icons);
//   entries  five desktop entries, checked through GIO, whose icons come from
//          an icon theme (hicolor under XDG_DATA_DIRS, 32 and 48 pixels);
//   native   five executable scripts whose icons the theme has by their names;
//   debian   five of the system's own desktop entries (tint2's, openbox's...)
//          whose icons the large Papirus theme has, where both are installed.
// The icon theme is Papirus where it is installed (the entries' and scripts'
// icons are then found in hicolor, after the large theme has been searched for
// them), else hicolor alone.
// The floor is a Qt pager that redraws known pictures: a scroll bar whose
// change sets ten labels' pictures from pictures made beforehand, measured in
// the same run, with and without the repaint.
// Each is measured without and with the repaint of the bar's controls. The
// strip looks at the files on the platform's workers and applies their answers
// later on this thread, so a step lasts until every picture of the new page is
// shown (the bar logs each one), waited for asleep in the event loop as the
// bar's own loop waits; the CPU time is the whole process's, workers
// included. Prints the medians and the ratios big / small, big / stock, and
// entries and native against small (five EXE slots), and the CPU time of a step
// of each kind against the floor's; a page change should take well under a
// frame (16 ms), and the size of the files should not matter. Runs on the
// offscreen Qt platform.
// With KESTAVOR_BENCH_STRACE_KIND=NAME the program measures nothing: it makes
// the same fixture, steps twice onto that kind's pages, then makes
// KESTAVOR_BENCH_STRACE_STEPS steps (10 by default, KESTAVOR_BENCH_STRACE_PAUSE_MS
// apart) between two marks that a system-call trace can find: failing access()
// calls of /kestavor-bench-strace-begin and -end (bench/pagestep_strace.sh).

#include "platform/qtplatform.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kPaddedSize = 200ll * 1024 * 1024;

// The page offsets each kind toggles between: slots 1-5 and 6-10 are big,
// 11-20 small, 21-30 stock, 31-40 entries, 41-50 native.
struct Kind {
    const char* name;
    int firstOffset;
};
constexpr Kind kKinds[] = {{"big", 0}, {"small", 10}, {"stock", 20}, {"entries", 30}, {"native", 40}, {"debian", 50}};
constexpr int kDebianKind = 5;

const char* const kPapirus = "/usr/share/icons/Papirus/index.theme";

// The system's desktop entries the debian kind shows, where the Papirus theme
// is installed: the first five of these that are there ("" for none).
std::vector<QString> debianEntries()
{
    std::vector<QString> found;
    if (::access(kPapirus, R_OK) != 0)
        return found;
    for (const char* name :
         {"tint2", "tint2conf", "openbox", "display-im6.q16", "metacity", "vim", "panel-preferences", "mutter"}) {
        const QString path = QStringLiteral("/usr/share/applications/%1.desktop").arg(QLatin1String(name));
        if (found.size() < size_t(kDisplayPositions) && ::access(QFile::encodeName(path).constData(), R_OK) == 0)
            found.push_back(path);
    }
    if (found.size() < size_t(kDisplayPositions))
        found.clear();
    return found;
}

void putLe16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}
void putLe32(QByteArray& out, quint32 v)
{
    putLe16(out, quint16(v & 0xffff));
    putLe16(out, quint16(v >> 16));
}

// A picture to put in the icon: a few shapes, so that nothing about it is uniform.
QImage iconPicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 90, 200));
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.setBrush(QColor(240, 200, 40));
    painter.drawRect(QRectF(size * 0.3, size * 0.3, size * 0.4, size * 0.4));
    return image;
}

// The image entry of an ICO file for a 32-bit picture: the header, the colour
// rows bottom up, then the AND mask.
QByteArray dibEntry(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    QByteArray out;
    putLe32(out, 40);
    putLe32(out, quint32(w));
    putLe32(out, quint32(2 * h));
    putLe16(out, 1);
    putLe16(out, 32);
    for (int i = 0; i < 6; ++i)
        putLe32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            putLe32(out, row[x]);
    }
    const int maskRow = ((w + 31) / 32) * 4;
    out.append(QByteArray(maskRow * h, '\0'));
    return out;
}

// An ICO file with the sizes an application's icon usually has: 16, 32 and
// 48 pixels as bitmaps, 256 as PNG.
QByteArray icoFile()
{
    std::vector<std::pair<int, QByteArray>> images;
    for (int size : {16, 32, 48})
        images.emplace_back(size, dibEntry(iconPicture(size)));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    iconPicture(256).save(&buffer, "PNG");
    images.emplace_back(256, png);

    QByteArray out;
    putLe16(out, 0);
    putLe16(out, 1);
    putLe16(out, quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (const auto& [size, bytes] : images) {
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0));
        out.append(char(0));
        putLe16(out, 1);
        putLe16(out, 32);
        putLe32(out, quint32(bytes.size()));
        putLe32(out, offset);
        offset += quint32(bytes.size());
    }
    for (const auto& [size, bytes] : images)
        out.append(bytes);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeFileIn(const QString& folder, const QString& name, const QByteArray& bytes)
{
    return QDir().mkpath(folder) && writeFile(folder + QLatin1Char('/') + name, bytes);
}

// Runs a tool in the folder; the error text, or nothing when it worked.
std::optional<std::string> run(const QString& dir, const QString& tool, const QStringList& args)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return tool.toStdString() + " is not installed (binutils-mingw-w64-i686)";
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return tool.toStdString() + " failed: " + process.readAllStandardError().toStdString();
    return std::nullopt;
}

// Makes dir/app.exe, a PE32 whose only resource is an icon group.
std::optional<std::string> makeExe(const QString& dir)
{
    if (!writeFile(dir + QStringLiteral("/app.ico"), icoFile())
        || !writeFile(dir + QStringLiteral("/app.rc"), "1 ICON \"app.ico\"\n"))
        return "cannot write the resource files";
    // cat stands in for the C preprocessor windres would otherwise look for.
    if (auto error = run(dir, QStringLiteral("i686-w64-mingw32-windres"),
                         {QStringLiteral("--preprocessor=cat"), QStringLiteral("app.rc"), QStringLiteral("-O"),
                          QStringLiteral("coff"), QStringLiteral("-o"), QStringLiteral("app.o")}))
        return error;
    return run(dir, QStringLiteral("i686-w64-mingw32-ld"),
               {QStringLiteral("--subsystem"), QStringLiteral("windows"), QStringLiteral("-e"), QStringLiteral("0"),
                QStringLiteral("-o"), QStringLiteral("app.exe"), QStringLiteral("app.o")});
}

// Fills the store with every slot and icon key in one transaction (65534
// durable saves would take minutes): the texts in special for the keys the
// pages use, made-up paths for the others.
bool fillStore(const QString& path, const std::map<QString, QString>& special)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok
        && sqlite3_prepare_v2(db, "INSERT INTO settings VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr) == SQLITE_OK;
    const QByteArray app = kAppName.toUtf8();
    const QByteArray section = kSection.toUtf8();
    for (int n = 1; ok && n <= 32767; ++n) {
        for (const QString& key : {SlotKey(n), IconKey(n)}) {
            const auto found = special.find(key);
            const QByteArray value = found != special.end()
                ? found->second.toUtf8()
                : QByteArray("C:\\TOOLS\\") + key.toUtf8() + (key.startsWith(QLatin1String("Icon")) ? ".ICO" : ".EXE");
            const QByteArray k = key.toUtf8();
            sqlite3_bind_text(insert, 1, app.constData(), int(app.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, section.constData(), int(section.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Everything made once per run: the executables, the store, the bar's strip.
struct Fixture {
    QTemporaryDir dir;
    QtPlatform platform;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<QWidget> frame;
    SlotStrip* strip = nullptr;
    std::string error;
};

// Made at the first benchmark, gone before the application.
std::unique_ptr<Fixture> made;

// The pictures shown so far, counted from the bar's log.
int shownPictures = 0;
QtMessageHandler passOn = nullptr;
void countShown(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("picture shown at position")))
        ++shownPictures;
    else if (passOn)
        passOn(type, context, message);
}

// Processes events until `count` more pictures than `before` are shown, or two
// seconds pass; false then.
bool waitForPictures(int before, int count)
{
    QElapsedTimer timer;
    timer.start();
    // Wakes the wait below now and then, to see the time pass.
    QTimer tick;
    tick.start(50);
    while (shownPictures < before + count) {
        if (timer.elapsed() > 2000)
            return false;
        // Sleeps until an event comes, as the bar's own loop does.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// How many pictures a step onto the page at offset shows (looks that need no
// file show none); -1 when they do not settle.
int picturesPerStep(QScrollBar& bar, int offset)
{
    const int before = shownPictures;
    bar.setValue(offset);
    QElapsedTimer timer;
    timer.start();
    int last = before;
    qint64 quietSince = 0;
    while (timer.elapsed() - quietSince < 300) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (shownPictures != last) {
            last = shownPictures;
            quietSince = timer.elapsed();
        }
        if (timer.elapsed() > 5000)
            return -1;
    }
    return shownPictures - before;
}

Fixture& fixture()
{
    if (made)
        return *made;
    made = std::make_unique<Fixture>();
    Fixture& f = *made;
    const QString dir = f.dir.path();
    if (auto error = makeExe(dir)) {
        f.error = *error;
        return f;
    }

    // Five big and five small copies, so that no position reads the file of another.
    std::map<QString, QString> special;
    for (int i = 1; i <= kDisplayPositions; ++i) {
        const QString big = dir + QStringLiteral("/big%1.exe").arg(i);
        const QString small = dir + QStringLiteral("/small%1.exe").arg(i);
        if (!QFile::copy(dir + QStringLiteral("/app.exe"), big) || !QFile::copy(dir + QStringLiteral("/app.exe"), small)
            || !QFile(big).resize(kPaddedSize)) {
            f.error = "cannot make the copies of the executable";
            return f;
        }
        for (int page = 0; page < 2; ++page) {
            const int bigSlot = kKinds[0].firstOffset + page * kDisplayPositions + i;
            const int smallSlot = kKinds[1].firstOffset + page * kDisplayPositions + i;
            const int stockSlot = kKinds[2].firstOffset + page * kDisplayPositions + i;
            special[SlotKey(bigSlot)] = big;
            special[IconKey(bigSlot)] = big;
            special[SlotKey(smallSlot)] = small;
            special[IconKey(smallSlot)] = small;
            special[SlotKey(stockSlot)] = dir + QStringLiteral("/notes%1.txt").arg(stockSlot);
        }
    }

    // A theme of the run's own, as a package installs icons.
    const QString hicolor = dir + QStringLiteral("/data/icons/hicolor");
    if (!writeFileIn(hicolor, QStringLiteral("index.theme"),
                     "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,48x48/apps\n\n"
                     "[32x32/apps]\nSize=32\nType=Threshold\n\n[48x48/apps]\nSize=48\nType=Threshold\n")) {
        f.error = "cannot write the icon theme";
        return f;
    }
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir + QStringLiteral("/data")) + ":/usr/share");
    for (int page = 0; page < 2; ++page) {
        for (int i = 1; i <= kDisplayPositions; ++i) {
            const int entrySlot = kKinds[3].firstOffset + page * kDisplayPositions + i;
            const int nativeSlot = kKinds[4].firstOffset + page * kDisplayPositions + i;
            const QString entryIcon = QStringLiteral("kestavor-bench-app%1").arg(entrySlot);
            const QString tool = QStringLiteral("kestavor-bench-tool%1").arg(nativeSlot);
            for (const QString& name : {entryIcon, tool}) {
                for (int size : {32, 48}) {
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    iconPicture(size).save(&buffer, "PNG");
                    if (!writeFileIn(hicolor + QStringLiteral("/%1x%1/apps").arg(size), name + QStringLiteral(".png"),
                                     png)) {
                        f.error = "cannot write the theme icons";
                        return f;
                    }
                }
            }
            const QString entry = dir + QStringLiteral("/app%1.desktop").arg(entrySlot);
            const QString script = dir + QStringLiteral("/") + tool;
            if (!writeFile(entry,
                           "[Desktop Entry]\nType=Application\nName=Bench\nExec=/bin/true %U\nIcon="
                               + entryIcon.toUtf8() + "\n")
                || !writeFile(script, "#!/bin/sh\nexit 0\n")
                || !QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
                f.error = "cannot write the desktop entries and scripts";
                return f;
            }
            special[SlotKey(entrySlot)] = entry;
            special[IconKey(entrySlot)] = QString();
            special[SlotKey(nativeSlot)] = script;
            special[IconKey(nativeSlot)] = QString();
        }
    }
    // The same five system entries on both pages of the debian kind.
    const std::vector<QString> system = debianEntries();
    for (size_t i = 0; i < system.size(); ++i) {
        for (int page = 0; page < 2; ++page) {
            const int slot = kKinds[kDebianKind].firstOffset + page * kDisplayPositions + int(i) + 1;
            special[SlotKey(slot)] = system[i];
            special[IconKey(slot)] = QString();
        }
    }

    const QString path = dir + QStringLiteral("/kestavor40/settings.sqlite3");
    // Made as the bar makes it, by its first save.
    if (!SettingsStore(f.platform, path).StoreSetting(kAppName, kSection, kKeyX, QStringLiteral("0"))) {
        f.error = "cannot make the store";
        return f;
    }
    if (!fillStore(path, special)) {
        f.error = "cannot fill the store";
        return f;
    }
    f.store = std::make_unique<SettingsStore>(f.platform, path);
    if (!f.store->isOpen()) {
        f.error = "the store did not open";
        return f;
    }
    const QImage icon = f.platform.files().firstIcon(dir + QStringLiteral("/big1.exe"), 32);
    if (icon.isNull()) {
        f.error = "the icon reader gives no icon for the test executable";
        return f;
    }
    QStringList entries{dir + QStringLiteral("/app%1.desktop").arg(kKinds[3].firstOffset + 1)};
    for (const QString& systemEntry : system)
        entries << systemEntry;
    for (const QString& entry : std::as_const(entries)) {
        const FileFacts facts = f.platform.files().fileFacts(entry);
        if (facts.kind != FileKind::DesktopEntry || f.platform.files().themeIcon(facts.icon, 32).isNull()) {
            f.error = "the desktop entry " + entry.toStdString() + " or its theme icon is not found";
            return f;
        }
    }

    f.strip = testsupport::makeStrip(f.frame, *f.store, f.platform, QSize(208, 62),
                                     QImage(QStringLiteral(":/image2.xpm")), QImage(QStringLiteral(":/image3.xpm")));
    // A bar of 55 slots, so that every kind's two pages are within reach.
    testsupport::control<QScrollBar>(*f.frame, "HScroll1")
        ->setMaximum(std::end(kKinds)[-1].firstOffset + kDisplayPositions);
    f.frame->show();
    QApplication::processEvents();
    // From now on the looks run.
    f.platform.firstFrameShown();
    return f;
}

void BM_PageChange(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const Kind& kind = kKinds[state.range(0)];
    const bool paint = state.range(1) != 0;
    QScrollBar& bar = *testsupport::control<QScrollBar>(*f.frame, "HScroll1");
    // Learnt once for each kind, after a first step that may pay for cold caches.
    static std::map<int, int> perStep;
    if (!perStep.count(int(state.range(0)))) {
        picturesPerStep(bar, kind.firstOffset);
        const int pictures = picturesPerStep(bar, kind.firstOffset + kDisplayPositions);
        if (pictures < 0 || picturesPerStep(bar, kind.firstOffset) != pictures) {
            state.SkipWithError("the pictures of a page do not settle");
            return;
        }
        perStep[int(state.range(0))] = pictures;
    }
    const int pictures = perStep[int(state.range(0))];
    // Onto the second page, all its pictures shown (a step onto the page
    // already there would show none).
    const int shownBefore = shownPictures;
    const bool there = bar.value() == kind.firstOffset + kDisplayPositions;
    bar.setValue(kind.firstOffset + kDisplayPositions);
    if (!there && !waitForPictures(shownBefore, pictures)) {
        state.SkipWithError("a page's pictures did not come within 2 s");
        return;
    }
    int page = 1;
    for (auto _ : state) {
        page ^= 1;
        const int before = shownPictures;
        bar.setValue(kind.firstOffset + page * kDisplayPositions);
        if (!waitForPictures(before, pictures)) {
            state.SkipWithError("a page's pictures did not come within 2 s");
            return;
        }
        if (paint)
            f.frame->repaint();
    }
    state.SetLabel(std::string(kind.name) + ", " + std::to_string(pictures) + " pictures");
}

// The floor: a Qt pager whose change sets the ten pictures of the five
// positions from pictures it knows already.
struct Pager {
    std::unique_ptr<QWidget> frame;
    QScrollBar* bar = nullptr;
    std::vector<QLabel*> labels;
    std::vector<QPixmap> pictures;
};

// Made at its first benchmark, gone before the application.
std::unique_ptr<Pager> madePager;

Pager& pager()
{
    if (madePager)
        return *madePager;
    madePager = std::make_unique<Pager>();
    Pager& p = *madePager;
    p.frame = std::make_unique<QWidget>();
    p.frame->resize(208, 62);
    p.bar = new QScrollBar(Qt::Horizontal, p.frame.get());
    p.bar->setGeometry(18, 44, 190, 16);
    p.bar->setRange(0, 5);
    for (int k = 0; k < 2 * kDisplayPositions; ++k) {
        auto* label = new QLabel(p.frame.get());
        label->setGeometry(18 + (k / 2) * 38, 9, 36, 36);
        p.labels.push_back(label);
    }
    for (int page = 0; page < 2; ++page) {
        for (int k = 0; k < kDisplayPositions; ++k) {
            QImage image = iconPicture(32);
            image.setPixel(page, k, qRgb(page * 100, k * 40, 7));
            p.pictures.push_back(QPixmap::fromImage(image));
        }
    }
    QObject::connect(p.bar, &QScrollBar::valueChanged, p.frame.get(), [&p](int value) {
        const int page = value / kDisplayPositions;
        for (int k = 0; k < 2 * kDisplayPositions; ++k)
            p.labels[size_t(k)]->setPixmap(p.pictures[size_t(page * kDisplayPositions + k / 2)]);
    });
    p.frame->show();
    QApplication::processEvents();
    return p;
}

void BM_PagerFloor(benchmark::State& state)
{
    Pager& p = pager();
    const bool paint = state.range(0) != 0;
    int page = 0;
    for (auto _ : state) {
        page ^= 1;
        p.bar->setValue(page * kDisplayPositions);
        QApplication::processEvents();
        if (paint)
            p.frame->repaint();
    }
    state.SetLabel("floor, 10 pictures");
}

void kinds(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"kind", "paint"});
    const bool debian = !debianEntries().empty();
    for (int paint : {0, 1})
        for (int k = 0; k < int(std::size(kKinds)); ++k)
            if (k != kDebianKind || debian)
                b->Args({k, paint});
    b->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_PageChange)->Apply(kinds);
BENCHMARK(BM_PagerFloor)
    ->ArgName("paint")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Shows the usual table and keeps the medians, to print the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal: the figures are often kept in a file.
    RatioReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            m_failed = m_failed || run.error_occurred;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                const bool floor = run.run_name.function_name == "BM_PagerFloor";
                (floor ? m_floorCpu : m_cpuMedians)[run.run_name.args] = run.GetAdjustedCPUTime();
                if (!floor)
                    m_medians[run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // A run that could not measure gives no figure: the program then fails.
    bool failed() const { return m_failed; }

    void printRatios() const
    {
        std::printf("\nmedian real time of a page change (five positions):\n");
        for (int paint : {0, 1}) {
            const auto at = [&](int kind) {
                const auto found = m_medians.find("kind:" + std::to_string(kind) + "/paint:" + std::to_string(paint));
                return found == m_medians.end() ? -1.0 : found->second;
            };
            const double big = at(0), small = at(1), stock = at(2), entries = at(3), native = at(4);
            if (big < 0 || small <= 0 || stock <= 0)
                continue;
            std::printf("  %-15s big %.0f us = %.3f of a 16 ms frame; big / small %.2f, big / stock %.2f\n",
                        paint ? "with repaint" : "without repaint", big, big / 16000.0, big / small, big / stock);
            if (entries > 0 && native > 0)
                std::printf("  %-15s entries %.0f us = %.3f of a frame, native %.0f us = %.3f of a frame; "
                            "entries / small %.2f, native / small %.2f\n",
                            "", entries, entries / 16000.0, native, native / 16000.0, entries / small, native / small);
        }
        std::printf("median CPU time of the process (all threads) per page change, and against the Qt pager's:\n");
        for (int paint : {0, 1}) {
            const auto floor = m_floorCpu.find("paint:" + std::to_string(paint));
            const double floorUs = floor == m_floorCpu.end() ? -1.0 : floor->second;
            std::printf("  %-15s floor %.0f us;", paint ? "with repaint" : "without repaint", floorUs);
            for (int kind = 0; kind < int(std::size(kKinds)); ++kind) {
                const auto found = m_cpuMedians.find("kind:" + std::to_string(kind)
                                                     + "/paint:" + std::to_string(paint));
                if (found == m_cpuMedians.end())
                    continue;
                std::printf(" %s %.0f us", kKinds[kind].name, found->second);
                if (floorUs > 0)
                    std::printf(" = %.2f x", found->second / floorUs);
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_cpuMedians;
    std::map<std::string, double> m_floorCpu;
    bool m_failed = false;
};

// The steps a system-call trace counts: see the opening comment.
int traceSteps(const QByteArray& kindName)
{
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                   [&](const Kind& k) { return kindName == k.name; });
    Fixture& f = fixture();
    if (kind == std::end(kKinds) || !f.error.empty()) {
        std::fprintf(stderr, "cannot trace %s: %s\n", kindName.constData(),
                     kind == std::end(kKinds) ? "no such kind" : f.error.c_str());
        return 1;
    }
    const int steps = qEnvironmentVariableIsSet("KESTAVOR_BENCH_STRACE_STEPS")
        ? qEnvironmentVariableIntValue("KESTAVOR_BENCH_STRACE_STEPS")
        : 10;
    const int pauseMs = qEnvironmentVariableIntValue("KESTAVOR_BENCH_STRACE_PAUSE_MS");
    QScrollBar& bar = *testsupport::control<QScrollBar>(*f.frame, "HScroll1");
    picturesPerStep(bar, kind->firstOffset);
    const int pictures = picturesPerStep(bar, kind->firstOffset + kDisplayPositions);
    (void)::access("/kestavor-bench-strace-begin", F_OK);
    int page = 1;
    for (int i = 0; i < steps; ++i) {
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        page ^= 1;
        const int before = shownPictures;
        bar.setValue(kind->firstOffset + page * kDisplayPositions);
        if (!waitForPictures(before, pictures)) {
            std::fprintf(stderr, "a page's pictures did not come within 2 s\n");
            return 1;
        }
    }
    (void)::access("/kestavor-bench-strace-end", F_OK);
    std::printf("%d steps of %s, %d pictures each\n", steps, kind->name, pictures);
    made.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen, so that it runs without a display and measures our drawing,
    // not an X server's.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The bar logs each picture it shows; counted, not printed.
    QLoggingCategory::setFilterRules(QStringLiteral("kestavor.*.debug=true"));
    passOn = qInstallMessageHandler(countShown);
    if (::access(kPapirus, R_OK) == 0)
        QIcon::setThemeName(QStringLiteral("Papirus"));
    if (const QByteArray kind = qgetenv("KESTAVOR_BENCH_STRACE_KIND"); !kind.isEmpty())
        return traceSteps(kind);
    // Repetitions of the kinds take turns, so that all see the same machine;
    // a later flag on the command line still wins.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    made.reset();
    madePager.reset();
    return reporter.failed() ? 1 : 0;
}
