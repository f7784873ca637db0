/*
 * Lets tests find and start programs, pass raw bytes on a command line, and inspect or change the
 * state of their own process. Paths are built from the running executable's folder, so the current
 * directory plays no part. On POSIX a test can also rerun its own executable with a filter:
 * RunTestsInChild sets a marker variable in the child's environment, and InTestChild looks for
 * that marker. Handle counts and memory sizes are read afresh on each call.
 */
#include "support/test_support.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this.
extern char** environ;
#endif

namespace varnolt_test {

std::string TestBinDir() {
#ifdef _WIN32
    char buffer[MAX_PATH + 1];
    const DWORD n = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n);
    return path.substr(0, path.find_last_of("\\/"));
#else
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no terminator, so its count sets the length; a failure gives an empty path.
    std::string path(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.find_last_of('/'));
#endif
}

std::string ChildPath() {
#ifdef _WIN32
    return TestBinDir() + "\\varnolt_child.exe";
#else
    return TestBinDir() + "/varnolt_child";
#endif
}

std::string ChildCommand(const std::string& options) {
    // The quotes keep a path with spaces in one piece; `options` goes in as it stands, so the
    // caller quotes its parts.
    return "\"" + ChildPath() + "\"" + (options.empty() ? "" : " " + options);
}

std::string Describe(const capture::Result& result) {
    std::string text = "started " + std::to_string(result.started) + ", exit code ";
    text += result.exit_code_known ? std::to_string(result.exit_code) : std::string("unknown");
    // The sizes are the full ones, while the text stops after 200 bytes.
    text += ", out " + std::to_string(result.out.size()) + " bytes \"" + result.out.substr(0, 200) +
            "\", err " + std::to_string(result.err.size()) + " bytes \"" +
            result.err.substr(0, 200) + "\"";
    return text;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE4 would give a negative index; unsigned, it
        // gives "e4".
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

long OpenHandleCount() {
#ifdef _WIN32
    // Wine answers GetProcessHandleCount with 0, so count the handle values
    // that are open instead; handles are small multiples of 4.
    long count = 0;
    // A value that is not open makes the call fail and adds 0; handles from 0x10000 up are not
    // counted.
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        count += ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
    }
    return count;
#else
    long count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count - 1; // the directory's own descriptor
#endif
}

#ifdef _WIN32
std::string WindowsPath(std::string path) {
    // "/build/a" becomes "Z:\build\a"; a relative path only has its slashes turned.
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path; // Wine's drive for the Unix root
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

std::string StandinNetstat() {
    return TestBinDir() + "\\standin\\netstat.exe";
}
#else
std::size_t ProcessStatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    // The key is compared with its colon, so `field` must carry it; an unknown field gives 0.
    while (status >> key) {
        if (key == field) {
            std::size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

std::size_t VirtualMemoryBytes() {
    return ProcessStatusBytes("VmSize:");
}

namespace {
constexpr char kChildVariable[] = "VARNOLT_TEST_CHILD";
}

int RunTestsInChild(const std::string& filter, const std::vector<std::string>& environment) {
    std::vector<std::string> variables = environment;
    variables.push_back(std::string(kChildVariable) + "=1");
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Comparing with the "=" included keeps LANG from being taken for LANGUAGE.
        const std::string name(*entry, std::strcspn(*entry, "="));
        bool replaced = false;
        for (const std::string& variable : environment)
            replaced = replaced || variable.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            variables.emplace_back(*entry);
    }
    // These pointers reach into `variables`, which must not change from here until the spawn.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter_option = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), filter_option.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so only other errors give up.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool InTestChild() {
    return std::getenv(kChildVariable) != nullptr;
}
#endif

void SetEnv(const std::string& name, const char* value) {
#ifdef _WIN32
    // Both the C run-time's copy and the process environment that children get.
    ::SetEnvironmentVariableA(name.c_str(), value);
    // An empty value makes _putenv_s remove the variable.
    _putenv_s(name.c_str(), value != nullptr ? value : "");
#else
    if (value != nullptr)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
#endif
}

} // namespace varnolt_test
