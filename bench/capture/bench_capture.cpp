// Capture and line-rule benchmark. Prints a table of medians and ratios to a
// floor measured in the same run:
//   capture: the test child writes N bytes to each stream; Run() against the
//            same child started the same way and drained in 64 KiB reads
//            (and, on Linux, against Python's subprocess.run(capture_output=True));
//   lines:   SplitLines over 64 MiB of netstat-like text against a plain scan
//            that only counts the break bytes.
//
// Usage: bench_capture <path of the test child> [repetitions]
// With VARNOLT_BENCH_QUICK set, 8 MiB stands for 64: the test command's quick
// look at where speed stands, not a figure to quote.
#include "capture/capture.h"
#include "text/lines.h"
#include "support/bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using varnolt_bench::FloorCapture;
using varnolt_bench::MedianSeconds;

#ifndef _WIN32
// The clock runs inside the Python script, so starting the interpreter and importing modules stay
// out of the figure. The result is the element at index n/2 of the sorted times. It is 0 if the
// pipe cannot be opened or no number arrives, as when python3 is missing or the script's length
// check fails.
double PythonPeerSeconds(const std::string& program, std::size_t size, int repetitions) {
    const std::string script =
        "import subprocess,sys,time\n"
        "cmd=[sys.argv[1],'--out-pattern',sys.argv[2],'--err-pattern',sys.argv[2]]\n"
        "t=[]\n"
        "for _ in range(int(sys.argv[3])):\n"
        "  s=time.perf_counter(); r=subprocess.run(cmd,capture_output=True); "
        "t.append(time.perf_counter()-s)\n"
        "  assert len(r.stdout)==int(sys.argv[2])\n"
        "t.sort(); print(t[len(t)//2])\n";
    // The script travels inside double quotes through the shell that popen starts. The shell still
    // acts on quotes, backslashes and dollar signs there, so each of them gets a backslash in
    // front; the line breaks pass unchanged, and Python needs them.
    const std::string command = "python3 -c \"" +
                                [&] {
                                    std::string escaped;
                                    for (const char c : script) {
                                        if (c == '"' || c == '\\' || c == '$')
                                            escaped += '\\';
                                        escaped += c;
                                    }
                                    return escaped;
                                }() +
                                "\" '" + program + "' " + std::to_string(size) + " " +
                                std::to_string(repetitions);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return 0;
    double seconds = 0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = 0;
    ::pclose(pipe);
    return seconds;
}
#endif

std::string NetstatLikeText(std::size_t size) {
    const std::string sample =
        "  TCP    192.168.178.23:49754   140.82.121.4:443       HERGESTELLT\r\n"
        "  UDP    0.0.0.0:5353           *:*                    \r\n"
        "  TCP    0.0.0.0:135            0.0.0.0:0              ABH\x99REN\r\n";
    // The loop may run past the size by less than one sample, which the reserve covers, so the
    // text never reallocates. The final resize cuts it to exactly the size asked for, perhaps in
    // the middle of a line.
    std::string text;
    text.reserve(size + sample.size());
    while (text.size() < size)
        text += sample;
    text.resize(size);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <test child> [repetitions]\n", argv[0]);
        return 2;
    }
    const std::string child = argv[1];
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t large_mib = std::getenv("VARNOLT_BENCH_QUICK") != nullptr ? 8 : 64;

    std::printf("| case | median | floor (64 KiB reads) | ratio |");
#ifndef _WIN32
    std::printf(" Python subprocess.run | ours / Python |");
#endif
    std::printf("\n|---|---|---|---|%s\n",
#ifndef _WIN32
                "---|---|"
#else
                ""
#endif
    );

    for (const std::size_t mib : {std::size_t{1}, large_mib}) {
        const std::size_t size = mib << 20;
        const std::string sizes = std::to_string(size);
        const std::string command =
            "\"" + child + "\" --out-pattern " + sizes + " --err-pattern " + sizes;
        const int reps = mib > 1 ? std::max(3, repetitions / 2) : repetitions * 4;
        std::size_t captured = 0;
        const double ours = MedianSeconds(reps, [&] {
            const capture::Result result = capture::Run(command);
            captured = result.out.size() + result.err.size();
        });
        if (captured != 2 * size) {
            std::fprintf(stderr, "captured %zu bytes, expected %zu\n", captured, 2 * size);
            return 1;
        }
        const double floor = MedianSeconds(reps, [&] { FloorCapture(child, command); });
#ifndef _WIN32
        const double python = PythonPeerSeconds(child, size, reps);
#endif
        std::printf("| capture %zu MiB on each stream | %.1f ms | %.1f ms | %.2f |", mib,
                    ours * 1e3, floor * 1e3, ours / floor);
#ifndef _WIN32
        std::printf(" %.1f ms | %.2f |", python * 1e3, python > 0 ? ours / python : 0.0);
#endif
        std::printf("\n");
    }

    const std::string text = NetstatLikeText(large_mib << 20);
    // Timed in turns, each one first every other time: which of them runs on
    // the freshly grown heap otherwise decides more than the code does.
    std::size_t line_count = 0;
    {
        std::vector<std::string> lines;
        text::SplitLines(text, lines);
        line_count = lines.size();
    }
    // What any list of separately held lines costs at least: one string per line.
    const std::size_t line_size = text.size() / line_count;
    std::vector<double> split_times, copy_times, scan_times;
    std::size_t breaks = 0;
    const auto time_split = [&] {
        split_times.push_back(MedianSeconds(1, [&] {
            std::vector<std::string> lines;
            text::SplitLines(text, lines);
        }));
    };
    const auto time_copy = [&] {
        copy_times.push_back(MedianSeconds(1, [&] {
            std::vector<std::string> lines;
            lines.reserve(line_count);
            for (std::size_t i = 0; i < line_count; ++i)
                lines.emplace_back(text.data() + i * line_size, line_size - 2);
        }));
    };
    for (int i = 0; i < repetitions * 2 + 1; ++i) {
        if (i % 2 == 0) {
            time_split();
            time_copy();
        } else {
            time_copy();
            time_split();
        }
        scan_times.push_back(MedianSeconds(1, [&] {
            std::size_t n = 0;
            for (const char c : text)
                n += (c == '\r') | (c == '\n');
            breaks = n;
        }));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double split = median(split_times);
    const double copy = median(copy_times);
    const double scan = median(scan_times);
    const char* tail =
#ifndef _WIN32
        " | |";
#else
        "";
#endif
    const double mib = static_cast<double>(large_mib);
    std::printf("| line rule, %zu MiB (%zu lines) | %.1f ms (%.0f MiB/s) | plain break scan %.1f "
                "ms (%.0f MiB/s, %zu breaks) | %.2f |%s\n",
                large_mib, line_count, split * 1e3, mib / split, scan * 1e3, mib / scan, breaks,
                split / scan, tail);
    std::printf("| line rule, %zu MiB | %.1f ms | one string per line, no scan %.1f ms | %.2f |%s\n",
                large_mib, split * 1e3, copy * 1e3, split / copy, tail);
    return 0;
}
