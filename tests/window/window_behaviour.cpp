// The window's behaviour, the same on every backend: a press shows what netstat
// printed, line by line; a second press replaces the first; a failed command
// leaves the box empty; a command that cannot start gets its box; an exception
// out of the handler gets the application's box. The controls stand where the
// description puts them, the keyboard reaches both, and a window smaller than
// its controls scrolls them, by its bars, the wheel and the focus. Compiled
// into each backend's window test program, which supplies window_driver.h.
#include "support/cases.h"
#include "support/form_probe.h"
#include "support/shown_texts.h"
#include "support/test_support.h"
#include "window/window_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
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

// Enough output to be made ready for the box while the command runs, and
// then exit 1: the box is left empty all the same, and the next press shows
// its own lines only.
TEST_F(Behaviour, NonZeroExitAfterMuchOutputLeavesTheBoxEmpty) {
    PressWhileNetstatWrites("before\r\n");
    varnolt_test::SetEnv("VARNOLT_STANDIN", "--out-pattern 300000 --exit 1");
    window_test::Click(*frmVarnolt);
    EXPECT_EQ(BoxText(), "");
    EXPECT_TRUE(boxes_.empty());
    PressWhileNetstatWrites("after\r\n");
    EXPECT_EQ(BoxText(), Shown("after\n"));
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
    EXPECT_EQ(boxes_[0].text, kNetstatCommandLine);
    EXPECT_EQ(boxes_[0].icon, ui::MessageBoxIcon::Error);
    EXPECT_EQ(ui::FocusedWindow(), boxes_[0].owner) << "owned by the focused window";
}

// The collected box stands where the modal one would, inside the press: a
// press that reaches the button while it is open (on Linux an accessible
// action, on Windows a queued click) runs no press of its own, and once it is
// closed the button presses again.
TEST_F(Behaviour, PressWhileTheBoxOfAPressIsOpenRunsNoPress) {
    ui::SetMessageBoxHook([this](const ui::MessageBoxRequest& box) {
        boxes_.push_back(box);
        if (boxes_.size() < 3) // where a nested press would stop
            window_test::Click(*frmVarnolt);
    });
    {
        const std::shared_ptr<void> unstartable = window_test::NetstatThatCannotStart();
        window_test::Click(*frmVarnolt);
    }
    EXPECT_EQ(boxes_.size(), 1u);
    PressWhileNetstatWrites("after\r\n");
    EXPECT_EQ(BoxText(), Shown("after\n"));
    EXPECT_EQ(boxes_.size(), 1u);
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

// A handler that gives its button another handler goes on running as itself:
// what it holds (here, the last owner of `held`) lives until it returns, and
// the next press runs the new handler.
TEST_F(Behaviour, HandlerThatReplacesItsOwnEventRunsToItsEnd) {
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = held;
    bool held_to_the_end = false;
    int replacement_ran = 0;
    frmVarnolt->cmdShowIT->OnClick = [held = std::move(held), &watched, &held_to_the_end,
                                      &replacement_ran](ui::TObject*) {
        frmVarnolt->cmdShowIT->OnClick = [&replacement_ran](ui::TObject*) { ++replacement_ran; };
        held_to_the_end = !watched.expired();
    };
    window_test::Click(*frmVarnolt);
    EXPECT_TRUE(held_to_the_end);
    EXPECT_TRUE(watched.expired()) << "the replaced handler is gone once it has returned";
    EXPECT_EQ(replacement_ran, 0);
    window_test::Click(*frmVarnolt);
    EXPECT_EQ(replacement_ran, 1);
    EXPECT_TRUE(boxes_.empty());
}

// --- Built from the description ----------------------------------------------

struct ControlCase {
    const char* name;
    ui::TBounds bounds;
    int tab_order;
};

TEST_F(Behaviour, ControlsSitAtTheirDesignBoundsInDescriptionOrder) {
    const ControlCase expected[] = {
        {"cmdShowIT", {16, 304, 89, 25}, 0},
        {"TAusgabe", {16, 8, 473, 289}, 1},
    };
    const auto& controls = frmVarnolt->Controls();
    ASSERT_EQ(controls.size(), std::size(expected));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(controls[i]->Name(), expected[i].name);
        EXPECT_EQ(controls[i]->Bounds(), expected[i].bounds);
        EXPECT_EQ(controls[i]->TabOrder(), expected[i].tab_order);
        EXPECT_TRUE(controls[i]->TabStop());
        // Right in the window, with no container a screen reader would walk through.
        EXPECT_EQ(window_test::ParentOf(*controls[i]), frmVarnolt->Handle());
    }
    EXPECT_EQ(controls[0].get(), frmVarnolt->cmdShowIT);
    EXPECT_EQ(controls[1].get(), frmVarnolt->TAusgabe);
}

