// Hostile children, exhausted resources and a long soak: the capture must end,
// lose nothing and leak nothing, whatever the child or the system does.
#include "capture/capture.h"
#include "child/pattern.h"
#include "support/cases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <string>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which they build on
#include <psapi.h>
#include <tlhelp32.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using varnolt_test::operator<<;
using varnolt_test::ChildCommand;
using varnolt_test::ChildPath;
using varnolt_test::TestBinDir;

#ifdef _WIN32
const char kSep = '\\';
const char kPathSep = ';';
const char kExe[] = ".exe";
// Windows' look-up takes the first file of the name, and then refuses to start
// it when it is no program; POSIX's passes over a file that is not executable.
const bool kLookUpSkipsNonPrograms = false;
#else
const char kSep = '/';
const char kPathSep = ':';
const char kExe[] = "";
const bool kLookUpSkipsNonPrograms = true;
#endif

// Resident memory of this process, in bytes.
std::size_t ResidentBytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
#else
    return varnolt_test::ProcessStatusBytes("VmRSS:");
#endif
}

std::size_t PeakResidentBytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
#else
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
#endif
}

// Children of ours that still exist (POSIX: not yet reaped).
int LiveChildren() {
#ifdef _WIN32
    int count = 0;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = ::Process32First(snapshot, &entry); ok; ok = ::Process32Next(snapshot, &entry))
        count += entry.th32ParentProcessID == ::GetCurrentProcessId();
    ::CloseHandle(snapshot);
    return count;
#else
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    return pid < 0 && errno == ECHILD ? 0 : 1;
#endif
}

// A scratch folder of the test's own, removed with what it holds.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) : path_(TestBinDir() + kSep + name) {
        Remove();
#ifdef _WIN32
        ::CreateDirectoryA(path_.c_str(), nullptr);
#else
        ::mkdir(path_.c_str(), 0755);
#endif
    }
    ~ScratchDir() {
        Remove();
    }
    const std::string& path() const {
        return path_;
    }
    std::string operator/(const std::string& name) const {
        return path_ + kSep + name;
    }

private:
    void Remove() {
#ifdef _WIN32
        std::system(("rmdir /s /q \"" + path_ + "\" >nul 2>nul").c_str());
#else
        std::system(("rm -rf '" + path_ + "'").c_str());
#endif
    }
    std::string path_;
};

// Whether the copy was made whole and, on POSIX, made executable.
bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    if (!in || !(out << in.rdbuf()))
        return false;
    out.close();
#ifndef _WIN32
    if (::chmod(to.c_str(), 0755) != 0)
        return false;
#endif
    return static_cast<bool>(out);
}


