#include "capture/capture.h"
#include "child/pattern.h"
#include "support/cases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "support/system_folder.win32.h"

#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using varnolt_test::operator<<;

using namespace std::string_literals;
using varnolt_test::ChildCommand;
using varnolt_test::Hex;

// The exit status a POSIX parent can see is the low byte of the code.
constexpr std::uint32_t Visible(std::uint32_t code) {
#ifdef _WIN32
    return code;
#else
    return code & 0xFF;
#endif
}

// How this process treats SIGCHLD while the run starts its child.
enum class ChildSignal { Default, Ignored, NoChildWait };

struct RunCase {
    const char* name;
    std::string out;
    std::string err;
    std::uint32_t exit_code;
    ChildSignal parent = ChildSignal::Default;
};

class CapturedRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(CapturedRun, KeepsEachStreamApartAndExact) {
    const RunCase& c = GetParam();
    std::string options = "--exit " + std::to_string(c.exit_code);
    if (!c.out.empty())
        options += " --out " + Hex(c.out);
    if (!c.err.empty())
        options += " --err " + Hex(c.err);

#ifndef _WIN32
    // A launcher that ignores SIGCHLD hands that on; the run must still see
    // its child's real exit code. Our own disposition is put back afterwards.
    struct sigaction saved {};
    ::sigaction(SIGCHLD, nullptr, &saved);
    if (c.parent != ChildSignal::Default) {
        struct sigaction changed {};
        changed.sa_handler = c.parent == ChildSignal::Ignored ? SIG_IGN : SIG_DFL;
        changed.sa_flags = c.parent == ChildSignal::NoChildWait ? SA_NOCLDWAIT : 0;
        ::sigaction(SIGCHLD, &changed, nullptr);
    }
    const capture::Result result = capture::Run(ChildCommand(options));
    ::sigaction(SIGCHLD, &saved, nullptr);
#else
    const capture::Result result = capture::Run(ChildCommand(options));
#endif

