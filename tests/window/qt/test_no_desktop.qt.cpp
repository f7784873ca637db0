// The Linux program started where no window can be shown: one sentence on
// standard error and exit status 1, never Qt's abort.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct NoDesktopCase {
    const char* name;
    const char* platform; // QT_QPA_PLATFORM, null for unset
    const char* display;
    const char* wayland;
    const char* reason;
    friend std::ostream& operator<<(std::ostream& os, const NoDesktopCase& c) {
        return os << c.name;
    }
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

    static constexpr const char* kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::pair<bool, std::string>> saved_;
};

TEST_P(NoDesktop, OneSentenceAndStatusOne) {
    const NoDesktopCase& c = GetParam();
    varnolt_test::SetEnv("QT_QPA_PLATFORM", c.platform);
    varnolt_test::SetEnv("DISPLAY", c.display);
    varnolt_test::SetEnv("WAYLAND_DISPLAY", c.wayland);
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
                      "the Qt platform \"no-such-platform\" (QT_QPA_PLATFORM) cannot be started"}),
    [](const ::testing::TestParamInfo<NoDesktopCase>& info) { return info.param.name; });

} // namespace
