// The first icon of a small EXE, of the same EXE padded to 200 MB, and of an ICO file,
// read the way the slot display reads it. The reader touches only headers and the
// chosen image, so the padded file should cost about what the small one does.
#include "tests/fixtures/iconreader_fixtures.h"

#include "platform/files/iconimage.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

using namespace iconfixture;

constexpr qint64 kPaddedSize = qint64(200) << 20;

void firstIcon(benchmark::State& state, QString path)
{
    for (auto _ : state) {
        QImage image = loadFirstIcon(path, 32);
        if (image.isNull()) {
            state.SkipWithError("the file gave no icon");
            break;
        }
        benchmark::DoNotOptimize(image);
    }
}

// Prints as usual and keeps each benchmark's time per iteration for the ratio.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_None)
    {
    }
    std::map<std::string, double> perIteration;
    bool failed = false; // a run that could not measure: the program then fails
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            failed = failed || run.error_occurred;
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Sizes and depths as a program of the 1990s and a later one would ship them.
QList<Picture> samplePictures()
{
    const QList<QRgb> colours = {0xFFC00000, 0xFF00A000, 0xFF0000C0, 0xFFE0E000, 0xFF606060};
    QList<Picture> pictures;
    for (const auto& [size, bpp] : {std::pair{16, 4}, {32, 4}, {32, 8}, {32, 32}, {48, 32}, {256, kPng}})
        pictures.append(Picture{pattern(size, colours), bpp});
    return pictures;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_iconreader: no temporary folder\n");
        return 1;
    }
    const QString icoPath = dir.filePath(QStringLiteral("app.ico"));
    const QString padded = dir.filePath(QStringLiteral("padded.exe"));
    if (!writeFile(icoPath, ico(samplePictures()))) {
        std::fprintf(stderr, "bench_iconreader: cannot write %s\n", qPrintable(icoPath));
        return 1;
    }
    // A real EXE from the GNU tools for Windows when they are installed, else one laid out here.
    QString small = link(dir.path(), QStringLiteral("small.exe"), "1 ICON \"app.ico\"\n", true);
    const char* made = "windres and ld";
    if (small.isEmpty()) {
        small = dir.filePath(QStringLiteral("small.exe"));
        quint16 next = 1;
        writeFile(small, pe(iconGroup({}, 1, samplePictures(), next), true).bytes);
        made = "laid out by hand (no windres and ld)";
    }
    // The same EXE with 200 MB of zeros after it, as a sparse file.
    QFile::copy(small, padded);
    QFile paddedFile(padded);
    if (!paddedFile.resize(kPaddedSize)) {
        std::fprintf(stderr, "bench_iconreader: cannot make %s\n", qPrintable(padded));
        return 1;
    }
    std::printf("small EXE %lld bytes, %s; padded EXE %lld bytes; ICO %lld bytes\n", QFileInfo(small).size(), made,
                QFileInfo(padded).size(), QFileInfo(icoPath).size());

    benchmark::RegisterBenchmark("first_icon/small_exe", firstIcon, small)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("first_icon/padded_exe_200MB", firstIcon, padded)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("first_icon/ico", firstIcon, icoPath)->Unit(benchmark::kMicrosecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto smallTime = reporter.perIteration.find("first_icon/small_exe");
    const auto largeTime = reporter.perIteration.find("first_icon/padded_exe_200MB");
    if (smallTime != reporter.perIteration.end() && largeTime != reporter.perIteration.end() && smallTime->second > 0)
        std::printf("ratio padded 200 MB / small EXE: %.2f\n", largeTime->second / smallTime->second);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
