#pragma once

// The one way the benchmark programs report: Google Benchmark's usual table, then each figure
// beside its baseline as the ratio of their medians, both measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The middle value (the upper one of the middle two for an even count); `values` not empty.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Prints the table and keeps the median real time of every benchmark that has one (those run
// with repetitions), by name.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }

  const std::map<std::string, double>& Medians() const { return medians_; }

  // "what: F unit against B unit, ratio F/B (goal)", when both benchmarks ran.
  void PrintRatio(const std::string& what, const std::string& figure, const std::string& baseline,
                  const char* unit, const char* goal) const {
    const auto f = medians_.find(figure), b = medians_.find(baseline);
    if (f == medians_.end() || b == medians_.end()) return;
    std::printf("%s: %.2f %s against %.2f %s, ratio %.3f (%s)\n", what.c_str(), f->second, unit,
                b->second, unit, f->second / b->second, goal);
  }

 private:
  std::map<std::string, double> medians_;
};