    ASSERT_TRUE(result.started) << varnolt_test::Describe(result);
    EXPECT_TRUE(result.exit_code_known);
    EXPECT_EQ(result.exit_code, Visible(c.exit_code));
    EXPECT_EQ(result.Succeeded(), Visible(c.exit_code) == 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CapturedRun,
    ::testing::Values(RunCase{"NothingWritten", "", "", 0},
                      RunCase{"OutputAndErrorApart", "to out\r\n", "to err\r\n", 0},
                      RunCase{"ExitOneKeepsWhatWasWritten", "partial\r\n", "failed\r\n", 1},
                      RunCase{"ExitCodeThatLooksStillActive", "x", "", 259},
                      RunCase{"EveryByteValue",
                              [] {
                                  std::string all;
                                  for (int b = 0; b < 256; ++b)
                                      all += static_cast<char>(b);
                                  return all;
                              }(),
                              "\0\xFF"s, 0}),
    varnolt_test::CaseName());

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(
    ParentLeavesReapingToTheKernel, CapturedRun,
    ::testing::Values(RunCase{"SigchldIgnored", "ok\n", "", 3, ChildSignal::Ignored},
                      RunCase{"SigchldIgnoredExitZero", "ok\n", "", 0, ChildSignal::Ignored},
                      RunCase{"NoChildWait", "ok\n", "", 5, ChildSignal::NoChildWait}),
    varnolt_test::CaseName());
#endif

TEST(CapturedRunSizes, JoinsManyReadsExactly) {
    // 64-byte lines against 255-byte reads: lines straddle reads all the way.
    for (const std::size_t size :
         {std::size_t{256}, std::size_t{255 * 64 + 7}, std::size_t{3} << 20}) {
        const capture::Result result =
            capture::Run(ChildCommand("--out-pattern " + std::to_string(size) + " --err-pattern " +
                                      std::to_string(size / 2)));
        ASSERT_TRUE(result.Succeeded()) << size;
        EXPECT_TRUE(result.out == varnolt_test::Pattern(size)) << size;
        EXPECT_TRUE(result.err == varnolt_test::Pattern(size / 2)) << size;
    }
}

#ifdef _WIN32
unsigned long ThisThread() {
    return ::GetCurrentThreadId();
}
#else
pthread_t ThisThread() {
    return ::pthread_self();
}
#endif

// A watch follows standard output while the child runs: this child writes its
// first part and then waits for the mark the watch makes once half of that
// part has reached it (pieces come 64 KiB at a time or more), before it writes
// the rest. Without the mark in time it ends with 4. Every byte reaches the
// watch once, in order, on the calling thread.
TEST(CapturedRunWatch, IsHandedStandardOutputWhileTheChildRunsOnTheCallingThread) {
    const std::size_t first = 512 * 1024;
    const std::string mark = ::testing::TempDir() + "varnolt-watched-" +
                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                             std::to_string(static_cast<long>(std::time(nullptr)));
    std::remove(mark.c_str());
    std::string told;
    bool elsewhere = false;
    const auto caller = ThisThread();
    const capture::OutputWatch watch = [&](std::string_view bytes) {
        elsewhere = elsewhere || ThisThread() != caller;
        const bool had_half = told.size() >= first / 2;
        told.append(bytes);
        if (!had_half && told.size() >= first / 2)
            std::ofstream(mark).put('!');
    };
    const capture::Result result = capture::Run(
        ChildCommand("--out-pattern " + std::to_string(first) + " --err-pattern 70000 --await " +
                     mark + " 20000 --out " + Hex("end")),
        watch);
    std::remove(mark.c_str());
    ASSERT_TRUE(result.Succeeded()) << "not told while the child ran?\n" << varnolt_test::Describe(result);
    EXPECT_TRUE(result.out == varnolt_test::Pattern(first) + "end");
    EXPECT_TRUE(told == result.out) << told.size() << " bytes told of " << result.out.size();
    EXPECT_FALSE(elsewhere);
    EXPECT_TRUE(result.err == varnolt_test::Pattern(70000));
}

// Children that make a run's streams or its end awkward: every byte still
// arrives, exactly, and the run says how the child ended.
struct StreamsCase {
    const char* name;
    std::string options; // for the test child
    std::string out;
    std::string err;
    bool exit_code_known;
    std::uint32_t exit_code;
};

class CapturedRunStreams : public ::testing::TestWithParam<StreamsCase> {};

TEST_P(CapturedRunStreams, HandBackEveryByteAndHowTheChildEnded) {
    const StreamsCase& c = GetParam();
    const capture::Result result = capture::Run(ChildCommand(c.options));
    ASSERT_TRUE(result.started) << varnolt_test::Describe(result);
    // Compared whole, not printed: one row's stream is megabytes long.
    EXPECT_TRUE(result.out == c.out) << result.out.size() << " bytes of output";
    EXPECT_TRUE(result.err == c.err) << result.err.size() << " bytes of errors";
    EXPECT_EQ(result.exit_code_known, c.exit_code_known);
    if (c.exit_code_known) {
        EXPECT_EQ(result.exit_code, c.exit_code);
    }
    EXPECT_EQ(result.Succeeded(), c.exit_code_known && c.exit_code == 0);
}

// Far beyond any pipe buffer: read one stream after the other, a run would
// wait forever with the child blocked on standard error.
constexpr std::size_t kErrorFlood = std::size_t{8} << 20;

#ifdef _WIN32
constexpr bool kKilledHasAnExitCode = true; // TerminateProcess's own
#else
constexpr bool kKilledHasAnExitCode = false; // a signal ended it
#endif

INSTANTIATE_TEST_SUITE_P(
    Children, CapturedRunStreams,
    ::testing::Values(
        StreamsCase{"ErrorFloodBeforeOutputDoesNotStall",
                    "--err-pattern " + std::to_string(kErrorFlood) + " --out 6f6b", "ok",
                    varnolt_test::Pattern(kErrorFlood), true, 0},
        // Standard output closed long before the end: the exit code is read
        // only once the child has ended.
        StreamsCase{"LingersAfterClosingCountsByItsRealExitCode",
                    "--out 6f6b --close --sleep 1500 --exit 7", "ok", "", true, 7},
        StreamsCase{"LingersAfterClosingAndSucceeds", "--close --sleep 800 --exit 0", "", "",
                    true, 0},
        StreamsCase{"KilledMidwayIsAFailureWithWhatItWrote", "--out 6869 --kill-self --out 6e6f",
                    "hi", "", kKilledHasAnExitCode, 3}),
    varnolt_test::CaseName());

// A process the child started and left behind, holding both pipes; ended by
// the test, whatever the run did. The child writes its id to standard error.
class LeftBehind {
public:
    explicit LeftBehind(const std::string& child_error)
        : id_(std::strtoul(child_error.c_str(), nullptr, 10)) {}
    ~LeftBehind() {
        if (id_ == 0)
            return;
#ifdef _WIN32
        if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id_)) {
            ::TerminateProcess(process, 1);
            ::WaitForSingleObject(process, 10000);
            ::CloseHandle(process);
        }
#else
        ::kill(static_cast<pid_t>(id_), SIGKILL);
#endif
    }
    LeftBehind(const LeftBehind&) = delete;
    LeftBehind& operator=(const LeftBehind&) = delete;

    bool found() const {
        return id_ != 0;
    }
    std::string id() const {
        return std::to_string(id_);
    }