// What a person sees of the window as described: its caption, the button's,
// the box's one stored empty line and both of the box's bars while it is
// empty; a line wider than the box stays whole, with the sideways bar to reach
// its end.
TEST_F(Behaviour, LooksAsTheDescriptionSays) {
    EXPECT_EQ(frmVarnolt->Caption(), varnolt_test::kCaption);
    EXPECT_EQ(frmVarnolt->cmdShowIT->Caption(), "Show IT");
    EXPECT_EQ(BoxText(), Shown("\n"));
    const window_test::BoxBars bars = window_test::BarsShown(*frmVarnolt->TAusgabe);
    EXPECT_TRUE(bars.horizontal);
    EXPECT_TRUE(bars.vertical);
    EXPECT_FALSE(window_test::ScrollsSideways(*frmVarnolt->TAusgabe));

    const std::string wide(3000, 'w');
    PressWhileNetstatWrites(wide + "\r\nnext\r\n");
    EXPECT_EQ(BoxText(), Shown(wide + "\nnext\n"));
    EXPECT_FALSE(window_test::AnyLineWraps(*frmVarnolt->TAusgabe));
    EXPECT_TRUE(window_test::ScrollsSideways(*frmVarnolt->TAusgabe));
}

// A form of the tests' own (forms/font_style.form) in every style the stored
// font can have.
class TfrmFontStyle : public ui::TForm {
public:
    ui::TButton* cmdStyled = nullptr;
    ui::TMemo* memStyled = nullptr;

    static const char* ClassName() { return "TfrmFontStyle"; }
    static void Publish(ui::TPublisher<TfrmFontStyle>& publish) {
        publish.Field("cmdStyled", &TfrmFontStyle::cmdStyled);
        publish.Field("memStyled", &TfrmFontStyle::memStyled);
    }
};

// The controls' text is drawn at the described character height (11 pixels
// at the designed 96 DPI) and in the described style: plain in the program's
// window, bold, italic, underlined and struck out in the styled form. Which
// family each platform draws: its own window tests.
TEST_F(Behaviour, ControlsDrawTheDescribedFontHeightAndStyle) {
    TfrmFontStyle* styled = nullptr;
    application_->CreateForm(styled);
    for (const auto& [form, style] : {std::pair<ui::TForm*, bool>{frmVarnolt, false},
                                      std::pair<ui::TForm*, bool>{styled, true}}) {
        ASSERT_EQ(form->Controls().size(), 2u) << form->Name();
        for (const auto& control : form->Controls()) {
            SCOPED_TRACE(control->Name());
            const window_test::DrawnFont font = window_test::FontDrawn(*control);
            EXPECT_EQ(font.pixel_height, 11) << font.family;
            EXPECT_EQ(font.bold, style);
            EXPECT_EQ(font.italic, style);
            EXPECT_EQ(font.underline, style);
            EXPECT_EQ(font.strike_out, style);
        }
    }
}

// --- The keyboard ------------------------------------------------------------------

using window_test::Key;

