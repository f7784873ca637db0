// The Linux program started where no window can be shown: one sentence on
// standard error and exit status 1, never Qt's abort. And started by a
// launcher that closed standard descriptors: its window all the same.
#include "support/cases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using varnolt_test::operator<<;

// Puts back, at the end of a test, the variables it set for the program it starts.
class SavedEnvironment {
public:
    SavedEnvironment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value != nullptr, value != nullptr ? value : "");
        }
    }
    ~SavedEnvironment() {
        for (std::size_t i = 0; i < std::size(kVariables); ++i)
            varnolt_test::SetEnv(kVariables[i],
                                 saved_[i].first ? saved_[i].second.c_str() : nullptr);
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    static constexpr const char* kVariables[] = {
        "QT_QPA_PLATFORM",        "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_PLUGIN_PATH",
        "QT_QPA_GENERIC_PLUGINS", "PATH",    "VARNOLT_STANDIN", "LSAN_OPTIONS"};
    std::vector<std::pair<bool, std::string>> saved_;
};

// What answers at the Wayland socket the case names, in a runtime folder of
// the test's own.
enum class Socket {
    None,      // no socket file at all
    Refusing,  // a socket nobody listens on: the connection is refused
    Deaf,      // a socket that takes the connection and never answers
};

struct NoDesktopCase {
    const char* name;
    const char* platform; // QT_QPA_PLATFORM, null for unset
    const char* display;
    const char* wayland;
    const char* reason;
    Socket socket = Socket::None;
};

// A socket file in a folder of its own, bound and, when deaf, listening; gone
// with the object.
class WaylandSocket {
public:
    WaylandSocket(Socket kind, const std::string& name) {
        char folder[] = "/tmp/varnolt-runtime-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            return;
        folder_ = folder;
        path_ = folder_ + "/" + name;
        if (kind == Socket::None)
            return;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
        ok_ = fd_ >= 0 &&
              ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              (kind != Socket::Deaf || ::listen(fd_, 4) == 0);
    }
    ~WaylandSocket() {
        if (fd_ >= 0)
            ::close(fd_);
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    WaylandSocket(const WaylandSocket&) = delete;
    WaylandSocket& operator=(const WaylandSocket&) = delete;

    bool Ok(Socket kind) const { return !folder_.empty() && (kind == Socket::None || ok_); }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
    bool ok_ = false;
};

class NoDesktop : public ::testing::TestWithParam<NoDesktopCase> {
    SavedEnvironment saved_;
};

TEST_P(NoDesktop, OneSentenceAndStatusOne) {
    const NoDesktopCase& c = GetParam();
    varnolt_test::SetEnv("QT_QPA_PLATFORM", c.platform);
    varnolt_test::SetEnv("DISPLAY", c.display);
    varnolt_test::SetEnv("WAYLAND_DISPLAY", c.wayland);
    const WaylandSocket socket(c.socket, c.wayland != nullptr ? c.wayland : "wayland-0");
    ASSERT_TRUE(socket.Ok(c.socket));
    varnolt_test::SetEnv("XDG_RUNTIME_DIR", socket.Folder().c_str());
    const capture::Result result = capture::Run("\"" VARNOLT_EXE "\"");
    ASSERT_TRUE(result.started) << varnolt_test::Describe(result);
    ASSERT_TRUE(result.exit_code_known) << "ended by a signal, as by Qt's abort\n"
                                        << varnolt_test::Describe(result);
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Varnolt needs a desktop session to show its window, but " +
                              std::string(c.reason) + ".\n");
}

