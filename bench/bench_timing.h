// Medians of time-stamp-counter samples finer than the counter's step.
//
// On this kind of virtual machine the time-stamp counter advances in steps of
// about 10 ns (26 ticks at 2.6 GHz), so a sample of a 5 ns operation reads 0,
// 1 or 2 steps and a plain median can only be one of those values: two rows
// whose true costs differ by 30% show medians of 10 and 20 ns, or the same.
// The grouped median treats each sample as a count in the bin of its nearest
// step and interpolates inside the bin that holds the middle sample, which
// recovers the fraction of a step that the spread of samples carries.
#ifndef ORVO_BENCH_TIMING_H
#define ORVO_BENCH_TIMING_H

#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

namespace bench_timing {

// A timed section starts after every earlier instruction and ends after
// every instruction of the section.
inline uint64_t ticksBegin() {
    _mm_lfence();
    return __rdtsc();
}
inline uint64_t ticksEnd() {
    unsigned aux;
    const uint64_t ticks = __rdtscp(&aux);
    _mm_lfence();
    return ticks;
}

// The counter's rate against the steady clock, over 200 ms.
inline double ticksPerNano() {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t ticks = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double nanos = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(__rdtsc() - ticks) / nanos;
}

// The counter's usual step: the most frequent non-zero difference between
// two consecutive reads.
inline double counterStepTicks() {
    std::map<uint64_t, int> steps;
    uint64_t previous = __rdtsc();
    for (int seen = 0; seen < 20000;) {
        const uint64_t now = __rdtsc();
        if (now == previous) continue;
        ++steps[now - previous];
        previous = now;
        ++seen;
    }
    const auto most =
        std::max_element(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return static_cast<double>(most->first);
}

// The median of `ticks` (any order), interpolated inside the step-wide bin
// that holds the middle sample.
inline double groupedMedian(std::vector<uint64_t> ticks, double step) {
    if (ticks.empty()) return 0;
    if (step < 1) step = 1;
    std::vector<int64_t> bins(ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i)
        bins[i] = static_cast<int64_t>(std::floor(static_cast<double>(ticks[i]) / step + 0.5));
    std::sort(bins.begin(), bins.end());
    const double half = static_cast<double>(bins.size()) / 2;
    const int64_t middle = bins[bins.size() / 2];
    const auto below = std::lower_bound(bins.begin(), bins.end(), middle) - bins.begin();
    const auto inBin = std::upper_bound(bins.begin(), bins.end(), middle) - bins.begin() - below;
    const double fraction = (half - static_cast<double>(below)) / static_cast<double>(inBin);
    return (static_cast<double>(middle) - 0.5 + fraction) * step;
}

// The median cost, in ticks, of an empty timed section: removed from the
// medians and percentiles of timed calls, so that a ratio compares the calls.
inline double timerOverheadTicks(double step) {
    std::vector<uint64_t> samples(100000);
    for (uint64_t& sample : samples) {
        const uint64_t begin = ticksBegin();
        sample = ticksEnd() - begin;
    }
    return groupedMedian(samples, step);
}

struct Percentiles {
    double median = 0;  // nanoseconds
    double p99 = 0;
};

// Median (grouped) and 99th percentile of timed sections in nanoseconds, the
// timer's own cost removed.
inline Percentiles summarise(std::vector<uint64_t> ticks, double step, double perNano, double overhead) {
    if (ticks.empty()) return {};
    const double median = groupedMedian(ticks, step);
    std::sort(ticks.begin(), ticks.end());
    const double p99 =
        static_cast<double>(ticks[static_cast<std::size_t>(0.99 * static_cast<double>(ticks.size() - 1))]);
    return {std::max(0.0, median - overhead) / perNano, std::max(0.0, p99 - overhead) / perNano};
}

}  // namespace bench_timing

#endif  // ORVO_BENCH_TIMING_H
