// The Linux program started where no window can be shown: one sentence on
// standard error and exit status 1, never Qt's abort.
#include "support/cases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using varnolt_test::operator<<;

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
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.push_back(value != nullptr ? std::make_pair(true, std::string(value))
                                              : std::make_pair(false, std::string()));
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kVariables); ++i)
            varnolt_test::SetEnv(kVariables[i],
                                 saved_[i].first ? saved_[i].second.c_str() : nullptr);
    }

    static constexpr const char* kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                                 "XDG_RUNTIME_DIR"};
    std::vector<std::pair<bool, std::string>> saved_;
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

} // namespace