INSTANTIATE_TEST_SUITE_P(
    Startup, NoDesktop,
    ::testing::Values(
        NoDesktopCase{"NoDisplayAtAll", nullptr, nullptr, nullptr,
                      "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        NoDesktopCase{"DisplayThatCannotBeOpened", nullptr, ":7391", nullptr,
                      "the display \":7391\" cannot be opened"},
        NoDesktopCase{"XcbAskedForWithoutDisplay", "xcb", nullptr, nullptr,
                      "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        NoDesktopCase{"UnknownPlatform", "no-such-platform", nullptr, nullptr,
                      "the Qt platform \"no-such-platform\" (QT_QPA_PLATFORM) cannot be started"},
        NoDesktopCase{"WaylandWithoutItsSocket", "wayland", nullptr, "varnolt-test-0",
                      "the Wayland display \"varnolt-test-0\" cannot be opened"},
        NoDesktopCase{"WaylandDisplayOnlyWithoutItsSocket", nullptr, nullptr, "varnolt-test-0",
                      "the Wayland display \"varnolt-test-0\" cannot be opened"},
        NoDesktopCase{"WaylandSocketThatRefuses", "wayland", nullptr, "varnolt-test-0",
                      "the Wayland display \"varnolt-test-0\" cannot be opened", Socket::Refusing},
        // Qt would wait for its answer for ever.
        NoDesktopCase{"WaylandSocketThatNeverAnswers", "wayland", nullptr, "varnolt-test-0",
                      "the Wayland display \"varnolt-test-0\" does not answer", Socket::Deaf}),
    varnolt_test::CaseName());

// An X display of the test's own, for as long as it lives. Xvfb picks a free
// display number itself (-displayfd) and writes it once it takes connections,
// so tests running at the same time never race for one.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string args[] = {"Xvfb", "-displayfd", "3", "-nolisten",
                              "tcp",  "-screen",    "0", "640x480x24"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && ::poll(&wait, 1, 30000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        if (c == '\n' && !number.empty())
            name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when Xvfb did not start.
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

struct ClosedCase {
    const char* name;
    const char* redirections; // the launcher's, in sh
    const char* printed;      // by the press plugin, on standard output
};

class ClosedByTheLauncher : public ::testing::TestWithParam<ClosedCase> {
    SavedEnvironment saved_;
};

// What the program opens first takes the lowest free descriptor: with 1 or 2
// closed, that was the X connection, Qt's start-up warning went into the X
// socket and the program waited for ever, without a window. Pressed by the
// test plugin, a sound start shows the window, runs the stand-in netstat and
// ends by itself.
TEST_P(ClosedByTheLauncher, ShowsTheWindowAllTheSame) {
    const ClosedCase& c = GetParam();
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb (package xvfb) did not start";
    const std::string bin = varnolt_test::TestBinDir();
    varnolt_test::SetEnv("QT_QPA_PLATFORM", "xcb");
    varnolt_test::SetEnv("DISPLAY", display.Name().c_str());
    varnolt_test::SetEnv("WAYLAND_DISPLAY", nullptr);
    // Qt warns as it starts that it falls back to a runtime folder of its own.
    varnolt_test::SetEnv("XDG_RUNTIME_DIR", nullptr);
    varnolt_test::SetEnv("QT_PLUGIN_PATH", (bin + "/plugins").c_str());
    varnolt_test::SetEnv("QT_QPA_GENERIC_PLUGINS", "varnolt_press");
    varnolt_test::SetEnv("PATH", (bin + "/standin:" + std::getenv("PATH")).c_str());
    varnolt_test::SetEnv("VARNOLT_STANDIN", ("--out " + varnolt_test::Hex("pressed\n")).c_str());
    // Under X, Qt's D-Bus library leaves 1 KiB it never frees when the program
    // ends; the leak checker of a sanitizer build is told so, and only that.
    const std::string suppressions = bin + "/dbus-leaks.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    varnolt_test::SetEnv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str());

    // A sound start is done in seconds; a hung one is ended after a minute.
    const capture::Result result =
        capture::Run(std::string("timeout -k 5 60 sh -c \"exec \\\"$0\\\" ") + c.redirections +
                     "\" \"" VARNOLT_EXE "\"");
    ASSERT_TRUE(result.exit_code_known) << varnolt_test::Describe(result);
    ASSERT_NE(result.exit_code, 124u) << "hung, ended by timeout\n"
                                      << varnolt_test::Describe(result);
    EXPECT_EQ(result.exit_code, 0u) << varnolt_test::Describe(result);
    EXPECT_EQ(result.out, c.printed);
}

INSTANTIATE_TEST_SUITE_P(Startup, ClosedByTheLauncher,
                         ::testing::Values(ClosedCase{"StandardErrorClosed", "2>&-", "pressed\n"},
                                           ClosedCase{"StandardOutputClosed", "1>&-", ""},
                                           ClosedCase{"AllThreeClosed", "0<&- 1>&- 2>&-", ""}),
                         varnolt_test::CaseName());

} // namespace
