// How wide a message box is made for its caption: the rule both backends
// apply to what each measures in its own title font and metrics.
#include "ui/forms.h"

#include "support/cases.h"

#include <gtest/gtest.h>

namespace {

using varnolt_test::operator<<;

struct TitleBarCase {
    const char* name;
    int caption_width;
    int title_button_width;
    int width;
};

class TitleBar : public ::testing::TestWithParam<TitleBarCase> {};

TEST_P(TitleBar, HoldsTheCaptionTheIconAndThreeButtons) {
    const TitleBarCase& c = GetParam();
    EXPECT_EQ(ui::detail::TitleBarWidthFor(c.caption_width, c.title_button_width), c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TitleBar,
    ::testing::Values(
        // Windows' classic metrics: 18-pixel buttons, a 260-pixel caption.
        TitleBarCase{"ClassicWindows", 260, 18, 332},
        TitleBarCase{"LargeTitleBar", 260, 36, 404},
        TitleBarCase{"EmptyCaptionStillHoldsTheButtons", 0, 18, 72},
        TitleBarCase{"NothingMeasured", 0, 0, 0}),
    varnolt_test::CaseName());

} // namespace
