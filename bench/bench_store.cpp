// The store operations with every slot and icon key present (65534 keys)
// against a nearly empty store, side by side in one run. Prints the median of
// each and the ratio full / nearly empty, which should stay near 1: the cost
// of a read or a durable save must not grow with the number of keys. Then the
// cost of the path check every call makes (one stat), as the ratio of each
// call with it to the same call without it, and the store's part of a start:
// open and read the first five slots, with no store yet and with one.

#include "platform/platform.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr int kFullKeys = 2 * 32767;
constexpr int kFewKeys = 2;

// Only the store is measured; nothing else of the platform is used.
class QuietPlatform final : public Platform {
public:
    int messages = 0;
    void messageBox(const QString& text) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    void beep() override { }
    void popupMenu(QMenu&) override { }
    void popupMenuAt(QMenu&, QWidget&) override { }
    std::optional<QString> pickOpenFile(const QString&, const QString&) override { return std::nullopt; }
    void look(Look) override { }
    void firstFrameShown() override { }
    QString beginStartup(const QString&, const FileFacts&) override { return {}; }
    void endStartup(const QString&) override { }
    void trayAdd(const QString&, const QIcon&, std::function<QMenu*()>) override { }
    void trayModify(const QString&, const QIcon&) override { }
    void trayRemove() override { }
    bool trayAvailable() override { return false; }
    void setTrayCallback(TrayCallback) override { }
    void setTrayShownCallback(std::function<void(bool)>) override { }
    void restoreWindow(QWidget&) override { }
    void activateWindow(QWidget&) override { }
    void setTopmost(QWidget&, bool) override { }
    void setSkipTaskbar(QWidget&, bool) override { }
    void showModal(QWidget&) override { }
    void endProgram() override { }
    bool framePlaced(const QWidget&) override { return true; }
    QList<QRect> screens() override { return {QRect(0, 0, 1024, 768)}; }
    double twipsPerPixelX() override { return 15; }
    QSize screenSizeTwips() override { return {15360, 11520}; }
    QString timeOfDay() override { return QStringLiteral("00:00:00"); }
};

// One store file per size, made once per run and kept at that size.
struct Fixture {
    QTemporaryDir dir;
    QuietPlatform platform;
    std::unique_ptr<SettingsStore> store;
    QStringList keys; // keys present, in a random order
    // Kept across the calls of one benchmark: the library runs each several
    // times, and a rerun that saved the same texts again would save nothing.
    qint64 changes = 0;
};