private:
    unsigned long id_;
};

struct LeftBehindCase {
    const char* name;
    std::string options; // the child's, around the start of what it leaves behind
    std::string out;
    std::size_t flood; // bytes of the test pattern the child writes after the rest
    std::string err_after_id;
    std::uint32_t exit_code;
};

class CapturedRunLeavingAProcess : public ::testing::TestWithParam<LeftBehindCase> {};

// The child starts a copy of itself that holds both pipes for a minute and
// then writes; the run ends with the child, with every byte the child wrote.
TEST_P(CapturedRunLeavingAProcess, EndsWithTheChildAndKeepsAllItWrote) {
    const LeftBehindCase& c = GetParam();
    constexpr auto kLeftBehindLives = std::chrono::seconds(60);
    const auto started = std::chrono::steady_clock::now();
    std::string options = c.options;
    if (c.flood > 0)
        options += " --out-pattern " + std::to_string(c.flood);
    const capture::Result result = capture::Run(ChildCommand(options));
    const auto took = std::chrono::steady_clock::now() - started;
    const LeftBehind left_behind(result.err);

    ASSERT_TRUE(left_behind.found()) << varnolt_test::Describe(result);
    // Only a run that waited for the process left behind comes near its end.
    EXPECT_LT(took, kLeftBehindLives / 2);
    EXPECT_TRUE(result.exit_code_known);
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::string out = c.out + varnolt_test::Pattern(c.flood);
    EXPECT_TRUE(result.out == out) << result.out.size() << " bytes of " << out.size();
    EXPECT_EQ(result.err, left_behind.id() + c.err_after_id);
}

const std::string kLateWrite = " --spawn-grandchild 60000 " + Hex("late") + " ";
#ifdef _WIN32
const std::size_t kFlood = std::size_t{4} << 20; // 255-byte reads under Wine are slow
#else
const std::size_t kFlood = std::size_t{16} << 20;
#endif

INSTANTIATE_TEST_SUITE_P(
    Cases, CapturedRunLeavingAProcess,
    ::testing::Values(LeftBehindCase{"WritesAroundIt",
                                     "--out 61" + kLateWrite + "--out 62 --err 63 --exit 3", "ab",
                                     0, "c", 3},
                      // Far beyond a pipe's capacity: the child is still writing, the run
                      // still reading, until the child ends.
                      LeftBehindCase{"FloodsAfterIt", kLateWrite, "", kFlood, "", 0}),
    varnolt_test::CaseName());

