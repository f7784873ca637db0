// What the benchmarks share: medians of repeated timings, and the floor every
// capture is measured against: the same child started the same way, with both
// pipes drained in 64 KiB reads.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace varnolt_bench {

template <class F> double MedianSeconds(int repetitions, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct FloorOutput {
    std::string out;
    std::string err;
};

// The floor's read size: what any program that drains a pipe would ask for.
constexpr std::size_t kFloorChunk = 64 * 1024;

// Runs `command_line` (its program given by full path in `program`) hidden,
// with no standard input, both streams on pipes, each drained to its end in
// reads of `chunk` bytes: on Windows with the same start-up record and flags as
// the capture, standard error on a second thread; on POSIX with posix_spawn in
// a new session and one poll loop. A `chunk` of the program's own read size
// tells what its reads cost apart from how it arranges them.
FloorOutput FloorCapture(const std::string& program, const std::string& command_line,
                         std::size_t chunk = kFloorChunk);

} // namespace varnolt_bench
