// What the form reader refuses in a stored form description, on every backend:
// each fault is named, with its control or its line; the form is not made and
// leaves no window behind, not even the controls made before the fault. The
// descriptions are resources of their own (forms/test_forms.*), read by
// the same probe form, which takes the good one among them.
#include "support/cases.h"
#include "window/window_driver.h"

#include "ui/forms.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#endif

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using varnolt_test::operator<<;

// Publishes a button and a memo field and one handler; reads the stored
// description named `class_name`.
class TReaderProbe : public ui::TForm {
public: // published
    ui::TButton* button = nullptr;
    ui::TMemo* memo = nullptr;
    void buttonClick(ui::TObject*) { ++clicks; }

    int clicks = 0;

    static inline std::string class_name;
    static const char* ClassName() { return class_name.c_str(); }
    static void Publish(ui::TPublisher<TReaderProbe>& publish) {
        publish.Field("button", &TReaderProbe::button);
        publish.Field("memo", &TReaderProbe::memo);
        publish.Method("buttonClick", &TReaderProbe::buttonClick);
    }
};

#ifdef _WIN32
BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK CountWindowAndChildren(HWND hwnd, LPARAM count) {
    CountWindow(hwnd, count);
    ::EnumChildWindows(hwnd, CountWindow, count);
    return TRUE;
}

// Every window of this thread, children included.
int NativeWindowCount() {
    int count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), CountWindowAndChildren,
                        reinterpret_cast<LPARAM>(&count));
    return count;
}
#else
int NativeWindowCount() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(QApplication::allWidgets().size());
}
#endif

class FormReader : public ::testing::Test {
protected:
    void SetUp() override {
        window_test::PrepareEnvironment();
        application_ = std::make_unique<ui::TApplication>();
    }

    void TearDown() override {
        application_.reset();
        window_test::RestoreEnvironment();
    }

    std::unique_ptr<ui::TApplication> application_;
};

TEST_F(FormReader, TakesTheGoodDescriptionAndBindsItsFieldsAndHandler) {
    TReaderProbe::class_name = "TAcceptedForm";
    TReaderProbe* form = nullptr;
    application_->CreateForm(form);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->button, nullptr);
    EXPECT_NE(form->memo, nullptr);
    form->button->Click();
    EXPECT_EQ(form->clicks, 1);
}

struct RejectionCase {
    const char* name; // the stored description's class
    std::string error;
};

class Rejection : public FormReader, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(Rejection, NamesTheFaultAndLeavesNoWindowBehind) {
    const RejectionCase& c = GetParam();
    TReaderProbe::class_name = c.name;
    const int windows = NativeWindowCount();
    TReaderProbe* form = nullptr;
    std::string error;
    try {
        application_->CreateForm(form);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(application_->MainForm(), nullptr);
    EXPECT_EQ(NativeWindowCount(), windows);
}

INSTANTIATE_TEST_SUITE_P(
    StoredForms, Rejection,
    ::testing::Values(
        RejectionCase{"TRejectMissing", "no stored form description for TRejectMissing"},
        RejectionCase{"TRejectOtherClass",
                      "form description of TRejectOtherClass describes TSomeOtherForm"},
        RejectionCase{"TRejectUnknownControl",
                      "form description: panel has a class this form layer lacks: TPanel"},
        // The button stands already when the memo's field refuses a button.
        RejectionCase{"TRejectFieldOfAnotherClass",
                      "form description: memo is a TButton, which its field cannot hold"},
        RejectionCase{"TRejectUnpublishedHandler",
                      "form description: button.OnClick names no published handler: "
                      "elsewhereClick"},
        RejectionCase{"TRejectHandlerOnAMemo",
                      "form description: memo.OnClick names no published handler: buttonClick"},
        RejectionCase{"TRejectUnknownColor",
                      "form description, line 4: f.Color has an unknown value: clHotPink"},
        RejectionCase{"TRejectUnknownFontColor",
                      "form description, line 4: f.Font.Color has an unknown value: clRed"},
        RejectionCase{"TRejectUnknownFontStyle",
                      "form description, line 4: f.Font.Style has an unknown style: fsShadow"},
        RejectionCase{"TRejectUnknownScrollBars",
                      "form description, line 18: memo.ScrollBars has an unknown value: "
                      "ssDiagonal"},
        // Sizes are divided by them (on Windows the font by PixelsPerInch, the
        // controls by TextHeight): zero or less would divide by zero or mirror.
        RejectionCase{"TRejectNoPixelsPerInch",
                      "form description, line 4: f.PixelsPerInch must be positive"},
        RejectionCase{"TRejectNegativeTextHeight",
                      "form description, line 5: f.TextHeight must be positive"}),
    varnolt_test::CaseName());

} // namespace
