#pragma once

#include <map>
#include <string>

#include <benchmark/benchmark.h>

namespace marlix::bench {

// Console output as usual, plus the median time of every benchmark kept by name, so a benchmark
// program can print its figure beside the baseline measured in the same run.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians;
};

// Registers a benchmark named by hand (the reporter keeps one median per name): five runs in
// milliseconds, reported as their aggregates.
template <class... Args> void add(const char* name, void (*function)(benchmark::State&, Args...), Args... args)
{
    benchmark::RegisterBenchmark(name, function, args...)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

// Nine runs in microseconds, reported as their aggregates: the median is the figure we quote.
inline void medianOfNine(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

// Runs the registered benchmarks with the usual console output and gives back the medians by name.
inline std::map<std::string, double> runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.medians;
}

} // namespace marlix::bench
