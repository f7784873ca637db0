// The Qt side of the window's behaviour suite: headless, the stand-in netstat
// first on PATH, clicks delivered as mouse clicks.
#include "support/test_support.h"
#include "window/window_driver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace window_test {

// What a line ends in when read back from the Qt box: netstat's "pressed\r\n" comes back as
// "pressed\n".
const char* const kLineBreak = "\n";

namespace {
std::string saved_path;

void UsePath(const std::string& path) {
    varnolt_test::SetEnv("PATH", path.c_str());
}
} // namespace

void PrepareEnvironment() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A platform chosen by whoever runs the tests wins; an empty value counts as unset.
    if (platform == nullptr || *platform == '\0')
        varnolt_test::SetEnv("QT_QPA_PLATFORM", "offscreen");
    const char* path = std::getenv("PATH");
    saved_path = path != nullptr ? path : "";
    UsePath(varnolt_test::TestBinDir() + "/standin:" + saved_path);
}

void RestoreEnvironment() {
    UsePath(saved_path);
}

void ShowAndActivate(ui::TForm& form) {
    form.Show();
    // Keys go to the application's focus widget, which is null until the window is active, hence
    // the wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(static_cast<QWidget*>(form.Handle())));
}

void Click(TfrmVarnolt& form) {
    // With no position given, the click lands on the button's centre, so whatever covers or
    // disables the button matters here, unlike with a call of its Click().
    QTest::mouseClick(static_cast<QPushButton*>(form.cmdShowIT->Handle()), Qt::LeftButton);
    QCoreApplication::processEvents();
}

std::shared_ptr<void> NetstatThatCannotStart() {
    // No netstat anywhere on PATH, not even the machine's own.
    const std::string with_standin = std::getenv("PATH");
    UsePath(varnolt_test::TestBinDir() + "/no-such-folder");
    return std::shared_ptr<void>(nullptr, [with_standin](void*) { UsePath(with_standin); });
}

namespace {

QWidget* Window(ui::TForm& form) {
    return static_cast<QWidget*>(form.Handle());
}

// The window's own scroll bars, for its auto-scroll (the box has its own).
QScrollBar* WindowBar(ui::TForm& form, Qt::Orientation orientation) {
    // Direct children only: a search of all descendants would find the text box's bars too.
    for (QScrollBar* bar : Window(form)->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->orientation() == orientation)
            return bar;
    }
    // Throwing ends the test here, so callers can use the result without a null check.
    throw std::logic_error("the window has no scroll bar of its own");
}

// A scroll area's single step.
constexpr int kScrollAreaStep = 20;

} // namespace

void PressKey(Key key) {
    struct Typed {
        Key key;
        Qt::Key qt;
        Qt::KeyboardModifiers modifiers;
    };
    // Qt reports Shift+Tab as a key of its own, Backtab, and tells the keypad's Enter from Return.
    // A key without a row here sends nothing.
    static const Typed keys[] = {
        {Key::Tab, Qt::Key_Tab, Qt::NoModifier},
        {Key::ShiftTab, Qt::Key_Backtab, Qt::ShiftModifier},
        {Key::Return, Qt::Key_Return, Qt::NoModifier},
        {Key::KeypadEnter, Qt::Key_Enter, Qt::KeypadModifier},
        {Key::Space, Qt::Key_Space, Qt::NoModifier},
        {Key::Escape, Qt::Key_Escape, Qt::NoModifier},
        {Key::Backspace, Qt::Key_Backspace, Qt::NoModifier},
        {Key::Delete, Qt::Key_Delete, Qt::NoModifier},
        {Key::CtrlA, Qt::Key_A, Qt::ControlModifier},
        {Key::CtrlX, Qt::Key_X, Qt::ControlModifier},
        {Key::CtrlV, Qt::Key_V, Qt::ControlModifier},
    };
    for (const Typed& typed : keys) {
        if (typed.key == key)
            QTest::keyClick(QApplication::focusWidget(), typed.qt, typed.modifiers);
    }
    QCoreApplication::processEvents();
}

void Type(const std::string& text) {
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
}

ui::TControl* FocusedControl(ui::TForm& form) {
    for (const auto& control : form.Controls()) {
        // No match, and so null, when nothing has the focus or a widget outside the form's
        // controls has it.
        if (control->Handle() == QApplication::focusWidget())
            return control.get();
    }
    return nullptr;
}