// Sets PATH (null: unsets it) for one test and restores it.
class PathScope {
public:
    explicit PathScope(const char* path) {
        const char* old = std::getenv("PATH");
        had_path_ = old != nullptr;
        old_path_ = had_path_ ? old : "";
        varnolt_test::SetEnv("PATH", path);
    }
    explicit PathScope(const std::string& path) : PathScope(path.c_str()) {}
    ~PathScope() { varnolt_test::SetEnv("PATH", had_path_ ? old_path_.c_str() : nullptr); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    bool had_path_ = false;
    std::string old_path_;
};

// Sets the current directory for one test and restores it.
class DirScope {
public:
    explicit DirScope(const std::string& dir) {
#ifdef _WIN32
        char buffer[MAX_PATH + 1];
        old_.assign(buffer, ::GetCurrentDirectoryA(MAX_PATH, buffer));
        ::SetCurrentDirectoryA(dir.c_str());
#else
        char buffer[4096];
        old_ = ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
        EXPECT_EQ(::chdir(dir.c_str()), 0);
#endif
    }
    ~DirScope() {
#ifdef _WIN32
        ::SetCurrentDirectoryA(old_.c_str());
#else
        EXPECT_EQ(::chdir(old_.c_str()), 0);
#endif
    }

private:
    std::string old_;
};

TEST(HostileChild, LargeOutputArrivesExactlyWithinASmallMultipleOfItsSize) {
#ifdef _WIN32
    const std::size_t size = std::size_t{64} << 20; // 255-byte reads under Wine are slow
#else
    const std::size_t size = std::size_t{256} << 20;
#endif
    const std::size_t before = ResidentBytes();
    const capture::Result result =
        capture::Run(ChildCommand("--out-pattern " + std::to_string(size)));
    ASSERT_TRUE(result.Succeeded()) << varnolt_test::Describe(result);
    ASSERT_EQ(result.out.size(), size);
    std::size_t first_wrong = size;
    for (std::size_t i = 0; i < size && first_wrong == size; ++i) {
        if (result.out[i] != varnolt_test::PatternByte(i))
            first_wrong = i;
    }
    EXPECT_EQ(first_wrong, size);
    EXPECT_LE(PeakResidentBytes() - before, 3 * size);
}

TEST(HostileChild, UnusableProgramsOnThePathAreNotStarted) {
    // PATH entries holding a directory or a non-program of the program's name
    // must never count as a start, and a real program later is still found.
    const std::string name = std::string("vnprobe") + kExe;
    const ScratchDir dir_entry("path-a"), text_entry("path-b"), real_entry("path-c");
    const ScratchDir directory(std::string("path-a") + kSep + name);
    std::ofstream(text_entry / name) << "not a program\n";
    ASSERT_TRUE(CopyFile(ChildPath(), real_entry / name));
    const std::string after_text = kLookUpSkipsNonPrograms
                                       ? text_entry.path() + kPathSep + real_entry.path()
                                       : real_entry.path();
    const struct {
        const char* what;
        std::string path;
        bool starts;
    } cases[] = {
        {"a directory", dir_entry.path(), false},
        {"a file that is not a program", text_entry.path(), false},
        {"a real program after them", dir_entry.path() + kPathSep + after_text, true},
    };
    for (const auto& c : cases) {
        PathScope path(c.path);
        const capture::Result result = capture::Run("vnprobe --out 41");
        EXPECT_EQ(result.started, c.starts) << c.what;
        if (c.starts) {
            EXPECT_TRUE(result.Succeeded()) << c.what << ": " << varnolt_test::Describe(result);
            EXPECT_EQ(result.out, "A") << c.what;
        }
    }
}

struct CurrentDirectoryCase {
    const char* name;
    const char* path; // PATH while the program is looked for; "@" stands for the
                      // current directory's own path; null: no PATH at all
};

class ProgramInTheCurrentDirectory : public ::testing::TestWithParam<CurrentDirectoryCase> {};

// The one test of the rule: a program that lies only in the current directory
// never runs, whatever PATH says.
TEST_P(ProgramInTheCurrentDirectory, NeverRuns) {
    // A folder of each case's own: CTest runs the cases side by side.
    ScratchDir planted(std::string("planted-") + GetParam().name);
    const std::string program = planted / (std::string("vnplant") + kExe);
    ASSERT_TRUE(CopyFile(ChildPath(), program));
    std::string path = GetParam().path != nullptr ? GetParam().path : "";
    if (const std::size_t at = path.find('@'); at != std::string::npos)
        path.replace(at, 1, planted.path());
    PathScope path_scope(GetParam().path != nullptr ? path.c_str() : nullptr);
    DirScope cwd(planted.path());
    const capture::Result result = capture::Run("vnplant --out 41");
    EXPECT_FALSE(result.started) << varnolt_test::Describe(result);
    // The planted program runs where it is named: only the lookup keeps it out.
    const capture::Result named = capture::Run("\"" + program + "\" --out 41");
    EXPECT_TRUE(named.Succeeded()) << varnolt_test::Describe(named);
    EXPECT_EQ(named.out, "A");
}

const CurrentDirectoryCase kCurrentDirectoryCases[] = {
#ifdef _WIN32
    // Relative entries, and one that climbs out of the folder by "..".
    {"RelativeEntries", ";.;planted;@\\..\\nonexistent"},
#else
    {"RelativeEntries", ":.:planted:./planted:nonexistent"},
    // Some C libraries' execvp search the current directory first without PATH.
    {"NoPath", nullptr},
#endif
    {"EmptyPath", ""},
};

INSTANTIATE_TEST_SUITE_P(Paths, ProgramInTheCurrentDirectory,
                         ::testing::ValuesIn(kCurrentDirectoryCases), varnolt_test::CaseName());

#ifndef _WIN32
// The descriptor limit that leaves exactly `spare` numbers free below it.
rlim_t LimitLeaving(long spare) {
    int fd = 0;
    for (long free_slots = 0;; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) {
            if (free_slots == spare)
                return static_cast<rlim_t>(fd);
            ++free_slots;
        }
    }
}

