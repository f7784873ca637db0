#include "support/bench_support.h"

#include "capture/command_line.h"

#include <cstdlib>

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

namespace varnolt_bench {

#ifdef _WIN32
namespace {

// One pipe read to its end in reads of `chunk` bytes.
struct Drain {
    HANDLE pipe;
    std::string* sink;
    std::size_t chunk;

    void Run() {
        std::vector<char> buffer(chunk);
        DWORD got = 0;
        while (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            sink->append(buffer.data(), got);
    }
};

DWORD WINAPI DrainThread(void* drain) {
    static_cast<Drain*>(drain)->Run();
    return 0;
}

} // namespace

FloorOutput FloorCapture(const std::string& program, const std::string& command_line,
                         std::size_t chunk) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    if (!::CreatePipe(&out_read, &out_write, &security, 0) ||
        !::CreatePipe(&err_read, &err_write, &security, 0))
        std::abort();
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
    // The program's creation flags: CREATE_DEFAULT_ERROR_MODE,
    // NORMAL_PRIORITY_CLASS, CREATE_NO_WINDOW.
    if (!::CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0x0C000020,
                          nullptr, nullptr, &startup, &process))
        std::abort();
    ::CloseHandle(out_write);
    ::CloseHandle(err_write);
    FloorOutput output;
    // Standard error on a Win32 thread of its own, as the program drains it.
    Drain error{err_read, &output.err, chunk};
    HANDLE reader = ::CreateThread(nullptr, 0, DrainThread, &error, 0, nullptr);
    if (reader == nullptr)
        std::abort();
    Drain{out_read, &output.out, chunk}.Run();
    ::WaitForSingleObject(reader, INFINITE);
    ::CloseHandle(reader);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    return output;
}
#else
FloorOutput FloorCapture(const std::string& program, const std::string& command_line,
                         std::size_t chunk) {
    std::vector<std::string> arguments = capture::SplitCommandLine(command_line);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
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
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    ::close(null_input);
    FloorOutput output;
    std::string* sinks[2] = {&output.out, &output.err};
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::vector<char> buffer(chunk);
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return output;
}
#endif

} // namespace varnolt_bench