Fixture& fixture(int keysPresent)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[keysPresent];
    if (f)
        return *f;
    f = std::make_unique<Fixture>();
    const QString path = f->dir.filePath(QStringLiteral("kestavor40/settings.sqlite3"));
    {
        // The store makes its file at the first save.
        SettingsStore create(f->platform, path);
        create.StoreSetting(kAppName, kSection, QStringLiteral("made"), QStringLiteral("1"));
        create.RemoveSetting(kAppName, kSection, QStringLiteral("made"));
    }

    if (keysPresent == kFullKeys) {
        for (int n = 1; n <= 32767; ++n)
            f->keys << SlotKey(n) << IconKey(n);
    } else {
        f->keys << kKeyX << kKeyY;
    }
    // Filled in one transaction: 65534 durable saves would take minutes.
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO settings VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    const QByteArray app = kAppName.toUtf8();
    const QByteArray section = kSection.toUtf8();
    for (const QString& key : std::as_const(f->keys)) {
        const QByteArray k = key.toUtf8();
        const QByteArray v = "C:\\TOOLS\\PROGRAM" + k + ".EXE";
        sqlite3_bind_text(insert, 1, app.constData(), int(app.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, section.constData(), int(section.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    std::mt19937 rng(7);
    std::shuffle(f->keys.begin(), f->keys.end(), rng);
    f->store = std::make_unique<SettingsStore>(f->platform, path);
    return *f;
}

void checkQuiet(benchmark::State& state, const Fixture& f)
{
    if (!f.store->isOpen() || f.platform.messages > 0)
        state.SkipWithError("the store reported a failure");
}

void BM_FetchPresent(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    qsizetype i = 0;
    for (auto _ : state) {
        QString value = f.store->FetchSetting(kAppNameUpper, kSection, f.keys[i]);
        benchmark::DoNotOptimize(value);
        i = (i + 1) % f.keys.size();
    }
    checkQuiet(state, f);
}

void BM_FetchMissing(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    const QString missing = QStringLiteral("Icon40000");
    for (auto _ : state) {
        QString value = f.store->FetchSetting(kAppNameUpper, kSection, missing);
        benchmark::DoNotOptimize(value);
    }
    checkQuiet(state, f);
}

// Replaces the value of a key that is present: the durable save of a change.
void BM_Store(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        // A new text each time: SQLite writes nothing for a value that stays the same.
        const qint64 change = ++f.changes;
        const QString value = QStringLiteral("C:\\TOOLS\\%1.EXE").arg(change);
        benchmark::DoNotOptimize(f.store->StoreSetting(kAppName, kSection, f.keys[change % f.keys.size()], value));
    }
    checkQuiet(state, f);
}

// Removes a present key; it is put back outside the timing, so the count stays.
void BM_Remove(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        const qint64 change = ++f.changes;
        const QString& key = f.keys[change % f.keys.size()];
        benchmark::DoNotOptimize(f.store->RemoveSetting(kAppName, kSection, key));
        state.PauseTiming();
        f.store->StoreSetting(kAppName, kSection, key, QStringLiteral("C:\\TOOLS\\%1.EXE").arg(change));
        state.ResumeTiming();
    }
    checkQuiet(state, f);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("keys")->Arg(kFewKeys)->Arg(kFullKeys);
    b->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

// What the store does before each call to notice a replaced file: one stat of
// the path. Compared with a fetch below.
void BM_PathCheck(benchmark::State& state)
{
    Fixture& f = fixture(kFewKeys);
    const QByteArray path = QFile::encodeName(f.store->path());
    for (auto _ : state) {
        struct stat st { };
        benchmark::DoNotOptimize(::stat(path.constData(), &st));
    }
}

// The store's part of a start: open it and read the first page's five slots.
// Argument 0: no store yet (a first start; nothing may be made), 1: a store
// that is there and set up.
void BM_OpenAndFirstPage(benchmark::State& state)
{
    Fixture& f = fixture(kFewKeys);
    QTemporaryDir missingDir;
    const QString path = state.range(0) == 0 ? missingDir.filePath(QStringLiteral("kestavor40/settings.sqlite3"))
                                             : f.store->path();
    for (auto _ : state) {
        {
            SettingsStore store(f.platform, path);
            for (int n = 1; n <= 5; ++n) {
                QString value = store.FetchSetting(kAppNameUpper, kSection, SlotKey(n));
                benchmark::DoNotOptimize(value);
            }
        }
        if (state.range(0) == 0) {
            // Whatever a start made is taken away again, so that every round is a first start.
            state.PauseTiming();
            QDir(missingDir.filePath(QStringLiteral("kestavor40"))).removeRecursively();
            state.ResumeTiming();
        }
    }
    if (f.platform.messages > 0)
        state.SkipWithError("the store reported a failure");
}

BENCHMARK(BM_PathCheck)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenAndFirstPage)
    ->ArgName("existing")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FetchPresent)->Apply(sizes);
BENCHMARK(BM_FetchMissing)->Apply(sizes);
BENCHMARK(BM_Store)->Apply(sizes);
BENCHMARK(BM_Remove)->Apply(sizes);

// Shows the usual table and keeps the medians, to print each full / few ratio.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            m_failed = m_failed || run.error_occurred;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                m_medians[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // A run that could not measure gives no figure: the program then fails.
    bool failed() const { return m_failed; }

    void printRatios() const
    {
        const std::string few = "keys:" + std::to_string(kFewKeys);
        const std::string full = "keys:" + std::to_string(kFullKeys);
        std::printf("\nmedian real time, %d keys present / %d keys present:\n", kFullKeys, kFewKeys);
        for (const auto& [name, bySize] : m_medians) {
            const auto a = bySize.find(full);
            const auto b = bySize.find(few);
            if (a != bySize.end() && b != bySize.end() && b->second > 0)
                std::printf("  %-18s %.2f\n", name.c_str(), a->second / b->second);
        }
        // Each call checks the path first; without the check it would cost that much less.
        const auto check = m_medians.find("BM_PathCheck");
        if (check == m_medians.end() || check->second.empty())
            return;
        const double checkTime = check->second.begin()->second;
        std::printf("\nthe path check (one stat): %.3g us; a call with it / without it (%d keys present):\n",
                    checkTime / 1000.0, kFewKeys);
        for (const char* name : {"BM_FetchPresent", "BM_FetchMissing", "BM_Store", "BM_Remove"}) {
            const auto byName = m_medians.find(name);
            if (byName == m_medians.end())
                continue;
            const auto withCheck = byName->second.find(few);
            if (withCheck != byName->second.end() && withCheck->second > checkTime)
                std::printf("  %-18s %.3f\n", name, withCheck->second / (withCheck->second - checkTime));
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_medians;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Repetitions of the two sizes take turns, so that both see the same
    // machine; a later flag on the command line still wins.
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
    return reporter.failed() ? 1 : 0;
}
