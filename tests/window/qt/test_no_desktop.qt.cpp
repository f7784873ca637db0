// The Linux program started where no window can be shown: one sentence on
// standard error and exit status 1, never Qt's abort, naming the display of
// the platform Qt was asked for. Started with a session or accessibility bus
// that never answers: its window without accessibility, said on standard
// error, or the one sentence, within the start-up watch's time, never a
// silent wait. And started by a launcher that closed standard descriptors:
// its window all the same.
#include "support/cases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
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
        "QT_QPA_PLATFORM",        "DISPLAY",          "WAYLAND_DISPLAY",
        "XDG_RUNTIME_DIR",        "QT_PLUGIN_PATH",   "QT_QPA_GENERIC_PLUGINS",
        "PATH",                   "VARNOLT_STANDIN",  "LSAN_OPTIONS",
        "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"};
    std::vector<std::pair<bool, std::string>> saved_;
};

// What answers at a socket file (a Wayland display's, a bus's), in a folder
// of the test's own.
enum class Socket {
    None,      // no socket file at all
    Refusing,  // a socket nobody listens on: the connection is refused
    Deaf,      // a socket that takes the connection and never answers
};

// A working display of the kind the case does not ask for, to show that the
// sentence names the one Qt was asked for.
enum class Working {
    None,
    X,       // a virtual X display (Xvfb), its name in DISPLAY
    Wayland, // a headless weston at the case's Wayland socket
};

struct NoDesktopCase {
    const char* name;
    const char* platform; // QT_QPA_PLATFORM, null for unset
    const char* display;
    const char* wayland;
    const char* reason;
    Socket socket = Socket::None;
    Working working = Working::None;
    // An X display that takes the connection and never answers, its name in
    // DISPLAY and for "{x}" in `reason`.
    bool deaf_x = false;
};
// A socket file in a folder of its own, bound and, when deaf, listening; gone
// with the object. With Socket::None, the folder alone, for a server to put
// its socket in.
class SocketFile {
public:
    SocketFile(Socket kind, const std::string& name) {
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
    ~SocketFile() {
        if (fd_ >= 0)
            ::close(fd_);
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

    bool Ok(Socket kind) const { return !folder_.empty() && (kind == Socket::None || ok_); }
    const std::string& Folder() const { return folder_; }
    const std::string& Path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
    bool ok_ = false;
};

// An X display that takes the connection and never answers, for as long as it
// lives: a listening socket in the abstract namespace, where libxcb looks
// first, at a display number no server has taken.
class DeafXDisplay {
public:
    DeafXDisplay() {
        for (int number = 7400; number < 7500 && name_.empty(); ++number) {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd_ < 0)
                return;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            path.copy(address.sun_path + 1, sizeof(address.sun_path) - 2);
            const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                                     path.size());
            struct stat status {};
            if (::stat(path.c_str(), &status) != 0 &&
                ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                ::listen(fd_, 4) == 0) {
                name_ = ":" + std::to_string(number);
            } else {
                ::close(fd_);
                fd_ = -1;
            }
        }
    }
    ~DeafXDisplay() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DeafXDisplay(const DeafXDisplay&) = delete;
    DeafXDisplay& operator=(const DeafXDisplay&) = delete;

    // ":N", or empty when no number was free.
    const std::string& Name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};

