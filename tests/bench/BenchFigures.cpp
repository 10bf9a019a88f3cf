/*
 * Converts performance-counter ticks into microseconds, reduces a set of samples to nearest-rank
 * statistics, and prints every figure as one tab-separated FIGURE line. printLatency builds on
 * printRatio, pairing the suite's median and p99 with the floor's.
 */
#include "BenchFigures.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

double microsecondsAt(long long counter) {
    // The frequency is queried only on the first call and then kept; ticks per second over 1e6, so
    // a 10,000,000 Hz counter gives 10 ticks a microsecond.
    static const double ticksPerMicrosecond = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1e6;
    }();
    return static_cast<double>(counter) / ticksPerMicrosecond;
}

double nowMicroseconds() {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return microsecondsAt(counter.QuadPart);
}

Summary summarize(std::vector<double> samples) {
    Summary summary;
    if (samples.empty()) {
        return summary;
    }
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double share) {
        // With 50 samples the median takes ceil(25)=25, giving samples[24], and p99 takes
        // ceil(49.5)=50, the maximum; the clamp keeps the rank within 1..n, so one sample gives
        // samples[0] for both.
        const size_t index = static_cast<size_t>(std::ceil(share * samples.size()));
        return samples[std::min(samples.size(), std::max<size_t>(index, 1)) - 1];
    };
    summary.count = samples.size();
    summary.median = rank(0.5);
    summary.p99 = rank(0.99);
    summary.min = samples.front();
    summary.max = samples.back();
    return summary;
}

// Tab-separated, after a marker that nothing else prints:
//   FIGURE <kind> <name> <suite> <floor or context> <unit> <target>
void printRatio(const std::string& name, double suite, double floor, const std::string& unit,
                double target) {
    std::printf("FIGURE\tratio\t%s\t%.6g\t%.6g\t%s\t%.2f\n", name.c_str(), suite, floor,
                unit.c_str(), target);
    // Each line is flushed at once, so a reader on a pipe gets it even when stdout is buffered.
    std::fflush(stdout);
}

void printAbsolute(const std::string& name, double value, const std::string& context,
                   const std::string& unit, double target) {
    std::printf("FIGURE\tabsolute\t%s\t%.6g\t%s\t%s\t%.6g\n", name.c_str(), value, context.c_str(),
                unit.c_str(), target);
    std::fflush(stdout);
}

void printLatency(const std::string& road, const Summary& suite, const Summary& floor,
                  double medianTarget, double p99Target) {
    const std::string count = " (n=" + std::to_string(suite.count) + ")";
    printRatio(road + ", median" + count, suite.median, floor.median, "us", medianTarget);
    printRatio(road + ", p99" + count, suite.p99, floor.p99, "us", p99Target);
}

} // namespace bench
