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

} // namespace marlix::bench