class CannotStart : public ::testing::Test {
protected:
    void TearDown() override {
        if (!made_.empty())
            std::remove(made_.c_str());
    }
    // A file that exists but is not a program.
    std::string MakeNonProgram() {
#ifdef _WIN32
        made_ = varnolt_test::TestBinDir() + "\\not-a-program.exe";
#else
        made_ = varnolt_test::TestBinDir() + "/not-a-program";
#endif
        std::ofstream(made_) << "just text\n";
        return made_;
    }
    std::string made_;
};

TEST_F(CannotStart, IsReportedAndNothingIsFilled) {
    std::vector<std::string> command_lines = {
        "varnolt-no-such-program-4711 -a -n",
        "",
        "   ",
        "\"" + varnolt_test::TestBinDir() + "/no-such-child\" --out 78",
        "\"" + MakeNonProgram() + "\" -x",
        "\"" + varnolt_test::TestBinDir() + "\"", // a directory
    };
#ifndef _WIN32
    // Executable bit set, but nothing a kernel can run.
    ::chmod(made_.c_str(), 0755);
    std::ofstream(made_, std::ios::trunc) << "\x7f"
                                             "ELFbroken";
    command_lines.push_back(made_);
#endif
    for (const std::string& command_line : command_lines) {
        const long before = varnolt_test::OpenHandleCount();
        const capture::Result result = capture::Run(command_line);
        EXPECT_FALSE(result.started) << command_line;
        EXPECT_FALSE(result.Succeeded()) << command_line;
        EXPECT_TRUE(result.out.empty() && result.err.empty()) << command_line;
        EXPECT_EQ(varnolt_test::OpenHandleCount(), before) << command_line;
    }
}

// Alone of the handle counts, this one takes the "cannot start" path between
// the runs, so a pipe end or handle dropped there shows; and it runs with the
// quick tests. The soak in tests/stress runs five to twenty times longer, for leaks too
// rare to show here, memory and children.
TEST(CapturedRunResources, NothingGrowsOverManyRuns) {
#ifdef _WIN32
    const int runs = 200;
    // Wine opens a handle or two of its own lazily, some time into a run of
    // process starts; a leak would show up as one or more per run.
    const long slack = 2;
#else
    const int runs = 500;
    const long slack = 0;
#endif
    for (int i = 0; i < 10; ++i) { // let one-time set-up happen first
        capture::Run(ChildCommand("--out 78"));
        capture::Run("varnolt-no-such-program-4711");
    }
    const long before = varnolt_test::OpenHandleCount();
    for (int i = 0; i < runs; ++i) {
        const capture::Result ok = capture::Run(ChildCommand("--out 78 --err 79 --exit 1"));
        ASSERT_TRUE(ok.started);
        ASSERT_EQ(ok.out, "x");
        ASSERT_FALSE(capture::Run("varnolt-no-such-program-4711").started);
    }
    EXPECT_LE(varnolt_test::OpenHandleCount(), before + slack);
}

#ifndef _WIN32
TEST(CapturedRunInheritance, ChildSeesOnlyItsStandardThree) {
    // Descriptors of ours a plain exec would hand over: one low, one high.
    const int low = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(low, 3);
    const int high = ::dup2(low, 200);
    ASSERT_EQ(high, 200);
    const capture::Result result = capture::Run(ChildCommand("--fds"));
    ::close(high);
    ::close(low);
    ASSERT_TRUE(result.Succeeded()) << varnolt_test::Describe(result);
    EXPECT_EQ(result.out, "0 1 2");
}

TEST(CapturedRunInheritance, StandardInputIsEmpty) {
    // A child that reads standard input must see its end at once, not our
    // input: ours is made a pipe with bytes waiting in it for the run.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "ours", 4), 4);
    ::close(ends[1]);
    const int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(ends[0], 0), 0);
    const capture::Result result = capture::Run("/bin/cat");
    ::dup2(saved, 0);
    ::close(saved);
    ::close(ends[0]);
    ASSERT_TRUE(result.Succeeded()) << varnolt_test::Describe(result);
    EXPECT_EQ(result.out, "");
}

TEST(CapturedRunInheritance, ChildHasNoControllingTerminal) {
    const capture::Result result = capture::Run(ChildCommand("--session"));
    ASSERT_TRUE(result.Succeeded()) << varnolt_test::Describe(result);
    EXPECT_EQ(result.out, "leader no-tty");
}