// The part of a control a person sees in the client area the bars leave: all
// of it, or where it is longer than the view, its leading edge.
::testing::AssertionResult InView(const ui::TBounds& control, const window_test::Scrolled& view) {
    const auto shows = [](int start, int length, int page) {
        return length <= page ? start >= 0 && start + length <= page : start >= 0 && start < page;
    };
    if (shows(control.left, control.width, view.view_width) &&
        shows(control.top, control.height, view.view_height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at " << control.left << "," << control.top << " sized " << control.width << "x"
           << control.height << ", outside the view of " << view.view_width << "x"
           << view.view_height << " scrolled to " << view.x << "," << view.y;
}

enum class Step { Tab, ShiftTab, AwayAndBack };

struct FocusCase {
    const char* name;
    int client_width; // 0: as designed
    int client_height;
    std::vector<Step> steps;
    bool on_button; // else on the text box
};

class Focus : public Behaviour, public ::testing::WithParamInterface<FocusCase> {};

// Each control gets the focus from the keyboard in tab order, and a small
// window scrolls it into view, as a form with auto-scroll does.
TEST_P(Focus, FollowsTheTabOrderAndComesIntoView) {
    const FocusCase& c = GetParam();
    if (c.client_width != 0)
        window_test::SetClientSize(*frmVarnolt, c.client_width, c.client_height);
    for (const Step step : c.steps) {
        if (step == Step::AwayAndBack) {
            window_test::AwayAndBack(*frmVarnolt);
        } else {
            window_test::PressKey(step == Step::Tab ? Key::Tab : Key::ShiftTab);
        }
    }
    ui::TControl* expected = c.on_button ? static_cast<ui::TControl*>(frmVarnolt->cmdShowIT)
                                         : frmVarnolt->TAusgabe;
    ASSERT_EQ(window_test::FocusedControl(*frmVarnolt), expected);
    EXPECT_TRUE(InView(expected->Bounds(), window_test::ScrollState(*frmVarnolt)));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Focus,
    ::testing::Values(FocusCase{"StartsOnTheButton", 0, 0, {}, true},
                      FocusCase{"TabToTheBox", 0, 0, {Step::Tab}, false},
                      FocusCase{"TabTabBackToTheButton", 0, 0, {Step::Tab, Step::Tab}, true},
                      FocusCase{"ShiftTabToTheBox", 0, 0, {Step::ShiftTab}, false},
                      FocusCase{"TabShiftTabBack", 0, 0, {Step::Tab, Step::ShiftTab}, true},
                      FocusCase{"AwayAndBackKeepsItsFocus", 0, 0, {Step::Tab, Step::AwayAndBack}, false},
                      // 300 x 200: the button lies below the view until it has the focus.
                      FocusCase{"SmallTabToTheBox", 300, 200, {Step::Tab}, false},
                      FocusCase{"SmallTabTabToTheButton", 300, 200, {Step::Tab, Step::Tab}, true},
                      FocusCase{"SmallShiftTabShiftTabToTheButton",
                                300,
                                200,
                                {Step::ShiftTab, Step::ShiftTab},
                                true},
                      FocusCase{"SmallTabTabShiftTabToTheBox",
                                300,
                                200,
                                {Step::Tab, Step::Tab, Step::ShiftTab},
                                false},
                      FocusCase{"SmallActivatedWithTheFocusOnTheButton", 300, 200, {Step::AwayAndBack},
                                true}),
    varnolt_test::CaseName());

// A click gives the focus to what the person sees already: the box, clicked
// where it shows in a small window scrolled to its end, is not scrolled back
// to its top left corner, as Tab would scroll it.
TEST_F(Behaviour, ClickedControlIsNotScrolledIntoView) {
    window_test::SetClientSize(*frmVarnolt, 300, 200);
    window_test::ScrollToEnd(*frmVarnolt);
    const window_test::Scrolled before = window_test::ScrollState(*frmVarnolt);
    ASSERT_FALSE(InView(frmVarnolt->TAusgabe->Bounds(), before));
    window_test::ClickOn(*frmVarnolt->TAusgabe);
    ASSERT_EQ(window_test::FocusedControl(*frmVarnolt), frmVarnolt->TAusgabe);
    const window_test::Scrolled after = window_test::ScrollState(*frmVarnolt);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

// A form of the tests' own (forms/tab_stops.form) whose first control in tab
// order is no tab stop.
class TfrmTabStops : public ui::TForm {
public:
    ui::TButton* cmdPassedBy = nullptr;
    ui::TButton* cmdFirst = nullptr;
    ui::TMemo* memLast = nullptr;

    static const char* ClassName() { return "TfrmTabStops"; }
    static void Publish(ui::TPublisher<TfrmTabStops>& publish) {
        publish.Field("cmdPassedBy", &TfrmTabStops::cmdPassedBy);
        publish.Field("cmdFirst", &TfrmTabStops::cmdFirst);
        publish.Field("memLast", &TfrmTabStops::memLast);
    }
};

struct TabStopCase {
    const char* name;
    std::vector<Key> keys;
    const char* focused; // the control's name
};

class TabStopOff : public Behaviour, public ::testing::WithParamInterface<TabStopCase> {};

// Tab and Shift+Tab pass a control with TabStop = False by, and so does the
// first focus; a click still reaches it.
TEST_P(TabStopOff, IsPassedByTheKeyboard) {
    TfrmTabStops* form = nullptr;
    application_->CreateForm(form);
    ASSERT_FALSE(form->cmdPassedBy->TabStop());
    window_test::ShowAndActivate(*form);
    for (const Key key : GetParam().keys)
        window_test::PressKey(key);
    const ui::TControl* focused = window_test::FocusedControl(*form);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Name(), GetParam().focused);

    window_test::ClickOn(*form->cmdPassedBy);
    EXPECT_EQ(window_test::FocusedControl(*form), form->cmdPassedBy);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TabStopOff,
    ::testing::Values(TabStopCase{"FirstFocus", {}, "cmdFirst"},
                      TabStopCase{"Tab", {Key::Tab}, "memLast"},
                      TabStopCase{"TabTab", {Key::Tab, Key::Tab}, "cmdFirst"},
                      TabStopCase{"ShiftTab", {Key::ShiftTab}, "memLast"},
                      TabStopCase{"ShiftTabShiftTab", {Key::ShiftTab, Key::ShiftTab}, "cmdFirst"}),
    varnolt_test::CaseName());

struct KeyCase {
    const char* name;
    Key key;
    bool on_button; // else on the text box
    int clicks;
};

class PressKey : public Behaviour, public ::testing::WithParamInterface<KeyCase> {};

// Not the window's default button: Enter in the text box leaves it alone, and
// Escape closes nothing.
TEST_P(PressKey, PressesTheButtonOnlyWhileItHasTheFocus) {
    const KeyCase& c = GetParam();
    int clicks = 0;
    frmVarnolt->cmdShowIT->OnClick = [&clicks](ui::TObject*) { ++clicks; };
    ui::TControl& target = c.on_button ? static_cast<ui::TControl&>(*frmVarnolt->cmdShowIT)
                                       : *frmVarnolt->TAusgabe;
    window_test::Focus(target);
    ASSERT_EQ(window_test::FocusedControl(*frmVarnolt), &target);
    window_test::PressKey(c.key);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(window_test::FocusedControl(*frmVarnolt), &target) << "the window is still there";
}

INSTANTIATE_TEST_SUITE_P(Keys, PressKey,
                         ::testing::Values(KeyCase{"ReturnOnButton", Key::Return, true, 1},
                                           KeyCase{"KeypadEnterOnButton", Key::KeypadEnter, true, 1},
                                           KeyCase{"SpaceOnButton", Key::Space, true, 1},
                                           KeyCase{"EscapeOnButton", Key::Escape, true, 0},
                                           KeyCase{"ReturnInTheBox", Key::Return, false, 0},
                                           KeyCase{"KeypadEnterInTheBox", Key::KeypadEnter, false, 0},
                                           KeyCase{"SpaceInTheBox", Key::Space, false, 0},
                                           KeyCase{"EscapeInTheBox", Key::Escape, false, 0}),
                         varnolt_test::CaseName());

TEST_F(Behaviour, TypingCannotChangeTheBox) {
    PressWhileNetstatWrites("keep\r\n");
    window_test::PutOnClipboard("pasted");
    window_test::Focus(*frmVarnolt->TAusgabe);
    window_test::PressKey(Key::CtrlA); // all selected, typing would replace it all
    window_test::Type("typed");
    for (const Key key :
         {Key::Backspace, Key::Delete, Key::Return, Key::CtrlA, Key::CtrlX, Key::CtrlV})
        window_test::PressKey(key);
    EXPECT_EQ(BoxText(), Shown("keep\n"));
}

// --- A window smaller than its controls -----------------------------------------------

const ui::TBounds kButtonBounds{16, 304, 89, 25};
const ui::TBounds kBoxBounds{16, 8, 473, 289};

struct ClientSizeCase {
    const char* name;
    int width;
    int height;
    bool horizontal_bar;
    bool vertical_bar;
};

class ClientSize : public Behaviour, public ::testing::WithParamInterface<ClientSizeCase> {};

// The controls need 489 by 329 from the client origin: below that the window
// shows its own bars and scrolls them, anchored top left, never resized.
TEST_P(ClientSize, BarsOnlyBelowWhatTheControlsNeedAndTheirRangeIsTheControlsExtent) {
    const ClientSizeCase& c = GetParam();
    window_test::SetClientSize(*frmVarnolt, c.width, c.height);
    const window_test::Scrolled state = window_test::ScrollState(*frmVarnolt);
    EXPECT_EQ(state.horizontal_bar, c.horizontal_bar);
    EXPECT_EQ(state.vertical_bar, c.vertical_bar);
    EXPECT_EQ(frmVarnolt->cmdShowIT->Bounds(), kButtonBounds);
    EXPECT_EQ(frmVarnolt->TAusgabe->Bounds(), kBoxBounds);

    // Scrolled to the end, the controls' far edges meet the bars; moved, not resized.
    window_test::ScrollToEnd(*frmVarnolt);
    const ui::TBounds box = frmVarnolt->TAusgabe->Bounds();
    const ui::TBounds button = frmVarnolt->cmdShowIT->Bounds();
    EXPECT_EQ(box.width, kBoxBounds.width);
    EXPECT_EQ(button.height, kButtonBounds.height);
    if (c.horizontal_bar) {
        EXPECT_EQ(box.left + box.width, state.view_width) << "489 wide in all";
    }
    if (c.vertical_bar) {
        EXPECT_EQ(button.top + button.height, state.view_height) << "329 high in all";
    }
    window_test::ScrollToStart(*frmVarnolt);
    EXPECT_EQ(frmVarnolt->TAusgabe->Bounds(), kBoxBounds);
    EXPECT_EQ(frmVarnolt->cmdShowIT->Bounds(), kButtonBounds);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ClientSize,
    ::testing::Values(ClientSizeCase{"AsDesigned", 511, 346, false, false},
                      ClientSizeCase{"ExactlyTheExtent", 489, 329, false, false},
                      ClientSizeCase{"Larger", 800, 600, false, false},
                      ClientSizeCase{"MuchLarger", 900, 700, false, false},
                      ClientSizeCase{"Narrower", 400, 346, true, false},
                      ClientSizeCase{"OnePixelTooNarrow", 488, 400, true, false},
                      ClientSizeCase{"Lower", 511, 250, false, true},
                      ClientSizeCase{"OnePixelTooLow", 600, 328, false, true},
                      // Too low only, but the vertical bar then takes the width.
                      ClientSizeCase{"TooLowAndBarelyWideEnough", 495, 320, true, true},
                      // Too narrow only, but the horizontal bar then takes the height.
                      ClientSizeCase{"TooNarrowAndBarelyHighEnough", 480, 340, true, true},
                      ClientSizeCase{"Smaller", 300, 200, true, true}),
    varnolt_test::CaseName());

TEST_F(Behaviour, GrowingPutsScrolledControlsBack) {
    window_test::SetClientSize(*frmVarnolt, 300, 200);
    window_test::ScrollToEnd(*frmVarnolt);
    ASSERT_FALSE(frmVarnolt->cmdShowIT->Bounds() == kButtonBounds);
    window_test::SetClientSize(*frmVarnolt, 800, 600);
    EXPECT_EQ(frmVarnolt->TAusgabe->Bounds(), kBoxBounds);
    EXPECT_EQ(frmVarnolt->cmdShowIT->Bounds(), kButtonBounds);
}

constexpr int kToTheEnd = 1000; // more notches than the range has

struct WheelCase {
    const char* name;
    std::vector<int> turns; // 120 a notch, positive away from the user
    int notches_down;       // how far it scrolls, in notches; kToTheEnd: to the end
};

class Wheel : public Behaviour, public ::testing::WithParamInterface<WheelCase> {};

// Over the window's own area, at 300 x 200, a notch goes the platform's usual
// step, parts of a notch add up, and the range holds.
TEST_P(Wheel, ScrollsByThePlatformsStepANotch) {
    window_test::SetClientSize(*frmVarnolt, 300, 200);
    ASSERT_GE(window_test::NotchPixels(), 20) << "the system's wheel setting";
    for (const int turn : GetParam().turns)
        window_test::TurnWheel(*frmVarnolt, turn);
    const window_test::Scrolled state = window_test::ScrollState(*frmVarnolt);
    // A range of more than a notch, or the clamp below would hide a wheel that
    // does nothing.
    ASSERT_GT(state.maximum_y, window_test::NotchPixels());
    EXPECT_EQ(state.y,
              std::min(GetParam().notches_down * window_test::NotchPixels(), state.maximum_y));
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(frmVarnolt->cmdShowIT->Bounds().top, kButtonBounds.top - state.y);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, Wheel,
    ::testing::Values(WheelCase{"OneNotchDown", {-120}, 1},
                      WheelCase{"TwoHalfNotchesMakeOne", {-60, -60}, 1},
                      WheelCase{"TwoDownOneUp", {-120, -120, 120}, 1},
                      WheelCase{"UpAtTheTopStays", {120}, 0},
                      WheelCase{"ManyNotchesStopAtTheEnd", std::vector<int>(12, -120), kToTheEnd}),
    varnolt_test::CaseName());

} // namespace
