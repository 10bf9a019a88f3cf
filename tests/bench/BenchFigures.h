// What the benchmarks share: one clock, the statistics of a set of samples, and the one line
// form in which every benchmark hands a figure to tools/bench.sh, which puts them into one
// table. Benchmarks print figures; nothing here asserts anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Microseconds on the performance counter (a monotonic clock without a system call on Wine),
// now or at a counter value taken elsewhere in this process.
double nowMicroseconds();
double microsecondsAt(long long counter);

struct Summary {
    size_t count = 0;
    double median = 0;
    double p99 = 0;
    double min = 0;
    double max = 0;
};
// Nearest-rank percentiles; an empty set gives all zeros.
Summary summarize(std::vector<double> samples);

// A figure of the suite beside its floor, both measured in this run, in the same unit. The
// table shows suite / floor for a cost and floor / suite for a rate (a unit ending in "/s"),
// so that a ratio above 1 is always the suite doing worse, and checks it against `target`.
void printRatio(const std::string& name, double suite, double floor, const std::string& unit,
                double target);
// A figure with a target of its own (a count that must stay at or below `target`); `context`
// is shown in the floor column.
void printAbsolute(const std::string& name, double value, const std::string& context,
                   const std::string& unit, double target);

// Latency figures of one road: the median and the 99th percentile, each against the floor's.
void printLatency(const std::string& road, const Summary& suite, const Summary& floor,
                  double medianTarget, double p99Target);

} // namespace bench
