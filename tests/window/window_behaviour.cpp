// The window's behaviour, the same on every backend: a press shows what netstat
// printed, line by line; a second press replaces the first; a failed command
// leaves the box empty; a command that cannot start gets its box; an exception
// out of the handler gets the application's box. Compiled into each backend's
// window test program, which supplies window_driver.h.
#include "support/cases.h"
#include "support/form_probe.h"
#include "support/shown_texts.h"
#include "support/test_support.h"
#include "window/window_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using varnolt_test::operator<<;

const std::string kCannotStartCaption = varnolt_test::kCannotStartUtf8;

// `lines` written with LF breaks, as the text box holds them.
std::string Shown(const std::string& lines) {
    std::string shown;
    for (const char c : lines) {
        if (c == '\n')
            shown += window_test::kLineBreak;
        else
            shown += c;
    }
    return shown;
}

class Behaviour : public window_test::WindowTest {};

// --- A press ---------------------------------------------------------------------

struct PressCase {
    const char* name;
    std::string out;
    int exit_code;
    std::string shown; // with LF breaks
};

class Press : public Behaviour, public ::testing::WithParamInterface<PressCase> {};

TEST_P(Press, ShowsWhatNetstatPrintedLineByLine) {
    const PressCase& c = GetParam();
    PressWhileNetstatWrites(c.out, c.exit_code);
    EXPECT_EQ(BoxText(), Shown(c.shown));
    EXPECT_TRUE(boxes_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Press,
    ::testing::Values(PressCase{"NothingPrinted", "", 0, ""},
                      PressCase{"CrLf", "a\r\nb\r\n", 0, "a\nb\n"},
                      PressCase{"LoneLf", "a\nb\n", 0, "a\nb\n"},
                      PressCase{"LoneCr", "a\rb", 0, "a\nb\n"},
                      PressCase{"LfCrIsTwoBreaks", "a\n\rb", 0, "a\n\nb\n"},
                      PressCase{"CrCrLfGivesAnEmptyLine", "a\r\r\nb\r\n\r\n", 0, "a\n\nb\n\n"},
                      PressCase{"NulEndsTheText", "ab\r\ncd\0ef\r\n"s, 0, "ab\ncd\n"},
                      PressCase{"NulAfterABreak", "ab\r\n\0cd"s, 0, "ab\n"},
                      PressCase{"ExitOneLeavesTheBoxEmptySilently", "a\r\nb\r\n", 1, ""}),
    varnolt_test::CaseName());

TEST_F(Behaviour, SecondPressReplacesTheFirst) {
    PressWhileNetstatWrites("first 1\r\nfirst 2\r\nfirst 3\r\n");
    ASSERT_EQ(BoxText(), Shown("first 1\nfirst 2\nfirst 3\n"));
    PressWhileNetstatWrites("second\r\n");
    EXPECT_EQ(BoxText(), Shown("second\n"));
}

TEST_F(Behaviour, NonZeroExitEmptiesWhatAnEarlierPressShowed) {
    PressWhileNetstatWrites("before\r\n");
    PressWhileNetstatWrites("partial\r\n", 1);
    EXPECT_EQ(BoxText(), "");
    EXPECT_TRUE(boxes_.empty());
}

// --- When the command cannot be started ----------------------------------------------

TEST_F(Behaviour, CommandThatCannotStartShowsItsBoxOverTheButtonAndLeavesTheTextEmpty) {
    PressWhileNetstatWrites("before\r\n");
    {
        const std::shared_ptr<void> unstartable = window_test::NetstatThatCannotStart();
        window_test::Click(*frmVarnolt);
    }
    EXPECT_EQ(BoxText(), "");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, kCannotStartCaption);
    EXPECT_EQ(boxes_[0].text, window_test::kNetstatCommandLine);
    EXPECT_EQ(boxes_[0].icon, ui::MessageBoxIcon::Error);
    EXPECT_EQ(ui::FocusedWindow(), boxes_[0].owner) << "owned by the focused window";
}

TEST_F(Behaviour, RunCapturedWithAMissingProgramLeavesTheListsAndNoHandleBehind) {
    const std::string command_line = "varnolt-no-such-program -a -n";
    ui::TStringList output;
    ui::TStringList errors;
    output.Add("kept out");
    errors.Add("kept err");
    const long handles_before = varnolt_test::OpenHandleCount();

    EXPECT_FALSE(TfrmVarnoltProbe::RunCaptured(*frmVarnolt, command_line, output, errors));

    EXPECT_EQ(varnolt_test::OpenHandleCount(), handles_before);
    EXPECT_EQ(output.JoinedWithBreaks("|"), "kept out|");
    EXPECT_EQ(errors.JoinedWithBreaks("|"), "kept err|");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, command_line);
    EXPECT_EQ(boxes_[0].caption, kCannotStartCaption);
}

// --- An exception out of the handler ---------------------------------------------------

struct EscapeCase {
    const char* name;
    std::function<void()> raise;
    std::string message;
};

class Escape : public Behaviour, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(Escape, GoesToTheApplicationsBoxAndTheWindowStaysUsable) {
    const ui::TNotifyEvent handler = frmVarnolt->cmdShowIT->OnClick;
    const std::function<void()> raise = GetParam().raise;
    frmVarnolt->cmdShowIT->OnClick = [raise](ui::TObject*) { raise(); };
    window_test::Click(*frmVarnolt);

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, application_->Title());
    EXPECT_EQ(boxes_[0].text, GetParam().message);
    EXPECT_EQ(boxes_[0].owner, frmVarnolt->Handle());
    EXPECT_EQ(boxes_[0].icon, ui::MessageBoxIcon::Error);

    frmVarnolt->cmdShowIT->OnClick = handler;
    PressWhileNetstatWrites("still working\r\n");
    EXPECT_EQ(BoxText(), Shown("still working\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, Escape,
    ::testing::Values(EscapeCase{"RuntimeError", [] { throw std::runtime_error("Kaputt"); },
                                 "Kaputt."},
                      EscapeCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "Out of memory."},
                      EscapeCase{"NotAnException", [] { throw 42; }, "Unknown exception."}),
    varnolt_test::CaseName());

} // namespace