void Focus(ui::TControl& control) {
    static_cast<QWidget*>(control.Handle())->setFocus();
}

void ClickOn(ui::TControl& control) {
    QTest::mouseClick(static_cast<QWidget*>(control.Handle()), Qt::LeftButton);
}

void PutOnClipboard(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

ui::NativeHandle ParentOf(const ui::TControl& control) {
    return static_cast<QWidget*>(control.Handle())->parentWidget();
}

void AwayAndBack(ui::TForm& form) {
    QWidget other;
    other.show();
    // Activation arrives through the event loop, so each switch is waited for before the next;
    // otherwise the form might never lose it. The form comes last and is active again before the
    // other window is destroyed.
    for (QWidget* active : {&other, Window(form)}) {
        active->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([active] { return QApplication::activeWindow() == active; }));
    }
}

DrawnFont FontDrawn(const ui::TControl& control) {
    // QFontInfo gives the font the system matched, where QFont would repeat the one asked for.
    const QFontInfo font(static_cast<const QWidget*>(control.Handle())->font());
    return {font.family().toStdString(), font.pixelSize(), font.bold(), font.italic(),
            font.underline(), font.strikeOut()};
}

namespace {
const QPlainTextEdit* Box(const ui::TMemo& memo) {
    return static_cast<const QPlainTextEdit*>(memo.Handle());
}
} // namespace

BoxBars BarsShown(const ui::TMemo& memo) {
    return {Box(memo)->horizontalScrollBar()->isVisible(),
            Box(memo)->verticalScrollBar()->isVisible()};
}

bool AnyLineWraps(const ui::TMemo& memo) {
    for (QTextBlock block = Box(memo)->document()->firstBlock(); block.isValid();
         block = block.next()) {
        // Each block is one line of the text, so more than one laid-out line in it means a wrap.
        if (block.layout()->lineCount() > 1)
            return true;
    }
    return false;
}

bool ScrollsSideways(const ui::TMemo& memo) {
    // Asks for the range, not for a visible bar: text can be wider than the view while its bar is
    // hidden.
    return Box(memo)->horizontalScrollBar()->maximum() > 0;
}

void SetClientSize(ui::TForm& form, int width, int height) {
    Window(form)->resize(width, height);
    QCoreApplication::processEvents();
}

Scrolled ScrollState(ui::TForm& form) {
    const QScrollBar* horizontal = WindowBar(form, Qt::Horizontal);
    const QScrollBar* vertical = WindowBar(form, Qt::Vertical);
    Scrolled state;
    state.horizontal_bar = horizontal->isVisible();
    state.vertical_bar = vertical->isVisible();
    state.x = horizontal->value();
    state.y = vertical->value();
    state.maximum_y = vertical->maximum();
    // The bars are children of the window and lie inside its size, so a shown one takes from the
    // view: a 400-pixel window with a 16-pixel vertical bar leaves 384.
    state.view_width = Window(form)->width() - (state.vertical_bar ? vertical->width() : 0);
    state.view_height = Window(form)->height() - (state.horizontal_bar ? horizontal->height() : 0);
    return state;
}

void ScrollToEnd(ui::TForm& form) {
    for (QScrollBar* bar : {WindowBar(form, Qt::Horizontal), WindowBar(form, Qt::Vertical)})
        bar->setValue(bar->maximum());
}

void ScrollToStart(ui::TForm& form) {
    for (QScrollBar* bar : {WindowBar(form, Qt::Horizontal), WindowBar(form, Qt::Vertical)})
        bar->setValue(bar->minimum());
}

void TurnWheel(ui::TForm& form, int delta) {
    QWidget* window = Window(form);
    // The turn is given as an angle only, with the pixel delta left empty, as from a plain mouse
    // wheel; Qt counts 120 to a notch, and a negative delta scrolls down.
    QWheelEvent wheel(QPointF(1, 1), window->mapToGlobal(QPointF(1, 1)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent straight to the window, so the box does not get the wheel first, and handled before the
    // call returns.
    QApplication::sendEvent(window, &wheel);
}

int NotchPixels() {
    // With wheelScrollLines at 3, a notch is 3 * 20 = 60 pixels.
    return QApplication::wheelScrollLines() * kScrollAreaStep;
}

} // namespace window_test
