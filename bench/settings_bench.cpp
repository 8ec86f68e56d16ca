// Reading the settings at login (every key, three lists) from a well-filled settings file, beside the
// floor of any reader: opening the file, reading its bytes and finding its lines. And one settings
// write, which replaces the file on the disk, beside a bare atomic replace of the same bytes.
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "BenchMain.h"
#include "platform/IniFile.h"
#include "settings/SettingsStore.h"

using namespace marlix;

namespace {

// Sizes of the three lists written into the settings file; main prints them again beside the
// file's size.
constexpr int kFriends = 300;
constexpr int kIgnored = 200;
constexpr int kFavs = 50;

struct Folder
{
    Folder() : store({dir.path(), dir.path()})
    {
        // getinifile runs before any save, and every save below goes to the temporary folder given
        // as both settings folders.
        store.getinifile();
        QByteArrayList friends, ignored, favs;
        for (int i = 0; i < kFriends; ++i)
            friends << "0friend" + QByteArray::number(i);
        for (int i = 0; i < kIgnored; ++i)
            ignored << "ignored" + QByteArray::number(i);
        for (int i = 0; i < kFavs; ++i)
            favs << "Game Room " + QByteArray::number(i);
        OptionsState options;
        options.textFont = "DejaVu Sans";
        CloseState close;
        close.expanded = {"2", "1", "1", "2", "1", "1", "1"};
        // The && chain stops at the first failed save, leaving the later keys unwritten; only a
        // message follows, and the benchmarks still run on whatever was written.
        const bool ok = store.saveFriends(friends) && store.saveIgnored(ignored) && store.saveFavs(favs) &&
                        store.saveOptions(options) && store.FormClose(close) &&
                        store.saveLogin({"player", "secret", true}) && store.saveNews("12345");
        if (!ok)
            std::fprintf(stderr, "could not write the settings file\n");
    }

    QTemporaryDir dir;
    SettingsStore store;
};

// Built once, on the first call, and shared by all four benchmarks, so WriteOneKey's saves change
// the file that main measures afterwards.
Folder& folder()
{
    static Folder f;
    return f;
}

QByteArray fileBytes()
{
    QFile file(folder().store.path());
    // A file that cannot be opened gives an empty array, and BareRead then counts zero lines.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BareRead(benchmark::State& state)
{
    for (auto _ : state) {
        const QByteArray bytes = fileBytes();
        std::size_t lines = 0;
        const char* end = bytes.constData() + bytes.size();
        // Each hit restarts one byte past the LF it found, so only LFs are counted: "a\nb" gives
        // 1.
        for (const char* at = bytes.constData(); (at = static_cast<const char*>(std::memchr(at, '\n', end - at))); ++at)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}

void Loadinifile(benchmark::State& state)
{
    for (auto _ : state) {
        const LoadedSettings loaded = folder().store.loadinifile();
        benchmark::DoNotOptimize(loaded.friends.size() + loaded.ignored.size() + loaded.favs.size());
    }
}

void BareAtomicReplace(benchmark::State& state)
{
    // The bytes are read once, outside the loop, so only the replace itself is timed.
    const QByteArray bytes = fileBytes();
    // bare.ini sits beside the settings file, which stays untouched for Loadinifile.
    const QString path = folder().dir.filePath(QStringLiteral("bare.ini"));
    for (auto _ : state) {
        QSaveFile file(path);
        // commit() is reached only after a full write; a short write skips it.
        const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        benchmark::DoNotOptimize(ok);
    }
}

void WriteOneKey(benchmark::State& state)
{
    int news = 0;
    // The value changes each pass (1, 2, 3 and on), so every save stores a new one.
    for (auto _ : state) {
        const bool ok = folder().store.saveNews(QByteArray::number(++news)).ok;
        benchmark::DoNotOptimize(ok);
    }
}

BENCHMARK(BareRead)->Apply(marlix::bench::medianOfNine);
BENCHMARK(Loadinifile)->Apply(marlix::bench::medianOfNine);
BENCHMARK(BareAtomicReplace)->Apply(marlix::bench::medianOfNine);
BENCHMARK(WriteOneKey)->Apply(marlix::bench::medianOfNine);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::map<std::string, double> medians = marlix::bench::runBenchmarks(argc, argv);
    const double bareRead = medians["BareRead"];
    const double load = medians["Loadinifile"];
    const double bareWrite = medians["BareAtomicReplace"];
    const double write = medians["WriteOneKey"];
    // operator[] gives 0 for a benchmark that did not run, so the summary is printed only when all
    // four did.
    if (bareRead > 0 && load > 0 && bareWrite > 0 && write > 0) {
        std::printf("\nsettings file: %lld bytes, %d friends, %d ignored, %d favourites and every other key\n",
                    static_cast<long long>(fileBytes().size()), kFriends, kIgnored, kFavs);
        // A ratio is receive time over floor: 200 us against 50 us prints 4.00.
        std::printf("median bare read       %9.1f us\nmedian loadinifile     %9.1f us   ratio %.2f\n", bareRead, load,
                    load / bareRead);
        std::printf("median bare replace    %9.1f us\nmedian one-key write   %9.1f us   ratio %.2f\n", bareWrite, write,
                    write / bareWrite);
    }
    return 0;
}
