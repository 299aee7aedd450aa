#pragma once
// Timing helpers shared by the benchmarks.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// Wall seconds of one run of Work.
inline double Seconds(const std::function<void()>& Work)
{
    const auto start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wall milliseconds of one run of Work.
inline double Milliseconds(const std::function<void()>& Work) { return Seconds(Work) * 1e3; }

// The middle one of a run's timings (the upper middle one of an even count).
inline double Median(std::vector<double> Times)
{
    std::sort(Times.begin(), Times.end());
    return Times[Times.size() / 2];
}

} // namespace bench
