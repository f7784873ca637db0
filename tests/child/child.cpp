// The stand-in child for the capture and window tests. It carries out its
// options in order, so a test can arrange what goes to which stream and when:
//
//   --out HEX / --err HEX        write these bytes to standard output / error
//   --out-pattern N / --err-pattern N
//                                write N bytes of the shared test pattern
//   --out-lines N WIDTH          write N lines of WIDTH bytes, each with CR LF
//   --out-repeat N HEX           write these bytes N times to standard output
//   --close                      close standard output and standard error
//   --sleep MS                   wait
//   --await PATH MS              wait until the file PATH exists, at most MS,
//                                and end at once with exit code 4 if it never does
//   --exit N                     end with exit code N (default 0)
//   --fds                        (POSIX) write the open descriptor numbers
//   --session                    (POSIX) write whether we lead our own session
//                                and whether we have a controlling terminal
//   --probe-handle N             (Windows) write "open" or "closed": whether
//                                handle N is the parent's semaphore of count 7
//                                and end with 10 or 11 accordingly
//   --kill-self                  end abnormally: SIGKILL, or TerminateProcess
//   --spawn-grandchild MS HEX    start a copy that holds our standard output
//                                and error, waits MS and then writes HEX to
//                                standard output; write its process id to
//                                standard error, for the test to end it
//   --self                       write the path this program was started from
//   --console                    (Windows) write whether our console has a window
//                                and the code page it writes in, and CR LF
//
// Named "netstat" it ignores its own arguments ("-a -n") and takes its options
// from the environment variable VARNOLT_STANDIN, when set.
#include "capture/command_line.h"
#include "pattern.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

#ifdef _WIN32
void WriteAll(int stream, const std::string& bytes) {
    HANDLE handle = ::GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 16));
        if (!::WriteFile(handle, bytes.data() + done, chunk, &wrote, nullptr))
            return;
        done += wrote;
    }
}
void CloseStreams() {
    ::CloseHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
    ::CloseHandle(::GetStdHandle(STD_ERROR_HANDLE));
}
std::string SelfPath() {
    char buffer[MAX_PATH + 1];
    const DWORD n = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, n);
}
#else
void WriteAll(int stream, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(stream, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}
void CloseStreams() {
    ::close(1);
    ::close(2);
}
std::string SelfPath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}
#endif

// In slices, so a child asked for hundreds of MiB needs little memory itself
// (the out-of-memory test runs it under the parent's address-space limit).
void WritePattern(int stream, std::size_t size) {
    const std::size_t slice = 64 * 64 * 16;
    for (std::size_t done = 0; done < size; done += slice) {
        std::string bytes(std::min(slice, size - done), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = varnolt_test::PatternByte(done + i);
        WriteAll(stream, bytes);
    }
}

void WriteLines(std::size_t count, std::size_t width) {
    std::string line(width, 'x');
    line += "\r\n";
    const std::size_t per_slice = std::max<std::size_t>(1, (64 * 1024) / line.size());
    for (std::size_t done = 0; done < count; done += per_slice) {
        std::string bytes;
        for (std::size_t i = 0; i < std::min(per_slice, count - done); ++i)
            bytes += line;
        WriteAll(1, bytes);
    }
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

void SpawnGrandchild(const std::string& delay_ms, const std::string& hex) {
#ifdef _WIN32
    std::string command = "\"" + SelfPath() + "\" --sleep " + delay_ms + " --out " + hex;
    // Named netstat, the copy would take its options from the environment and
    // do all of ours again, grandchild and all, rather than the two above.
    ::SetEnvironmentVariableA("VARNOLT_STANDIN", nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process)) {
        WriteAll(2, std::to_string(process.dwProcessId));
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
#else
    std::string self = SelfPath();
    std::string sleep_flag = "--sleep", out_flag = "--out", delay = delay_ms, bytes = hex;
    char* argv[] = {self.data(),     sleep_flag.data(), delay.data(),
                    out_flag.data(), bytes.data(),      nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) == 0)
        WriteAll(2, std::to_string(pid));
#endif
}

int Run(const std::vector<std::string>& options) {
    int exit_code = 0;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        const auto next = [&]() -> std::string {
            return i + 1 < options.size() ? options[++i] : "";
        };
        if (option == "--out") {
            WriteAll(1, FromHex(next()));
        } else if (option == "--err") {
            WriteAll(2, FromHex(next()));
        } else if (option == "--out-pattern") {
            WritePattern(1, std::stoull(next()));
        } else if (option == "--out-lines") {
            const std::size_t count = std::stoull(next());
            WriteLines(count, std::stoull(next()));
        } else if (option == "--out-repeat") {
            const std::size_t count = std::stoull(next());
            const std::string bytes = FromHex(next());
            std::string many;
            many.reserve(count * bytes.size());
            for (std::size_t n = 0; n < count; ++n)
                many += bytes;
            WriteAll(1, many);
        } else if (option == "--err-pattern") {
            WritePattern(2, std::stoull(next()));
        } else if (option == "--close") {
            CloseStreams();
        } else if (option == "--sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(next())));
        } else if (option == "--await") {
            const std::string path = next();
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoll(next()));
            for (;;) {
                if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
                    std::fclose(file);
                    break;
                }
                if (std::chrono::steady_clock::now() > until)
                    return 4;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else if (option == "--exit") {
            exit_code = static_cast<int>(std::stoul(next()));
        } else if (option == "--fds") {
#ifndef _WIN32
            std::string list;
            if (DIR* dir = ::opendir("/proc/self/fd")) {
                const int own = ::dirfd(dir);
                while (const dirent* entry = ::readdir(dir)) {
                    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
                        continue;
                    list += std::string(list.empty() ? "" : " ") + entry->d_name;
                }
                ::closedir(dir);
            }
            WriteAll(1, list);
#endif
        } else if (option == "--session") {
#ifndef _WIN32
            const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
            WriteAll(1, std::string(::getsid(0) == ::getpid() ? "leader" : "member") +
                            (tty >= 0 ? " tty" : " no-tty"));
#endif
        } else if (option == "--probe-handle") {
#ifdef _WIN32
            // Some handle of our own may sit at the same value; only the parent's
            // semaphore, made with a count of 7, answers 7 here.
            const auto value = static_cast<std::uintptr_t>(std::stoull(next()));
            LONG previous = 0;
            const bool open =
                ::ReleaseSemaphore(reinterpret_cast<HANDLE>(value), 1, &previous) && previous == 7;
            WriteAll(1, open ? "open" : "closed");
            exit_code = open ? 10 : 11;
#endif
        } else if (option == "--kill-self") {
#ifdef _WIN32
            ::TerminateProcess(::GetCurrentProcess(), 3);
#else
            ::raise(SIGKILL);
#endif
        } else if (option == "--self") {
            WriteAll(1, SelfPath());
        } else if (option == "--console") {
#ifdef _WIN32
            WriteAll(1, std::string(::GetConsoleWindow() != nullptr ? "console window" :
                                                                      "no console window") +
                            ", code page " + std::to_string(::GetConsoleOutputCP()) + "\r\n");
#endif
        } else if (option == "--spawn-grandchild") {
            const std::string delay = next();
            SpawnGrandchild(delay, next());
        }
    }
    return exit_code;
}

} // namespace

int main(int argc, char** argv) {
    const char* standin = std::getenv("VARNOLT_STANDIN");
    std::vector<std::string> options;
    if (standin != nullptr)
        options = capture::SplitCommandLine(standin);
    else
        options.assign(argv + 1, argv + argc);
    return Run(options);
}