// With PATH unset a program is looked up in the system's default search path
// (confstr's _CS_PATH), as execvp would. (That the current directory stays out
// then too: ProgramInTheCurrentDirectory in the stress tests.)
TEST(ProgramLookup, WithPathUnsetTheSystemsDefaultPathServes) {
    const char* old_path = std::getenv("PATH");
    const bool had_path = old_path != nullptr;
    const std::string saved_path = had_path ? old_path : "";
    varnolt_test::SetEnv("PATH", nullptr);
    const capture::Result shell = capture::Run("sh -c \"printf ok\"");
    varnolt_test::SetEnv("PATH", had_path ? saved_path.c_str() : nullptr);

    EXPECT_TRUE(shell.Succeeded()) << varnolt_test::Describe(shell);
    EXPECT_EQ(shell.out, "ok");
}
#else
TEST(CapturedRunInheritance, ChildInheritsNoOtherHandleOfOurs) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE semaphore = ::CreateSemaphoreA(&inheritable, 7, 100, nullptr);
    ASSERT_NE(semaphore, nullptr);
    const std::string command = ChildCommand(
        "--probe-handle " + std::to_string(reinterpret_cast<std::uintptr_t>(semaphore)));

    // The probe itself: a plain inheriting start does hand the semaphore over.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string writable = command;
    ASSERT_TRUE(::CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &process));
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::WaitForSingleObject(semaphore, 0); // take back the count the probe added
    DWORD plain_exit = 0;
    ::GetExitCodeProcess(process.hProcess, &plain_exit);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    EXPECT_EQ(plain_exit, 10u) << "the probe cannot see an inherited handle";

    const capture::Result result = capture::Run(command);
    ::CloseHandle(semaphore);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.out, "closed");
}

// A command line that is not UTF-8 names no program for sure: nothing starts,
// nothing stays open, and the caller hears why.
TEST(CapturedRunCommandLine, NotUtf8ThrowsAndStartsNothing) {
    // Under Wine a process's first exception opens handles that stay for good:
    // one is thrown before the count, so only what the runs leave open counts.
    EXPECT_THROW(throw std::runtime_error("first"), std::runtime_error);
    const long before = varnolt_test::OpenHandleCount();
    EXPECT_THROW(capture::Run("netstat\x80 -a -n"), std::runtime_error);
    // The program is found; its argument fails once the pipes and readers stand.
    EXPECT_THROW(capture::Run(ChildCommand("--out 41 \xE4")), std::runtime_error);
    EXPECT_EQ(varnolt_test::OpenHandleCount(), before);
}

// --- Where a program is looked for --------------------------------------------

enum class Where { OwnFolder, SystemFolder, WindowsFolder, MadeFolder };

struct PlaceCase {
    const char* name;
    Where where;
    std::string tag; // the end of the name of the folder the test makes
    bool on_path;    // the folder is PATH's one entry (else PATH is empty)
    bool named;      // the command names the program with its path
    bool starts;
};