TEST(ExhaustedSystem, NoDescriptorsLeftIsACleanCannotStart) {
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    const long open_now = varnolt_test::OpenHandleCount();
    // A run needs five: two pipes and /dev/null. With fewer, whichever step
    // runs out must end in "could not start" with nothing left open.
    for (const long spare : {0L, 1L, 2L, 3L, 4L}) {
        rlimit low = old_limit;
        low.rlim_cur = LimitLeaving(spare);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const capture::Result result = capture::Run(ChildCommand("--out 41"));
        ::setrlimit(RLIMIT_NOFILE, &old_limit);
        EXPECT_FALSE(result.started) << spare << " spare descriptors";
        EXPECT_EQ(varnolt_test::OpenHandleCount(), open_now) << spare << " spare descriptors";
        EXPECT_EQ(LiveChildren(), 0);
    }
    // With enough descriptors again, everything works as before.
    EXPECT_TRUE(capture::Run(ChildCommand("--out 41")).Succeeded());
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(ExhaustedSystem, OutOfMemoryMidCaptureReleasesEverythingThenThrows) {
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &old_limit), 0);
    const long open_now = varnolt_test::OpenHandleCount();
    // Room for the program as it is, not for another 512 MiB of output.
    rlimit low = old_limit;
    low.rlim_cur =
        static_cast<rlim_t>(varnolt_test::VirtualMemoryBytes() + (std::size_t{256} << 20));
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &low), 0);
    bool threw = false;
    try {
        capture::Run(ChildCommand("--out-pattern 536870912 --err 41 --exit 0"));
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_AS, &old_limit);
    EXPECT_TRUE(threw);
    EXPECT_EQ(varnolt_test::OpenHandleCount(), open_now);
    EXPECT_EQ(LiveChildren(), 0);
    EXPECT_TRUE(capture::Run(ChildCommand("--out 41")).Succeeded());
}
#endif
#endif

// Alone of the handle counts, this one is long enough to show a leak that
// happens once in hundreds of runs (a race between the child's end and our
// reads), and it alone watches resident memory and unreaped children. The
// "cannot start" path is counted by NothingGrowsOverManyRuns in the capture tests.
TEST(Soak, ManyCapturesLeaveHandlesMemoryAndChildrenFlat) {
#ifdef _WIN32
    const int runs = 1000;
#elif defined(__SANITIZE_ADDRESS__)
    const int runs = 2000;
#else
    const int runs = 10000;
#endif
    const std::string command =
        ChildCommand("--out " + varnolt_test::Hex("TCP 0.0.0.0:135\r\n") + " --err 65 --exit 0");
    for (int i = 0; i < 20; ++i)
        capture::Run(command); // let lazily made run-time state settle first
    const long handles_before = varnolt_test::OpenHandleCount();
    const std::size_t memory_before = ResidentBytes();
    for (int i = 0; i < runs; ++i) {
        const capture::Result result = capture::Run(command);
        ASSERT_TRUE(result.Succeeded()) << "run " << i << ": " << varnolt_test::Describe(result);
        ASSERT_EQ(result.out, "TCP 0.0.0.0:135\r\n") << "run " << i;
    }
    const long handles_after = varnolt_test::OpenHandleCount();
    const std::size_t memory_after = ResidentBytes();
    std::printf("soak: %d captures; handles %ld -> %ld; resident memory %zu KiB -> %zu KiB\n", runs,
                handles_before, handles_after, memory_before / 1024, memory_after / 1024);
#ifdef _WIN32
    const long slack = 2; // Wine's own lazily opened handles; see the capture tests
#else
    const long slack = 0;
#endif
    EXPECT_LE(handles_after, handles_before + slack);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back in quarantine, so resident size
    // says nothing there; its leak checker covers that build instead.
    EXPECT_LE(memory_after, memory_before + (std::size_t{4} << 20));
#endif
    EXPECT_EQ(LiveChildren(), 0);
}

} // namespace
