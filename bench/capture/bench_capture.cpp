// Capture and line-rule benchmark. Prints a table of medians and ratios to a
// floor measured in the same run:
//   capture: the test child writes N bytes to each stream; Run() against the
//            same child started the same way and drained in 64 KiB reads
//            (and, on Linux, against Python's subprocess.run(capture_output=True));
//   lines:   SplitLines over 64 MiB of netstat-like text against a plain scan
//            that only counts the break bytes.
//
// Usage: bench_capture <path of the test child> [repetitions]
#include "capture/capture.h"
#include "capture/lines.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

using Clock = std::chrono::steady_clock;

template <class F> double MedianSeconds(int repetitions, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

constexpr std::size_t kFloorChunk = 64 * 1024;

#ifdef _WIN32
// The floor: the same child, the same start-up record and flags, both pipes
// drained in 64 KiB reads (standard error on a second thread).
std::size_t FloorRun(const std::string& program, const std::string& command_line) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    ::CreatePipe(&out_read, &out_write, &security, 0);
    ::CreatePipe(&err_read, &err_write, &security, 0);
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    std::vector<char> writable(command_line.begin(), command_line.end());
    writable.push_back('\0');
    if (!::CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0x04000030,
                          nullptr, nullptr, &startup, &process))
        std::abort();
    ::CloseHandle(out_write);
    ::CloseHandle(err_write);
    auto drain = [](HANDLE h, std::string& sink) {
        std::vector<char> buffer(kFloorChunk);
        DWORD got = 0;
        while (::ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            sink.append(buffer.data(), got);
    };
    std::string out, err;
    std::thread reader(drain, err_read, std::ref(err));
    drain(out_read, out);
    reader.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    return out.size() + err.size();
}
#else
std::size_t FloorRun(const std::string& program, const std::string& size) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        std::abort();
    const int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, null_input, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string a0 = program, a1 = "--out-pattern", a2 = size, a3 = "--err-pattern", a4 = size;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    ::close(null_input);
    std::string sinks[2];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::vector<char> buffer(kFloorChunk);
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i].append(buffer.data(), static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return sinks[0].size() + sinks[1].size();
}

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

    for (const std::size_t mib : {std::size_t{1}, std::size_t{64}}) {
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
#ifdef _WIN32
        const double floor = MedianSeconds(reps, [&] { FloorRun(child, command); });
#else
        const double floor = MedianSeconds(reps, [&] { FloorRun(child, sizes); });
        const double python = PythonPeerSeconds(child, size, reps);
#endif
        std::printf("| capture %zu MiB on each stream | %.1f ms | %.1f ms | %.2f |", mib,
                    ours * 1e3, floor * 1e3, ours / floor);
#ifndef _WIN32
        std::printf(" %.1f ms | %.2f |", python * 1e3, python > 0 ? ours / python : 0.0);
#endif
        std::printf("\n");
    }

    const std::string text = NetstatLikeText(std::size_t{64} << 20);
    std::size_t line_count = 0;
    const double split = MedianSeconds(repetitions, [&] {
        std::vector<std::string> lines;
        capture::SplitLines(text, lines);
        line_count = lines.size();
    });
    std::size_t breaks = 0;
    const double scan = MedianSeconds(repetitions, [&] {
        std::size_t n = 0;
        for (const char c : text)
            n += (c == '\r') | (c == '\n');
        breaks = n;
    });
    // What any list of separately held lines costs at least: one string per line.
    const std::size_t line_size = text.size() / line_count;
    const double copy = MedianSeconds(repetitions, [&] {
        std::vector<std::string> lines;
        lines.reserve(line_count);
        for (std::size_t i = 0; i < line_count; ++i)
            lines.emplace_back(text.data() + i * line_size, line_size - 2);
    });
    const char* tail =
#ifndef _WIN32
        " | |";
#else
        "";
#endif
    std::printf("| line rule, 64 MiB (%zu lines) | %.1f ms (%.0f MiB/s) | plain break scan %.1f ms "
                "(%.0f MiB/s, %zu breaks) | %.2f |%s\n",
                line_count, split * 1e3, 64 / split, scan * 1e3, 64 / scan, breaks, split / scan,
                tail);
    std::printf("| line rule, 64 MiB | %.1f ms | one string per line, no scan %.1f ms | %.2f |%s\n",
                split * 1e3, copy * 1e3, split / copy, tail);
    return 0;
}
