// The drawn icon lists, made once at program start, beside the bare cost of allocating and clearing
// the same images; and the game icon lookup over every key beside a QHash holding the same table.
#include <cstdio>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>

#include "BenchMain.h"
#include "art/GameImages.h"
#include "art/IconLists.h"

using namespace marlix;

namespace {

void BlankImages(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<QImage> images;
        auto add = [&](int count, int size) {
            for (int i = 0; i < count; ++i) {
                images.emplace_back(size, size, QImage::Format_ARGB32_Premultiplied);
                images.back().fill(Qt::transparent);
            }
        };
        add(IconLists::kLevelIconCount, IconLists::kLevelIconSize);
        add(kGameImageCount + IconLists::SystemIconCount + IconLists::StatusIconCount, IconLists::kSmallIconSize);
        benchmark::DoNotOptimize(images.data());
    }
}

void DrawIconLists(benchmark::State& state)
{
    for (auto _ : state) {
        const IconLists icons;
        benchmark::DoNotOptimize(&icons.levelIcon(0));
    }
}

QByteArrayList allKeys()
{
    QByteArrayList keys;
    for (const GameImageRow& row : gameImageTable()) {
        keys << row.key << row.key + "x";
    }
    return keys;
}

void HashLookup(benchmark::State& state)
{
    QHash<QByteArray, int> hash;
    for (const GameImageRow& row : gameImageTable()) {
        hash.insert(row.key, row.image);
    }
    const QByteArrayList keys = allKeys();
    for (auto _ : state) {
        int sum = 0;
        for (const QByteArray& key : keys) {
            sum += hash.value(key, kUnknownGameImage);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void GetGameImage(benchmark::State& state)
{
    const QByteArrayList keys = allKeys();
    for (auto _ : state) {
        int sum = 0;
        for (const QByteArray& key : keys) {
            sum += getgameimage(key);
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BlankImages)->Apply(marlix::bench::medianOfNine);
BENCHMARK(DrawIconLists)->Apply(marlix::bench::medianOfNine);
BENCHMARK(HashLookup)->Apply(marlix::bench::medianOfNine);
BENCHMARK(GetGameImage)->Apply(marlix::bench::medianOfNine);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // The first construction also loads the fonts, as it does at program start.
    QElapsedTimer cold;
    cold.start();
    {
        const IconLists icons;
    }
    const double coldMs = double(cold.nsecsElapsed()) / 1e6;

    std::map<std::string, double> medians = marlix::bench::runBenchmarks(argc, argv);
    const double blank = medians["BlankImages"];
    const double drawn = medians["DrawIconLists"];
    const double hash = medians["HashLookup"];
    const double table = medians["GetGameImage"];
    std::printf("\nfirst construction with font loading %.1f ms (goal: under 50 ms)\n", coldMs);
    if (blank > 0 && drawn > 0) {
        std::printf("median blank images %10.1f us\nmedian icon lists   %10.1f us\n", blank, drawn);
    }
    if (hash > 0 && table > 0) {
        std::printf("median QHash lookup %10.1f us\nmedian getgameimage %10.1f us (%lld keys, ratio %.2f)\n", hash,
                    table, static_cast<long long>(allKeys().size()), table / hash);
    }
    return 0;
}