// A folder of the test's own below the test program's, removed afterwards.
class MadeFolder {
public:
    explicit MadeFolder(const std::wstring& path) : path_(path) {
        made_ = ::CreateDirectoryW(path_.c_str(), nullptr) != FALSE;
    }
    ~MadeFolder() {
        if (made_)
            ::RemoveDirectoryW(path_.c_str());
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

private:
    std::wstring path_;
    bool made_ = false;
};

// The current directory, for one test: the Windows folder, where a program may
// be found anyway, so that no row here is about the current directory.
class CurrentDirectoryElsewhere {
public:
    CurrentDirectoryElsewhere() {
        old_.resize(::GetCurrentDirectoryW(0, nullptr));
        old_.resize(::GetCurrentDirectoryW(static_cast<DWORD>(old_.size()), old_.data()));
        ::SetCurrentDirectoryW(varnolt_test::WindowsFolder().c_str());
    }
    ~CurrentDirectoryElsewhere() { ::SetCurrentDirectoryW(old_.c_str()); }
    CurrentDirectoryElsewhere(const CurrentDirectoryElsewhere&) = delete;
    CurrentDirectoryElsewhere& operator=(const CurrentDirectoryElsewhere&) = delete;

private:
    std::wstring old_;
};

// PATH, in Unicode, for one test.
class WidePath {
public:
    explicit WidePath(const std::wstring& path) {
        old_.resize(::GetEnvironmentVariableW(L"PATH", nullptr, 0));
        old_.resize(
            ::GetEnvironmentVariableW(L"PATH", old_.data(), static_cast<DWORD>(old_.size())));
        ::SetEnvironmentVariableW(L"PATH", path.c_str());
    }
    ~WidePath() { ::SetEnvironmentVariableW(L"PATH", old_.c_str()); }
    WidePath(const WidePath&) = delete;
    WidePath& operator=(const WidePath&) = delete;

private:
    std::wstring old_;
};

class ProgramPlaced : public ::testing::TestWithParam<PlaceCase> {};

// A copy of the test child, named as no other program, in one place.
TEST_P(ProgramPlaced, StartsFromTheSystemsFoldersPathOrAsNamedOnly) {
    const PlaceCase& c = GetParam();
    const std::string made = varnolt_test::TestBinDir() + "\\where" + c.tag;
    const MadeFolder folder(varnolt_test::Wide(made));
    const std::string own = varnolt_test::TestBinDir();
    std::wstring place = varnolt_test::Wide(c.where == Where::OwnFolder ? own : made);
    if (c.where == Where::SystemFolder)
        place = varnolt_test::SystemFolder();
    else if (c.where == Where::WindowsFolder)
        place = varnolt_test::WindowsFolder();
    const varnolt_test::PlacedProgram child(place, varnolt_test::Wide(own + "\\varnolt_child.exe"),
                                            L"vnwhere.exe");
    const WidePath path(c.on_path ? place : L"");
    const CurrentDirectoryElsewhere elsewhere;

    const std::string program =
        c.named ? "\"" + (c.where == Where::OwnFolder ? own : made) + "\\vnwhere.exe\"" : "vnwhere";
    const capture::Result result = capture::Run(program + " --out 41");
    EXPECT_EQ(result.started, c.starts) << varnolt_test::Describe(result);
    EXPECT_EQ(result.out, c.starts ? "A" : "");
}

// Greek and Chinese letters: no ANSI code page but the East Asian ones holds
// both, and the tests run in 1252.
const std::string kGreekAndChinese =
    u8"-\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC-\u6F22\u5B57";
// One name of 230 characters: every path in the folder is longer than MAX_PATH.
const std::string kLong = "-" + std::string(229, 'x');

INSTANTIATE_TEST_SUITE_P(
    Places, ProgramPlaced,
    ::testing::Values(
        // Anyone who may write into the program's folder could plant a program there.
        PlaceCase{"OwnFolderNever", Where::OwnFolder, "", false, false, false},
        PlaceCase{"OwnFolderWhenNamed", Where::OwnFolder, "", false, true, true},
        PlaceCase{"SystemFolder", Where::SystemFolder, "", false, false, true},
        PlaceCase{"WindowsFolder", Where::WindowsFolder, "", false, false, true},
        PlaceCase{"FolderElsewhereNever", Where::MadeFolder, "", false, false, false},
        PlaceCase{"FolderOnPath", Where::MadeFolder, "", true, false, true},
        PlaceCase{"GreekAndChineseFolderOnPath", Where::MadeFolder, kGreekAndChinese, true, false,
                  true},
        PlaceCase{"GreekAndChineseFolderNamed", Where::MadeFolder, kGreekAndChinese, false, true,
                  true},
        PlaceCase{"LongFolderOnPath", Where::MadeFolder, kLong, true, false, true},
        PlaceCase{"LongFolderNamed", Where::MadeFolder, kLong, false, true, true}),
    varnolt_test::CaseName());
#endif

} // namespace