// A helper process of the test's own (a display, a compositor, a bus), its
// standard output and error kept in a log for a failing test to show; ended,
// stopped or not, with the object. With `ready_line`, it gets the write end of
// a pipe as descriptor 3 and the constructor reads the first line it writes
// there, 30 s at most.
class Child {
public:
    Child(std::vector<std::string> args, bool ready_line, int end_signal = SIGTERM)
        : end_signal_(end_signal) {
        char log[] = "/tmp/varnolt-child-log-XXXXXX";
        const int log_fd = ::mkstemp(log);
        if (log_fd < 0)
            return;
        ::close(log_fd);
        log_ = log;
        int ready[2] = {-1, -1};
        if (ready_line && ::pipe2(ready, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (ready_line)
            ::posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_APPEND, 0);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        if (!ready_line)
            return;
        ::close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && ::poll(&wait, 1, 30000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
            line_ += c;
        ::close(ready[0]);
        if (c != '\n')
            line_.clear();
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, end_signal_);
            ::kill(pid_, SIGCONT); // a stopped child takes its end only once it goes on
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (!log_.empty())
            ::unlink(log_.c_str());
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    // What it wrote on descriptor 3, without the line's end; empty when none came.
    const std::string& Line() const { return line_; }
    // True once the child is stopped, as waitpid reports it.
    bool Stop() {
        int status = 0;
        return pid_ > 0 && ::kill(pid_, SIGSTOP) == 0 &&
               ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    std::string Log() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    int end_signal_;
    pid_t pid_ = -1;
    std::string log_;
    std::string line_;
};

// An X display of the test's own, for as long as it lives. Xvfb picks a free
// display number itself (-displayfd) and writes it once it takes connections,
// so tests running at the same time never race for one.
class VirtualDisplay {
public:
    VirtualDisplay()
        : xvfb_({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"},
                true) {
        if (!xvfb_.Line().empty())
            name_ = ":" + xvfb_.Line();
    }

    // ":N", or empty when Xvfb did not start.
    const std::string& Name() const { return name_; }
    std::string Log() const { return xvfb_.Log(); }

private:
    Child xvfb_;
    std::string name_;
};

// A headless weston at `socket` in the runtime folder `folder`, which is
// XDG_RUNTIME_DIR, for as long as it lives.
class Compositor {
public:
    Compositor(const std::string& folder, const std::string& socket)
        : weston_({"weston", "--backend=headless-backend.so", "--use-pixman",
                   "--socket=" + socket, "--idle-time=0"},
                  false) {
        const std::string path = folder + "/" + socket;
        struct stat status {};
        for (int i = 0; i < 300 && weston_.Started(); ++i) {
            if (::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
                up_ = true;
                return;
            }
            ::usleep(50000);
        }
    }

    bool Up() const { return up_; }
    std::string Log() const { return weston_.Log(); }

private:
    Child weston_;
    bool up_ = false;
};

// The program's environment for a start on the X display `display`, pressed
// by the test plugin against the stand-in netstat, which prints "pressed".
void PressedOnX(const std::string& display) {
    const std::string bin = varnolt_test::TestBinDir();
    varnolt_test::SetEnv("QT_QPA_PLATFORM", "xcb");
    varnolt_test::SetEnv("DISPLAY", display.c_str());
    varnolt_test::SetEnv("WAYLAND_DISPLAY", nullptr);
    varnolt_test::SetEnv("QT_PLUGIN_PATH", (bin + "/plugins").c_str());
    varnolt_test::SetEnv("QT_QPA_GENERIC_PLUGINS", "varnolt_press");
    varnolt_test::SetEnv("PATH", (bin + "/standin:" + std::getenv("PATH")).c_str());
    varnolt_test::SetEnv("VARNOLT_STANDIN", ("--out " + varnolt_test::Hex("pressed\n")).c_str());
    // Under X, Qt's D-Bus library leaves 1 KiB it never frees when the program
    // ends; the leak checker of a sanitizer build is told so, and only that.
    const std::string suppressions = bin + "/dbus-leaks.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    varnolt_test::SetEnv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str());
}

class NoDesktop : public ::testing::TestWithParam<NoDesktopCase> {
    SavedEnvironment saved_;
};

TEST_P(NoDesktop, OneSentenceAndStatusOne) {
    const NoDesktopCase& c = GetParam();
    varnolt_test::SetEnv("QT_QPA_PLATFORM", c.platform);
    varnolt_test::SetEnv("DISPLAY", c.display);
    varnolt_test::SetEnv("WAYLAND_DISPLAY", c.wayland);
    const SocketFile socket(c.socket, c.wayland != nullptr ? c.wayland : "wayland-0");
    ASSERT_TRUE(socket.Ok(c.socket));
    varnolt_test::SetEnv("XDG_RUNTIME_DIR", socket.Folder().c_str());
    std::optional<VirtualDisplay> x;
    std::optional<Compositor> wayland;
    std::optional<DeafXDisplay> deaf_x;
    std::string reason = c.reason;
    if (c.deaf_x) {
        deaf_x.emplace();
        ASSERT_FALSE(deaf_x->Name().empty()) << "no free X display number for a deaf display";
        varnolt_test::SetEnv("DISPLAY", deaf_x->Name().c_str());
        reason.replace(reason.find("{x}"), 3, deaf_x->Name());
    }
    if (c.working == Working::X) {
        x.emplace();
        ASSERT_FALSE(x->Name().empty()) << "Xvfb (package xvfb) did not start:\n" << x->Log();
        varnolt_test::SetEnv("DISPLAY", x->Name().c_str());
    } else if (c.working == Working::Wayland) {
        wayland.emplace(socket.Folder(), c.wayland);
        ASSERT_TRUE(wayland->Up()) << "weston (package weston) did not start:\n" << wayland->Log();
    }
    const capture::Result result = capture::Run("\"" VARNOLT_EXE "\"");
    ASSERT_TRUE(result.started) << varnolt_test::Describe(result);
    ASSERT_TRUE(result.exit_code_known) << "ended by a signal, as by Qt's abort\n"
                                        << varnolt_test::Describe(result);
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Varnolt needs a desktop session to show its window, but " + reason +
                              ".\n");
}

INSTANTIATE_TEST_SUITE_P(
    Startup, NoDesktop,
    ::testing::Values(
        NoDesktopCase{"NoDisplayAtAll", nullptr, nullptr, nullptr,
                      "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        NoDesktopCase{"DisplayThatCannotBeOpened", nullptr, ":7391", nullptr,
                      "the X display \":7391\" cannot be opened"},
        NoDesktopCase{"XcbAskedForWithoutDisplay", "xcb", nullptr, nullptr,
                      "QT_QPA_PLATFORM is \"xcb\", and DISPLAY is not set"},
        NoDesktopCase{"UnknownPlatform", "no-such-platform", nullptr, nullptr,
                      "the Qt platform \"no-such-platform\" (QT_QPA_PLATFORM) cannot be started"},
        NoDesktopCase{"WaylandWithoutItsSocket", "wayland", nullptr, "varnolt-test-0",
                      "QT_QPA_PLATFORM is \"wayland\", and the Wayland display \"varnolt-test-0\" "
                      "cannot be opened"},
        NoDesktopCase{"WaylandDisplayOnlyWithoutItsSocket", nullptr, nullptr, "varnolt-test-0",
                      "the Wayland display \"varnolt-test-0\" cannot be opened"},
        NoDesktopCase{"WaylandSocketThatRefuses", "wayland", nullptr, "varnolt-test-0",
                      "QT_QPA_PLATFORM is \"wayland\", and the Wayland display \"varnolt-test-0\" "
                      "cannot be opened",
                      Socket::Refusing},
        // Qt would wait for its answer for ever.
        NoDesktopCase{"WaylandSocketThatNeverAnswers", "wayland", nullptr, "varnolt-test-0",
                      "QT_QPA_PLATFORM is \"wayland\", and the Wayland display \"varnolt-test-0\" "
                      "does not answer",
                      Socket::Deaf},
        // Left to choose, Qt tries Wayland, then X: both are named.
        NoDesktopCase{"NeitherDisplayOfTheDefaultOpens", nullptr, ":7391", "varnolt-test-0",
                      "neither the Wayland display \"varnolt-test-0\" nor the X display \":7391\" "
                      "can be opened"},
        // The display that works is not the one Qt was asked for, and is not blamed.
        NoDesktopCase{"WaylandAskedForWithAWorkingXDisplay", "wayland", nullptr, nullptr,
                      "QT_QPA_PLATFORM is \"wayland\", and the Wayland display \"wayland-0\" "
                      "cannot be opened",
                      Socket::None, Working::X},
        NoDesktopCase{"XcbAskedForWithoutDisplayAndAWorkingWaylandDisplay", "xcb", nullptr,
                      "varnolt-test-0", "QT_QPA_PLATFORM is \"xcb\", and DISPLAY is not set",
                      Socket::None, Working::Wayland},
        NoDesktopCase{"XcbAskedForWithABadDisplayAndAWorkingWaylandDisplay", "xcb", ":7391",
                      "varnolt-test-0",
                      "QT_QPA_PLATFORM is \"xcb\", and the X display \":7391\" cannot be opened",
                      Socket::None, Working::Wayland},
        // Qt takes its platforms' names in any case.
        NoDesktopCase{"XcbInCapitalsWithoutDisplay", "XCB", nullptr, nullptr,
                      "QT_QPA_PLATFORM is \"XCB\", and DISPLAY is not set"},
        NoDesktopCase{"WaylandCapitalisedWithoutItsSocket", "Wayland", nullptr, "varnolt-test-0",
                      "QT_QPA_PLATFORM is \"Wayland\", and the Wayland display \"varnolt-test-0\" "
                      "cannot be opened"},
        NoDesktopCase{"ListInCapitalsNeitherOpens", "WAYLAND;XCB", ":7391", "varnolt-test-0",
                      "QT_QPA_PLATFORM is \"WAYLAND;XCB\", and neither the Wayland display "
                      "\"varnolt-test-0\" nor the X display \":7391\" can be opened"},
        // Wayland refuses at once and Qt goes on to X, which never answers:
        // X is what the start waits on.
        NoDesktopCase{"WaylandRefusesThenXNeverAnswers", "wayland;xcb", nullptr, nullptr,
                      "QT_QPA_PLATFORM is \"wayland;xcb\", and the X display \"{x}\" does not "
                      "answer",
                      Socket::Refusing, Working::None, true},
        NoDesktopCase{"XInCapitalsNeverAnswers", "XCB", nullptr, nullptr,
                      "QT_QPA_PLATFORM is \"XCB\", and the X display \"{x}\" does not answer",
                      Socket::None, Working::None, true}),
    varnolt_test::CaseName());

// The program's start-up watch: the whole start, to a running event loop, in
// this many seconds, or the one sentence.
constexpr int kStartWatchSeconds = 15;

// What serves a bus's address.
enum class Serves {
    Nothing, // no address given
    Running, // a dbus-daemon of the test's own
    Stopped, // the same, stopped (SIGSTOP): it takes connections and never answers
    Deaf,    // a socket that takes the connection and never reads
    // The first connection relayed to a running dbus-daemon, every later one
    // taken and never read: a bus that stops answering once it was asked.
    FirstOnly,
};

// Relays the first connection at `path` to the bus at `upstream` and holds
// every later one unread, on a thread of its own, until the object goes.
class FirstConnectionOnly {
public:
    FirstConnectionOnly(const std::string& path, const std::string& upstream) {
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(path);
        if (listening_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
            ::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listening_, 8) != 0)
            return;
        ok_ = true;
        relay_ = std::thread([this, upstream] { Serve(upstream); });
    }
    ~FirstConnectionOnly() {
        if (relay_.joinable()) {
            const char stop = 0;
            (void)!::write(stop_[1], &stop, 1);
            relay_.join();
        }
        for (int fd : {listening_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
        for (int fd : held_)
            ::close(fd);
    }
    FirstConnectionOnly(const FirstConnectionOnly&) = delete;
    FirstConnectionOnly& operator=(const FirstConnectionOnly&) = delete;

    bool Ok() const { return ok_; }

private:
    static sockaddr_un Address(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        return address;
    }

    void Serve(const std::string& upstream) {
        int client = -1;
        int bus = -1;
        bool relayed = false;
        for (;;) {
            pollfd fds[] = {{stop_[0], POLLIN, 0}, {listening_, POLLIN, 0}, {client, POLLIN, 0},
                            {bus, POLLIN, 0}};
            if (::poll(fds, 4, -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents != 0)
                break;
            if (fds[1].revents & POLLIN) {
                const int taken = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
                if (taken >= 0 && !relayed) {
                    relayed = true;
                    client = taken;
                    bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    const sockaddr_un address = Address(upstream);
                    if (bus >= 0)
                        (void)!::connect(bus, reinterpret_cast<const sockaddr*>(&address),
                                         sizeof(address));
                } else if (taken >= 0) {
                    held_.push_back(taken);
                }
            }
            for (const auto& [from, to] : {std::pair{2, bus}, std::pair{3, client}}) {
                if (fds[from].fd < 0 || fds[from].revents == 0)
                    continue;
                char buffer[4096];
                const ssize_t got = ::read(fds[from].fd, buffer, sizeof(buffer));
                if (got <= 0 || ::write(to, buffer, static_cast<std::size_t>(got)) != got) {
                    ::close(client);
                    ::close(bus);
                    client = bus = -1;
                    break;
                }
            }
        }
        for (int fd : {client, bus})
            if (fd >= 0)
                ::close(fd);
    }

    int listening_ = -1;
    int stop_[2] = {-1, -1};
    bool ok_ = false;
    std::vector<int> held_; // only the relay thread adds, before it is joined
    std::thread relay_;
};

// A bus address and what serves it, in a folder of its own.
class Bus {
public:
    explicit Bus(Serves serves)
        : serves_(serves), socket_(serves == Serves::Deaf ? Socket::Deaf : Socket::None, "bus") {
        if (serves == Serves::Deaf)
            address_ = "unix:path=" + socket_.Path();
        if (serves == Serves::Nothing || serves == Serves::Deaf)
            return;
        const std::string daemon_path =
            serves == Serves::FirstOnly ? socket_.Folder() + "/daemon" : socket_.Path();
        daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                 "--address=unix:path=" + daemon_path,
                                                 "--print-address=3"},
                        true, SIGKILL);
        address_ = daemon_->Line();
        stopped_ = serves == Serves::Stopped && !address_.empty() && daemon_->Stop();
        if (serves == Serves::FirstOnly && !address_.empty()) {
            relay_.emplace(socket_.Path(), daemon_path);
            address_ = "unix:path=" + socket_.Path();
        }
    }
    ~Bus() {
        relay_.reset();
        daemon_.reset();
        ::unlink((socket_.Folder() + "/daemon").c_str());
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // The precondition: the address is served as the case says.
    bool Ok() const {
        switch (serves_) {
        case Serves::Nothing:
            return true;
        case Serves::Running:
            return !address_.empty();
        case Serves::Stopped:
            return stopped_;
        case Serves::Deaf:
            return socket_.Ok(Socket::Deaf);
        case Serves::FirstOnly:
            return relay_ && relay_->Ok();
        }
        return false;
    }
    // Null when nothing serves.
    const char* Address() const { return serves_ == Serves::Nothing ? nullptr : address_.c_str(); }
    std::string Log() const { return daemon_ ? daemon_->Log() : ""; }

private:
    Serves serves_;
    SocketFile socket_;
    std::optional<Child> daemon_;
    std::optional<FirstConnectionOnly> relay_;
    std::string address_;
    bool stopped_ = false;
};

// The accessibility registry (org.a11y.Bus) on the session bus.
enum class Registry {
    None,
    Stopped, // at-spi-bus-launcher, stopped
    // One of the test's own (accessibility_registry.py), with accessibility
    // on: the case's accessibility bus is named by it, not by AT_SPI_BUS_ADDRESS.
    Names,
    // The same, but from its second answer on it names a bus that never answers.
    NamesADeafBusWhenAskedAgain,
};

struct BusCase {
    const char* name;
    Serves session;       // at DBUS_SESSION_BUS_ADDRESS
    Serves accessibility; // at AT_SPI_BUS_ADDRESS, or named by the registry
    Registry registry;
    // What does not answer, "{session}" and "{accessibility}" for the
    // addresses. A window case: the window shows, and this is said on standard
    // error (with null, nothing is). Otherwise: the one sentence, and status 1.
    bool window;
    const char* silent;
};

std::string Filled(std::string text, const char* session, const char* accessibility) {
    for (const auto& [mark, value] : {std::pair{std::string("{session}"), session},
                                      std::pair{std::string("{accessibility}"), accessibility}}) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, mark.size(), value != nullptr ? value : "");
    }
    return text;
}

class SilentBus : public ::testing::TestWithParam<BusCase> {
    SavedEnvironment saved_;
};

// Qt's accessibility bridge waits on the session bus and the accessibility
// bus as the form is built: a bus that never answers held the start, with no
// window and no word, for as long as it hung. Pressed by the test plugin, a
// start that goes on without it shows the window, runs the stand-in netstat
// and ends by itself, within the watch's time.
TEST_P(SilentBus, TheStartEndsWithinTheWatchSayingWhatDoesNotAnswer) {
    const BusCase& c = GetParam();
    const SocketFile runtime(Socket::None, "unused");
    ASSERT_TRUE(runtime.Ok(Socket::None));
    varnolt_test::SetEnv("XDG_RUNTIME_DIR", runtime.Folder().c_str());
    const Bus session(c.session);
    ASSERT_TRUE(session.Ok()) << "dbus-daemon (package dbus-daemon) did not start or stop:\n"
                              << session.Log();
    const Bus accessibility(c.accessibility);
    ASSERT_TRUE(accessibility.Ok()) << "dbus-daemon (package dbus-daemon) did not start or stop:\n"
                                    << accessibility.Log();
    varnolt_test::SetEnv("DBUS_SESSION_BUS_ADDRESS", session.Address());
    const bool named =
        c.registry == Registry::Names || c.registry == Registry::NamesADeafBusWhenAskedAgain;
    varnolt_test::SetEnv("AT_SPI_BUS_ADDRESS", named ? nullptr : accessibility.Address());
    // Started with no display, so that it puts no address on the root window.
    varnolt_test::SetEnv("DISPLAY", nullptr);
    std::optional<Child> registry;
    std::optional<Bus> deaf;
    if (named) {
        std::vector<std::string> args{"/usr/bin/python3", VARNOLT_REGISTRY,
                                      accessibility.Address()};
        if (c.registry == Registry::NamesADeafBusWhenAskedAgain) {
            deaf.emplace(Serves::Deaf);
            ASSERT_TRUE(deaf->Ok());
            args.emplace_back(deaf->Address());
        }
        registry.emplace(args, true);
        ASSERT_EQ(registry->Line(), "ready")
            << "the registry (package python3-gi) did not take org.a11y.Bus:\n"
            << registry->Log();
    }
    if (c.registry == Registry::Stopped) {
        registry.emplace(std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher"}, false);
        const std::string asked =
            "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            "org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus";
        capture::Result owned;
        for (int i = 0; i < 100 && owned.out.find("boolean true") == std::string::npos; ++i) {
            if (i > 0)
                ::usleep(100000);
            owned = capture::Run(asked);
            ASSERT_TRUE(owned.started && owned.exit_code_known && owned.exit_code == 0)
                << asked << "\n" << varnolt_test::Describe(owned);
        }
        ASSERT_NE(owned.out.find("boolean true"), std::string::npos)
            << "at-spi-bus-launcher (package at-spi2-core) did not take org.a11y.Bus:\n"
            << registry->Log();
        ASSERT_TRUE(registry->Stop());
    }
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb (package xvfb) did not start:\n" << display.Log();
    PressedOnX(display.Name());

    // A window case is over within the watch's time; the sentence comes when
    // the watch ends, so it gets a few seconds more.
    const int limit = kStartWatchSeconds + (c.window ? 0 : 5);
    const capture::Result result = capture::Run("timeout -k 5 " + std::to_string(limit) +
                                                " \"" VARNOLT_EXE "\"");
    ASSERT_TRUE(result.exit_code_known) << varnolt_test::Describe(result);
    ASSERT_NE(result.exit_code, 124u) << "still waiting after " << limit << " s\n"
                                      << varnolt_test::Describe(result);
    const std::string silent =
        c.silent != nullptr ? Filled(c.silent, session.Address(), accessibility.Address()) : "";
    if (named) {
        // Qt's bridge took the bus the program was told of; it never asked again.
        const std::string log = registry->Log();
        EXPECT_EQ(log, "GetAddress 1: " + std::string(accessibility.Address()) + "\n");
    }
    if (c.window) {
        EXPECT_EQ(result.exit_code, 0u) << varnolt_test::Describe(result);
        EXPECT_EQ(result.out, "pressed\n");
        EXPECT_EQ(result.err, (c.silent == nullptr
                                   ? std::string()
                                   : "Varnolt: " + silent +
                                         " does not answer; the window is shown without "
                                         "accessibility, and screen readers cannot read it.\n") +
                                  "desktop file name: varnolt\n");
    } else {
        EXPECT_EQ(result.exit_code, 1u) << varnolt_test::Describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Varnolt needs a desktop session to show its window, but " + silent +
                                  " does not answer.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Startup, SilentBus,
    ::testing::Values(
        BusCase{"SessionBusStopped", Serves::Stopped, Serves::Nothing, Registry::None, true,
                "the session bus \"{session}\""},
        BusCase{"SessionBusSocketThatNeverAnswers", Serves::Deaf, Serves::Nothing,
                Registry::None, true, "the session bus \"{session}\""},
        BusCase{"AccessibilityBusStopped", Serves::Running, Serves::Stopped, Registry::None,
                true, "the accessibility bus \"{accessibility}\""},
        BusCase{"AccessibilityBusSocketThatNeverAnswers", Serves::Running, Serves::Deaf,
                Registry::None, true, "the accessibility bus \"{accessibility}\""},
        BusCase{"AccessibilityRegistryStopped", Serves::Running, Serves::Nothing,
                Registry::Stopped, true,
                "the accessibility registry (org.a11y.Bus) on the session bus"},
        // Answered when the program asks it first, silent to any later
        // connection: with no accessibility to go to, the bridge is made
        // without a session bus, and nothing of Qt's asks it again.
        BusCase{"SessionBusThatStopsAnsweringOnceAsked", Serves::FirstOnly, Serves::Nothing,
                Registry::None, true, nullptr},
        // The registry names a working bus to the program and a silent one
        // to anyone asking after: the bridge goes to the one the program
        // asked, with accessibility, and never asks the registry.
        BusCase{"RegistryThatNamesADeafBusWhenAskedAgain", Serves::Running, Serves::Running,
                Registry::NamesADeafBusWhenAskedAgain, true, nullptr},
        // The bus the registry names answers the program, then not the
        // bridge's own connection: nothing but the watch ends the wait, and
        // the sentence names that bus.
        BusCase{"AccessibilityBusThatStopsAnsweringOnceAsked", Serves::Running,
                Serves::FirstOnly, Registry::Names, false,
                "the accessibility bus \"{accessibility}\""}),
    varnolt_test::CaseName());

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
    ASSERT_FALSE(display.Name().empty()) << "Xvfb (package xvfb) did not start:\n" << display.Log();
    PressedOnX(display.Name());
    // Qt warns as it starts that it falls back to a runtime folder of its own.
    varnolt_test::SetEnv("XDG_RUNTIME_DIR", nullptr);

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
