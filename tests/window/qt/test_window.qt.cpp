// The connection window under Qt, headless: built from its description, pressed
// against the stand-in netstat, read back through the widgets a user sees.
#include "frmProcess.h"
#include "support/cases.h"
#include "support/form_probe.h"
#include "support/shown_texts.h"
#include "support/test_support.h"
#include "ui/qt/forms.qt.h"
#include "window/window_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAccessible>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QScreen>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

#include <unicode/uchar.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using varnolt_test::operator<<;

const std::string kCannotStartCaption = varnolt_test::kCannotStartUtf8;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void SelectAll(QPlainTextEdit* edit) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
}

class Window : public window_test::WindowTest {
protected:
    static QWidget* window() { return static_cast<QWidget*>(frmVarnolt->Handle()); }
    static QPushButton* button() {
        return static_cast<QPushButton*>(frmVarnolt->cmdShowIT->Handle());
    }
    static QPlainTextEdit* memo() {
        return static_cast<QPlainTextEdit*>(frmVarnolt->TAusgabe->Handle());
    }
    // What reaches the clipboard when a person selects with `select` and copies.
    static QString CopiedSelection(const std::function<void(QPlainTextEdit*)>& select) {
        QApplication::clipboard()->clear();
        memo()->setFocus();
        select(memo());
        QTest::keyClick(memo(), Qt::Key_C, Qt::ControlModifier);
        // The text as given, not QClipboard::text(), which reads it back as
        // bytes and takes a leading byte-order mark for an encoding's mark.
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        return copied != nullptr ? copied->text() : QString();
    }
};

// --- Against the machine's own netstat --------------------------------------

// A socket of this test's own, bound to an ephemeral port on loopback, so the
// real netstat has something known to list; closed with the test.
class LoopbackSocket {
public:
    LoopbackSocket(int family, int type) {
        fd_ = ::socket(family, type | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return;
        sockaddr_storage address{};
        socklen_t size = 0;
        if (family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&address);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof(*in);
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            size = sizeof(*in6);
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            (type == SOCK_STREAM && ::listen(fd_, 1) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    ~LoopbackSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool Open() const { return fd_ >= 0; }
    std::string Port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    unsigned port_ = 0;
};

bool HasLine(const std::string& text, const std::string& protocol, const std::string& local) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind(protocol + " ", 0) == 0 && line.find(" " + local + " ") != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

TEST_F(Window, RealNetstatListsTcpAndUdpOfBothFamiliesAndNoUnixSockets) {
    // A UNIX socket of our own, so that one would be there to list.
    const int unix_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(unix_socket, 0);
    const std::shared_ptr<void> close_unix(nullptr, [unix_socket](void*) { ::close(unix_socket); });
    const LoopbackSocket tcp4(AF_INET, SOCK_STREAM), udp4(AF_INET, SOCK_DGRAM);
    const LoopbackSocket tcp6(AF_INET6, SOCK_STREAM), udp6(AF_INET6, SOCK_DGRAM);
    ASSERT_TRUE(tcp4.Open() && udp4.Open());
    // Without ::1 half of what the press must list could not be looked for.
    ASSERT_TRUE(tcp6.Open() && udp6.Open()) << "no IPv6 loopback: ::1 is not on lo";

    // The PATH as it was before the stand-in was put in front of it.
    const std::string path = Env("PATH");
    varnolt_test::SetEnv("PATH", path.substr(path.find(':') + 1).c_str());
    const std::shared_ptr<void> restore(nullptr, [path](void*) {
        varnolt_test::SetEnv("PATH", path.c_str());
    });
    window_test::Click(*frmVarnolt);
    ASSERT_TRUE(boxes_.empty()) << "no netstat on PATH (package net-tools)";

    const std::string shown = BoxText();
    EXPECT_TRUE(HasLine(shown, "tcp", "127.0.0.1:" + tcp4.Port())) << shown;
    EXPECT_TRUE(HasLine(shown, "udp", "127.0.0.1:" + udp4.Port())) << shown;
    EXPECT_TRUE(HasLine(shown, "tcp6", "::1:" + tcp6.Port())) << shown;
    EXPECT_TRUE(HasLine(shown, "udp6", "::1:" + udp6.Port())) << shown;
    EXPECT_EQ(shown.find("unix"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("UNIX"), std::string::npos) << shown;
}

// --- Built from the description ---------------------------------------------

// Where they sit, and the font's height and style drawn: window_behaviour.cpp.
// Here the family: "MS Sans Serif" is not on Linux, so the desktop's own sans
// font, as the desktop matches it for drawing.
TEST_F(Window, ControlsTakeTheDesktopsSansFont) {
    const QFontInfo desktop(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    ASSERT_FALSE(desktop.family().isEmpty());
    for (const auto& control : frmVarnolt->Controls()) {
        SCOPED_TRACE(control->Name());
        const QFontInfo drawn(static_cast<QWidget*>(control->Handle())->font());
        EXPECT_EQ(drawn.family(), desktop.family());
        EXPECT_EQ(drawn.pixelSize(), 11);
    }
    // The caption is laid out in it: as wide as that family draws it at 11 pixels.
    QFont expected = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    expected.setPixelSize(11);
    EXPECT_EQ(button()->fontMetrics().horizontalAdvance(button()->text()),
              QFontMetrics(expected).horizontalAdvance(QStringLiteral("Show IT")));
}

// What the description says a person sees and does that only Qt has to make
// so: the rest is in window_behaviour.cpp.
TEST_F(Window, LooksAndBehavesAsTheDescriptionSays) {
    // Windows' 519 x 373 outer size less a classic frame.
    EXPECT_EQ(window()->size(), QSize(511, 346));
    // A person starts on the button: a space presses it.
    NetstatWrites("pressed\r\n");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(frmVarnolt->TAusgabe->Text(), "pressed\n");
}

// The desktop's wheel setting, not a fixed three lines: at five lines a notch
// goes 100 pixels.
TEST_F(Window, WheelGoesTheDesktopsWheelLines) {
    const int saved = QApplication::wheelScrollLines();
    const std::shared_ptr<void> restore(nullptr,
                                        [saved](void*) { QApplication::setWheelScrollLines(saved); });
    QApplication::setWheelScrollLines(5);
    window_test::SetClientSize(*frmVarnolt, 300, 200);
    window_test::TurnWheel(*frmVarnolt, -120);
    EXPECT_EQ(window_test::ScrollState(*frmVarnolt).y, 100);
}

// What a screen reader is told: the window a frame named by its caption, the
// box named for what it holds (it has no label a sighted user reads it by).
// The AT-SPI test (accessible_press.py) reads the same through the desktop.
TEST_F(Window, ScreenReadersFindAFrameByItsCaptionAndANamedBox) {
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QString::fromUtf8(varnolt_test::kCaption));
    EXPECT_EQ(memo()->accessibleName(), QStringLiteral("Ausgabe von netstat"));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(memo());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parent(), frame);
    EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Ausgabe von netstat"));
    EXPECT_TRUE(box->state().readOnly);
    EXPECT_TRUE(box->state().multiLine);
}

struct BarsHeardCase {
    const char* name;
    QSize client;
    bool horizontal;
    bool vertical;
};

class BarsHeard : public Window, public ::testing::WithParamInterface<BarsHeardCase> {};

// A screen reader finds the window's own bars, and the blank square between
// them, only while they show: a hidden one is invisible to it too.
TEST_P(BarsHeard, OnlyWhileTheyShow) {
    const BarsHeardCase& c = GetParam();
    window()->resize(c.client);
    QApplication::processEvents();
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window());
    ASSERT_NE(frame, nullptr);
    int bars = 0;
    int corners = 0;
    for (int i = 0; i < frame->childCount(); ++i) {
        QAccessibleInterface* child = frame->child(i);
        auto* widget = qobject_cast<QWidget*>(child->object());
        if (widget == button() || widget == memo())
            continue;
        const bool shown = !child->state().invisible;
        if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
            SCOPED_TRACE(bar->orientation() == Qt::Horizontal ? "horizontal" : "vertical");
            EXPECT_EQ(child->role(), QAccessible::ScrollBar);
            EXPECT_EQ(shown, bar->orientation() == Qt::Horizontal ? c.horizontal : c.vertical);
            ++bars;
        } else {
            EXPECT_EQ(shown, c.horizontal && c.vertical) << "the corner";
            ++corners;
        }
    }
    EXPECT_EQ(bars, 2);
    EXPECT_EQ(corners, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BarsHeard,
                         ::testing::Values(BarsHeardCase{"None", {511, 346}, false, false},
                                           BarsHeardCase{"Horizontal", {400, 346}, true, false},
                                           BarsHeardCase{"Vertical", {511, 250}, false, true},
                                           BarsHeardCase{"BothAndTheCorner", {300, 200}, true,
                                                         true}),
                         varnolt_test::CaseName());

// --- A press ---------------------------------------------------------------------

struct ShownCase {
    const char* name;
    std::string out;
    std::string shown;
    bool wider_than_box;
};

// What only the Qt box adds to a press (the rest is in window_behaviour.cpp):
// text in the locale's encoding, the caret after the text, a sideways bar.
class ShownInTheBox : public Window, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShownInTheBox, InTheLocalesEncodingWithTheCaretAtTheEnd) {
    const ShownCase& c = GetParam();
    NetstatWrites(c.out);
    frmVarnolt->cmdShowIT->Click();

    EXPECT_EQ(frmVarnolt->TAusgabe->Text(), c.shown);
    // One block per line, each laid out as one line.
    const int lines = static_cast<int>(std::count(c.shown.begin(), c.shown.end(), '\n'));
    EXPECT_EQ(memo()->document()->blockCount(), lines + 1); // the last one, after the break, empty
    for (QTextBlock block = memo()->document()->firstBlock(); block.isValid(); block = block.next())
        EXPECT_LE(block.layout()->lineCount(), 1) << block.text().toStdString();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(memo()->textCursor().atEnd());
    EXPECT_EQ(memo()->horizontalScrollBar()->maximum() > 0, c.wider_than_box);
}

const std::string kWide(2000, 'w');

INSTANTIATE_TEST_SUITE_P(
    Outputs, ShownInTheBox,
    ::testing::Values(
        ShownCase{"LineWiderThanTheBox", "x\r\n" + kWide + "\r\n", "x\n" + kWide + "\n", true},
        ShownCase{"Utf8Umlauts",
                  u8"Aktive Verbindungen\r\n  TCP    0.0.0.0:135    0.0.0.0:0    ABHÖREN\r\n"s,
                  u8"Aktive Verbindungen\n  TCP    0.0.0.0:135    0.0.0.0:0    ABHÖREN\n"s, false},
        // Socket paths in netstat's output are anyone's to name: characters Qt
        // would take for a block or line break stay inside their line.
        ShownCase{"BreakLikeCharactersStayInTheirLine",
                  u8"a\u2029TCP 6.6.6.6:1 b\u2028c\uFDD0d\uFDD1e\r\n"s,
                  u8"a\uFFFDTCP 6.6.6.6:1 b\uFFFDc\uFFFDd\uFFFDe\n"s, false},
        // Nor may they reorder it: an override would show "[end]" as "[dne[".
        ShownCase{
            "BidirectionalControlsCannotReorderTheirLine",
            u8"unix /tmp/\u202E[end]\u202C \u202A\u202B\u202D x \u2066\u2067\u2068\u2069\r\n"s,
            u8"unix /tmp/\uFFFD[end]\uFFFD \uFFFD\uFFFD\uFFFD x \uFFFD\uFFFD\uFFFD\uFFFD\n"s,
            false}),
    varnolt_test::CaseName());

// Unicode's Bidi_Control property, every character of it, as ICU's copy of the
// Unicode Character Database has it: not a list of our own.
std::vector<char32_t> BidiControls() {
    std::vector<char32_t> controls;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL))
            controls.push_back(static_cast<char32_t>(c));
    }
    return controls;
}

std::string Utf8Of(char32_t c) {
    return QString::fromUcs4(&c, 1).toStdString();
}

// Each bidirectional control, in a line where it would move the addresses
// (a right-to-left mark swaps "10.0.0.1:22" and "10.0.0.2:443"), shows as the
// replacement character, and every line reads left to right as it was written.
TEST_F(Window, NoBidirectionalControlReordersItsLine) {
    const std::vector<char32_t> controls = BidiControls();
    ASSERT_GE(controls.size(), 12u);
    std::string out;
    std::string shown;
    for (const char32_t control : controls) {
        out += "x" + Utf8Of(control) + " 10.0.0.1:22 10.0.0.2:443 ESTABLISHED\r\n";
        shown += u8"x\uFFFD 10.0.0.1:22 10.0.0.2:443 ESTABLISHED\n";
    }
    NetstatWrites(out);
    frmVarnolt->cmdShowIT->Click();
    EXPECT_EQ(frmVarnolt->TAusgabe->Text(), shown);

    // Laid out by the box itself: each next character stands further right.
    std::size_t i = 0;
    for (QTextBlock block = memo()->document()->firstBlock(); block.isValid() && block.length() > 1;
         block = block.next(), ++i) {
        SCOPED_TRACE("U+" + QString::number(controls[i], 16).toUpper().toStdString());
        int previous = -1;
        for (int at = 0; at < block.length(); ++at) {
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + at);
            const int x = memo()->cursorRect(cursor).x();
            EXPECT_GT(x, previous) << "at " << at;
            previous = x;
        }
    }
    EXPECT_EQ(i, controls.size());
}

// Over every code point: what shapes a line becomes the replacement character,
// and nothing else changes.
TEST(LineShapingCharacters, AreTheBidiControlsAndTheBreakLikeOnesAndNoOthers) {
    const std::vector<char32_t> bidi = BidiControls();
    const char32_t break_like[] = {0x2028, 0x2029, 0xFDD0, 0xFDD1};
    std::vector<char32_t> all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            all.push_back(c);
    }
    QString text = QString::fromUcs4(all.data(), static_cast<qsizetype>(all.size()));
    ui::qt::ReplaceLineShapingCharacters(text);
    const QList<uint> after = text.toUcs4();
    ASSERT_EQ(static_cast<std::size_t>(after.size()), all.size());
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const char32_t c = all[i];
        const bool shapes =
            std::find(bidi.begin(), bidi.end(), c) != bidi.end() ||
            std::find(std::begin(break_like), std::end(break_like), c) != std::end(break_like);
        const char32_t expected = shapes ? 0xFFFD : c;
        if (after[static_cast<qsizetype>(i)] != expected)
            ADD_FAILURE() << "U+" << std::hex << c;
        replaced += shapes ? 1 : 0;
    }
    EXPECT_EQ(replaced, bidi.size() + std::size(break_like));
}

// --- The text box ----------------------------------------------------------------

struct CopyCase {
    const char* name;
    std::function<void(QPlainTextEdit*)> select;
    QString copied;
};

class Copy : public Window, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(Copy, PutsTheSelectionOnTheClipboard) {
    NetstatWrites(
        u8"Proto  Lokale Adresse\r\n  TCP    ABHÖREN\r\n  unix   /run/a\u00A0\u00A0b\r\n"s);
    frmVarnolt->cmdShowIT->Click();
    EXPECT_EQ(CopiedSelection(GetParam().select), GetParam().copied);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, Copy,
    ::testing::Values(CopyCase{"SelectAllByKeyboard", SelectAll,
                               QString::fromUtf8(u8"Proto  Lokale Adresse\n  TCP    ABHÖREN\n"
                                                 u8"  unix   /run/a\u00A0\u00A0b\n")},
                      CopyCase{"ShiftArrowsByKeyboard",
                               [](QPlainTextEdit* edit) {
                                   QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
                                   for (int i = 0; i < 5; ++i)
                                       QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
                               },
                               QStringLiteral("Proto")},
                      CopyCase{"DragWithTheMouse",
                               [](QPlainTextEdit* edit) {
                                   // From the very start of the first line to the end of the
                                   // second.
                                   const QTextBlock second = edit->document()->firstBlock().next();
                                   QTextCursor end(second);
                                   end.movePosition(QTextCursor::EndOfBlock);
                                   const QPoint from =
                                       edit->cursorRect(QTextCursor(edit->document())).center();
                                   const QPoint to = edit->cursorRect(end).center() + QPoint(1, 0);
                                   QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, from);
                                   QTest::mouseMove(edit->viewport(), to);
                                   QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, to);
                               },
                               QString::fromUtf8(u8"Proto  Lokale Adresse\n  TCP    ABHÖREN")},
                      // Qt's own export would give plain spaces for the no-break ones.
                      CopyCase{"NoBreakSpacesAsShown",
                               [](QPlainTextEdit* edit) {
                                   QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
                                   QTest::keyClick(edit, Qt::Key_Up, Qt::ShiftModifier);
                               },
                               QString::fromUtf8(u8"  unix   /run/a\u00A0\u00A0b\n")}),
    varnolt_test::CaseName());

// --- When the command cannot be started ---------------------------------------------

// Any modal box that opens is read and closed at once, so a test cannot hang on it.
class ModalBoxCloser {
public:
    ModalBoxCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            seen_.push_back(
                {box->windowTitle(), box->text(), box->icon(),
                 box->parentWidget() != nullptr ? box->parentWidget()->window() : nullptr,
                 box->textFormat(), box->width(), box->frameGeometry(),
                 box->screen()->availableGeometry()});
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(10);
    }
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QWidget* owner;
        Qt::TextFormat format;
        int width;
        QRect frame;
        QRect screen;
    };
    const std::vector<Seen>& seen() const { return seen_; }

private:
    QTimer timer_;
    std::vector<Seen> seen_;
};

TEST_F(Window, MissingNetstatShowsARealErrorBoxThatTheUserCloses) {
    ui::SetMessageBoxHook(nullptr);
    const std::shared_ptr<void> unstartable = window_test::NetstatThatCannotStart();
    ModalBoxCloser closer;
    frmVarnolt->cmdShowIT->Click();

    ASSERT_EQ(closer.seen().size(), 1u);
    const ModalBoxCloser::Seen& box = closer.seen()[0];
    EXPECT_EQ(box.title, QString::fromUtf8(kCannotStartCaption.c_str()));
    EXPECT_EQ(box.text, QString::fromUtf8(kNetstatCommandLine));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.owner, window());
    EXPECT_EQ(box.format, Qt::PlainText);
    // The reason is in the caption: the title bar must hold all of it, beside
    // its icon and buttons.
    const QFontMetrics title_font(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    EXPECT_GE(box.width, title_font.horizontalAdvance(box.title) +
                             3 * QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    EXPECT_EQ(frmVarnolt->TAusgabe->Text(), "");
    EXPECT_TRUE(window()->isVisible());
}

// --- The settings the stored form fixes, as the widgets hold them ------------------------

// What stands on Qt for the Windows styles of the form and its controls, read
// from the live widgets by property name: each row one property and its value.
struct PropertyCase {
    const char* name;
    const char* object; // the form's or a control's name
    const char* property;
    QVariant value;
};

const PropertyCase kPropertyCases[] = {
    // The box: read-only but selectable by keyboard and mouse, both bars at all
    // times as a Windows edit with both scroll styles, lines kept whole, Tab to
    // the next control, nothing kept to undo, a sunken frame, left to right.
    {"MemoReadOnly", "TAusgabe", "readOnly", true},
    {"MemoSelectable", "TAusgabe", "textInteractionFlags",
     static_cast<int>(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)},
    {"MemoNoWrap", "TAusgabe", "lineWrapMode", static_cast<int>(QPlainTextEdit::NoWrap)},
    {"MemoHorizontalBar", "TAusgabe", "horizontalScrollBarPolicy",
     static_cast<int>(Qt::ScrollBarAlwaysOn)},
    {"MemoVerticalBar", "TAusgabe", "verticalScrollBarPolicy",
     static_cast<int>(Qt::ScrollBarAlwaysOn)},
    {"MemoTabChangesFocus", "TAusgabe", "tabChangesFocus", true},
    {"MemoNoUndo", "TAusgabe", "undoRedoEnabled", false},
    {"MemoSunken", "TAusgabe", "frameShadow", static_cast<int>(QFrame::Sunken)},
    {"MemoTabStop", "TAusgabe", "focusPolicy", static_cast<int>(Qt::StrongFocus)},
    {"MemoEnabled", "TAusgabe", "enabled", true},
    {"MemoLeftToRight", "TAusgabe", "layoutDirection", static_cast<int>(Qt::LeftToRight)},
    // The button: a plain push button in the tab order; auto-default so that
    // Enter presses it while it has the focus. (Qt's "default" follows that
    // focus; that Enter elsewhere leaves it alone is PressKey's to show.)
    {"ButtonAutoDefault", "cmdShowIT", "autoDefault", true},
    {"ButtonNotCheckable", "cmdShowIT", "checkable", false},
    {"ButtonNotFlat", "cmdShowIT", "flat", false},
    {"ButtonTabStop", "cmdShowIT", "focusPolicy", static_cast<int>(Qt::StrongFocus)},
    {"ButtonEnabled", "cmdShowIT", "enabled", true},
    // The window: sizeable (no size fixed either way), not modal, left to right.
    {"WindowMinimumSize", "frmVarnolt", "minimumSize", QSize(0, 0)},
    {"WindowMaximumSize", "frmVarnolt", "maximumSize", QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)},
    {"WindowNotModal", "frmVarnolt", "windowModality", static_cast<int>(Qt::NonModal)},
    {"WindowLeftToRight", "frmVarnolt", "layoutDirection", static_cast<int>(Qt::LeftToRight)},
};

class WidgetProperty : public Window, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(WidgetProperty, IsWhatTheFormFixes) {
    const PropertyCase& c = GetParam();
    QWidget* widget = c.object == frmVarnolt->Name() ? window() : nullptr;
    for (const auto& control : frmVarnolt->Controls()) {
        if (control->Name() == c.object)
            widget = static_cast<QWidget*>(control->Handle());
    }
    ASSERT_NE(widget, nullptr) << c.object;
    const QVariant value = widget->property(c.property);
    ASSERT_TRUE(value.isValid()) << c.object << " has no property " << c.property;
    // Enumerations and flags compare by their number.
    const bool numeric = c.value.typeId() == QMetaType::Int;
    if (numeric)
        EXPECT_EQ(value.toInt(), c.value.toInt()) << c.property;
    else
        EXPECT_EQ(value, c.value) << c.property << ": " << value.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Each, WidgetProperty, ::testing::ValuesIn(kPropertyCases),
                         varnolt_test::CaseName());

// The window's frame: title, system menu, minimise, maximise and close, and
// none of the kinds of window that would drop one (a tool window, a frameless
// one) or float over others.
TEST_F(Window, FrameHasTheButtonsOfASizeableWindow) {
    const Qt::WindowFlags flags = window()->windowFlags();
    EXPECT_EQ(window()->windowType(), Qt::Window);
    for (const Qt::WindowType hint :
         {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
          Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(flags.testFlag(hint)) << std::hex << static_cast<int>(hint);
    for (const Qt::WindowType hint : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                      Qt::WindowDoesNotAcceptFocus})
        EXPECT_FALSE(flags.testFlag(hint)) << std::hex << static_cast<int>(hint);
    EXPECT_FALSE(window()->isWindowModified());
    EXPECT_EQ(window()->windowState(), Qt::WindowNoState);
}

// --- In a child process ------------------------------------------------------------------

// The tests that change the whole process (its locale, a cap on its address
// space) run in a child of this executable, started by the test that needs them.
class InChild : public Window {
protected:
    void SetUp() override {
        if (!varnolt_test::InTestChild())
            GTEST_FAIL() << "runs only in a child process, started by another test";
        Window::SetUp();
    }
    void TearDown() override {
        if (varnolt_test::InTestChild())
            Window::TearDown();
    }
};

// The program's own texts show exactly in every locale; what netstat printed
// is decoded by the locale's encoding. Each row names a locale and what
// netstat writes in its encoding.
struct LocaleCase {
    const char* name;
    const char* locale; // LC_ALL
    const char* source; // localedef's -i and -f, or null: a locale the system has
    const char* charmap;
    std::string out;   // one line as netstat writes it, in the locale's encoding
    std::string shown; // the same line as the box shows it, in UTF-8
};

const LocaleCase kLocaleCases[] = {
    {"Utf8", "C.UTF-8", nullptr, nullptr, u8"TCP 0.0.0.0:135 ABHÖREN \u00A0\r\n",
     u8"TCP 0.0.0.0:135 ABHÖREN \u00A0\n"},
    {"Latin1", "de_DE.ISO-8859-1", "de_DE", "ISO-8859-1",
     "TCP 0.0.0.0:135 ABH\xD6REN \xFC\xDF\xB0\xA0\r\n", u8"TCP 0.0.0.0:135 ABHÖREN üß°\u00A0\n"},
    {"Koi8R", "ru_RU.KOI8-R", "ru_RU", "KOI8-R",
     "TCP 0.0.0.0:135 \xF3\xEC\xF5\xFB\xE1\xE0 \xA3\xF6\r\n", u8"TCP 0.0.0.0:135 СЛУШАЮ ёЖ\n"},
    {"EucJp", "ja_JP.EUC-JP", "ja_JP", "EUC-JP",
     "TCP 0.0.0.0:135 \xC2\xD4\xA4\xC1\xBC\xF5\xA4\xB1 \x8E\xB1\r\n",
     u8"TCP 0.0.0.0:135 待ち受け ｱ\n"},
    // glibc holds a Hebrew letter back until it knows no point follows to
    // compose with; a byte that is no character must not overtake it.
    {"Cp1255", "yi_US.CP1255", "yi_US", "CP1255", "TCP \xE0\xFF\xE1 \xE0\xCA\r\n",
     u8"TCP \u05D0\uFFFD\u05D1 \u05D0\uFFFD\n"},
    // ASCII says nothing about bytes above 0x7F: Qt runs this locale as UTF-8.
    {"C", "C", nullptr, nullptr, u8"TCP 0.0.0.0:135 ABHÖREN\r\n", u8"TCP 0.0.0.0:135 ABHÖREN\n"},
    // A byte-order mark is a character like any other, the output's first one
    // too, whichever decoder reads it.
    {"Utf8ByteOrderMarks", "C.UTF-8", nullptr, nullptr,
     "\xEF\xBB\xBFTCP a\xEF\xBB\xBF" "b\r\n", u8"\uFEFFTCP a\uFEFFb\n"},
    {"CByteOrderMarks", "C", nullptr, nullptr, "\xEF\xBB\xBFTCP a\xEF\xBB\xBF" "b\r\n",
     u8"\uFEFFTCP a\uFEFFb\n"},
    {"Gb18030ByteOrderMarks", "zh_CN.GB18030", "zh_CN", "GB18030",
     "\x84\x31\x95\x33TCP a\x84\x31\x95\x33" "b\r\n", u8"\uFEFFTCP a\uFEFFb\n"},
    {"Latin1ByteOrderMarkBytes", "de_DE.ISO-8859-1", "de_DE", "ISO-8859-1", "\xEF\xBB\xBFTCP\r\n",
     u8"\u00EF\u00BB\u00BFTCP\n"},
    // One TSCII byte can be a ligature of up to four characters: the text
    // shown is longer than the bytes netstat wrote.
    {"TsciiLigatures", "ta_IN.TSCII", "ta_IN", "TSCII", "TCP \x82\x87\x82\x82\x82\r\n",
     u8"TCP \u0BB8\u0BCD\u0BB0\u0BC0\u0B95\u0BCD\u0BB7\u0BB8\u0BCD\u0BB0\u0BC0"
     u8"\u0BB8\u0BCD\u0BB0\u0BC0\u0BB8\u0BCD\u0BB0\u0BC0\n"},
};

class InLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(InLocale, OwnTextsShowExactlyAndOutputByTheLocalesEncoding) {
    const LocaleCase& c = GetParam();
    std::vector<std::string> environment = {std::string("LC_ALL=") + c.locale,
                                            std::string("VARNOLT_LOCALE_CASE=") + c.name};
    if (c.source != nullptr) {
        // Made here, so the test depends on no locale being installed.
        const std::string locales = varnolt_test::TestBinDir() + "/locales";
        const std::string made_locale = locales + "/" + c.locale;
        ::mkdir(locales.c_str(), 0755);
        const capture::Result made = capture::Run("localedef -i " + std::string(c.source) + " -f " +
                                                  c.charmap + " \"" + made_locale + "\"");
        // The test command installs the locales package; without its sources
        // the row cannot show anything, and says so as a failure.
        ASSERT_TRUE(std::ifstream(made_locale + "/LC_CTYPE"))
            << "cannot make the locale " << c.locale
            << " with localedef (needs the locales package's sources): "
            << varnolt_test::Describe(made);
        // With LOCPATH set, glibc's newlocale never frees the list it makes of
        // it (61 bytes, once); the leak checker of a sanitizer build is told
        // so, and only that.
        const std::string suppressions = locales + "/leaks.supp";
        std::ofstream(suppressions) << "leak:__argz_add_sep\n";
        environment.push_back("LOCPATH=" + locales);
        environment.push_back("LSAN_OPTIONS=suppressions=" + suppressions);
    }
    EXPECT_EQ(varnolt_test::RunTestsInChild("InChild.LocaleShowsOwnTextsExactlyAndDecodesOutput",
                                            environment),
              0);
}

INSTANTIATE_TEST_SUITE_P(Locales, InLocale, ::testing::ValuesIn(kLocaleCases),
                         varnolt_test::CaseName());

TEST_F(InChild, LocaleShowsOwnTextsExactlyAndDecodesOutput) {
    const std::string name = Env("VARNOLT_LOCALE_CASE");
    const auto row = std::find_if(std::begin(kLocaleCases), std::end(kLocaleCases),
                                  [&name](const LocaleCase& c) { return c.name == name; });
    ASSERT_NE(row, std::end(kLocaleCases)) << name;

    EXPECT_EQ(window()->windowTitle(), QString::fromUtf8(varnolt_test::kCaption));
    EXPECT_EQ(frmVarnolt->Caption(), varnolt_test::kCaption);
    EXPECT_EQ(button()->text(), QStringLiteral("Show IT"));
    EXPECT_EQ(frmVarnolt->cmdShowIT->Caption(), "Show IT");
    EXPECT_EQ(memo()->accessibleName(), QStringLiteral("Ausgabe von netstat"));

    NetstatWrites(row->out);
    frmVarnolt->cmdShowIT->Click();
    EXPECT_EQ(CopiedSelection(SelectAll).toStdString(), row->shown);
    EXPECT_EQ(frmVarnolt->TAusgabe->Text(), row->shown);

    ui::SetMessageBoxHook(nullptr);
    const std::shared_ptr<void> unstartable = window_test::NetstatThatCannotStart();
    ModalBoxCloser closer;
    frmVarnolt->cmdShowIT->Click();
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].title, QString::fromUtf8(kCannotStartCaption.c_str()));
    EXPECT_EQ(closer.seen()[0].text, QString::fromUtf8(kNetstatCommandLine));
}

// --- An exception out of the handler ----------------------------------------------------

#if !defined(__SANITIZE_ADDRESS__)
// Not a thrown stand-in this time: the press itself runs out of memory, with
// the address space capped a fixed headroom above what the process holds. The
// output's shape decides which step of the press finds the cap: each row's
// sizes are worked out so that the earlier steps fit and its own does not.
struct OutOfMemoryCase {
    const char* name;
    const char* standin; // what the stand-in netstat writes
    std::size_t headroom_mib;
};

class PressOutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {};

// The cap holds for the whole process, so each case runs in a child.
TEST_P(PressOutOfMemory, ShowsTheBoxAndTheWindowStaysUsable) {
    const OutOfMemoryCase& c = GetParam();
    EXPECT_EQ(varnolt_test::RunTestsInChild(
                  "InChild.PressThatRunsOutOfMemoryIsShownAndTheWindowStaysUsable",
                  {std::string("VARNOLT_OOM_STANDIN=") + c.standin,
                   "VARNOLT_OOM_HEADROOM_MIB=" + std::to_string(c.headroom_mib)}),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PressOutOfMemory,
    ::testing::Values(
        // 1 GiB of output cannot even be collected.
        OutOfMemoryCase{"InTheCapture", "--out-pattern 1073741824", 384},
        // 64 MiB of empty lines are collected; the list of 32 Mi lines needs 1 GiB.
        OutOfMemoryCase{"InCuttingLines", "--out-lines 33554432 0", 384},
        // 2 Mi short lines: 36 MiB collected, some 200 MiB as lines, but the
        // text box needs several hundred bytes a line more.
        OutOfMemoryCase{"InFillingTheBox", "--out-lines 2097152 16", 384},
        // One line of 50,000,000 characters: collected, cut and decoded in
        // some 300 MiB, but laid out whole in some 2 GiB.
        OutOfMemoryCase{"InLayingOutOneHugeLine", "--out-lines 1 50000000", 768}),
    varnolt_test::CaseName());

TEST_F(InChild, PressThatRunsOutOfMemoryIsShownAndTheWindowStaysUsable) {
    NetstatWrites("before\r\n");
    frmVarnolt->cmdShowIT->Click();
    ASSERT_EQ(frmVarnolt->TAusgabe->Text(), "before\n");

    varnolt_test::SetEnv("VARNOLT_STANDIN", Env("VARNOLT_OOM_STANDIN").c_str());
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &old_limit), 0);
    rlimit low = old_limit;
    low.rlim_cur = static_cast<rlim_t>(varnolt_test::VirtualMemoryBytes() +
                                       (std::stoull(Env("VARNOLT_OOM_HEADROOM_MIB")) << 20));
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &low), 0);
    const long handles = varnolt_test::OpenHandleCount();
    frmVarnolt->cmdShowIT->Click();
    ::setrlimit(RLIMIT_AS, &old_limit);

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, ui::Application->Title());
    EXPECT_EQ(boxes_[0].text, "Out of memory.");
    EXPECT_EQ(frmVarnolt->TAusgabe->Text(), ""); // cleared before the run, nothing added
    EXPECT_EQ(varnolt_test::OpenHandleCount(), handles);
    EXPECT_TRUE(window()->isVisible());

    NetstatWrites("after\r\n");
    QTest::keyClick(button(), Qt::Key_Space);
    EXPECT_EQ(frmVarnolt->TAusgabe->Text(), "after\n");
}
#endif

#if !defined(__SANITIZE_ADDRESS__)
// --- After a press that ran out of memory ---------------------------------------------

// As a person runs the program under a memory limit (prlimit --as): its address
// space capped a headroom above what the idle window holds, measured in the
// same run. A press of 250,000 lines shows them or the out-of-memory box; once
// the box is closed, a press of one line shows that line, with no box, and a
// copy of the box gives it. Whatever the failed press took (the heap it grew,
// the threads Qt started to paint) has to be given back, or the next press
// meets the cap first. Twice, so that nothing builds up either.
struct AfterOutOfMemoryCase {
    const char* name;
    std::size_t headroom_mib;
};

class AfterPressOutOfMemory : public ::testing::TestWithParam<AfterOutOfMemoryCase> {};

// The cap holds for the whole process, so each case runs in a child.
TEST_P(AfterPressOutOfMemory, AOneLinePressShowsAndCopiesItsLine) {
    EXPECT_EQ(varnolt_test::RunTestsInChild(
                  "InChild.AfterAPressOutOfMemoryAOneLinePressShowsAndCopiesItsLine",
                  {"VARNOLT_OOM_HEADROOM_MIB=" + std::to_string(GetParam().headroom_mib)}),
              0);
}

INSTANTIATE_TEST_SUITE_P(IdlePlus, AfterPressOutOfMemory,
                         ::testing::Values(AfterOutOfMemoryCase{"Mib80", 80},
                                           AfterOutOfMemoryCase{"Mib100", 100},
                                           AfterOutOfMemoryCase{"Mib120", 120}),
                         varnolt_test::CaseName());

// What the process holds, for the log: the address space the cap counts, the
// resident part, and the heap with what of it is free.
std::string Holdings() {
    const struct mallinfo2 heap = ::mallinfo2();
    return "VmSize " + std::to_string(varnolt_test::VirtualMemoryBytes() >> 10) + " KiB, VmRSS " +
           std::to_string(varnolt_test::ProcessStatusBytes("VmRSS:") >> 10) + " KiB, heap " +
           std::to_string(heap.arena >> 10) + " KiB (" + std::to_string(heap.fordblks >> 10) +
           " KiB free, " + std::to_string(heap.keepcost >> 10) + " KiB at its top)";
}

TEST_F(InChild, AfterAPressOutOfMemoryAOneLinePressShowsAndCopiesItsLine) {
    // The boxes a person sees, closed as a person closes them.
    ui::SetMessageBoxHook(nullptr);
    // Idle is after the window's first paint, as a person's program is.
    window()->repaint();
    QCoreApplication::processEvents();
    const std::size_t idle = varnolt_test::VirtualMemoryBytes();
    ASSERT_GT(idle, 0u) << "no VmSize in /proc/self/status";
    const std::size_t headroom = std::stoull(Env("VARNOLT_OOM_HEADROOM_MIB")) << 20;
    std::printf("idle: %s\n", Holdings().c_str());
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &limit), 0);
    const rlimit unlimited = limit;
    limit.rlim_cur = static_cast<rlim_t>(idle + headroom);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    const std::shared_ptr<void> lift(nullptr,
                                     [unlimited](void*) { ::setrlimit(RLIMIT_AS, &unlimited); });
    // The cap binds: a little more than the headroom cannot be had.
    const std::size_t beyond = headroom + (std::size_t{1} << 20);
    void* more =
        ::mmap(nullptr, beyond, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (more != MAP_FAILED)
        ::munmap(more, beyond);
    ASSERT_EQ(more, MAP_FAILED) << "the address-space cap does not hold";

    // What a failed press may still hold once its box is closed: Qt's caches
    // and the first press's lazily made state, a few hundred KiB; each thing
    // the press would keep is tens of MiB (a heap grown for its lines, a
    // thread's stack and arena).
    constexpr std::size_t kGivenBackSlack = std::size_t{4} << 20;
    const std::string line =
        "tcp        0      0 127.0.0.1:631           0.0.0.0:*               LISTEN";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            ModalBoxCloser closer;
            varnolt_test::SetEnv("VARNOLT_STANDIN", "--out-lines 250000 80");
            frmVarnolt->cmdShowIT->Click();
            std::printf("round %d, 250,000 lines %s: %s\n", round,
                        closer.seen().empty() ? "shown" : "refused", Holdings().c_str());
            if (closer.seen().empty()) {
                const QTextDocument* document = memo()->document();
                EXPECT_EQ(document->blockCount(), 250001); // the last one, after the break, empty
                EXPECT_EQ(document->lastBlock().previous().text(), QString(80, QLatin1Char('x')));
            } else {
                ASSERT_EQ(closer.seen().size(), 1u);
                EXPECT_EQ(closer.seen()[0].title, QString::fromStdString(ui::Application->Title()));
                EXPECT_EQ(closer.seen()[0].text, QStringLiteral("Out of memory."));
                EXPECT_EQ(frmVarnolt->TAusgabe->Text(), "");
                // Given back, not only reusable: the cap counts address space.
                EXPECT_LE(varnolt_test::VirtualMemoryBytes(), idle + kGivenBackSlack);
            }
        }
        ModalBoxCloser closer;
        NetstatWrites(line + "\r\n");
        QTest::keyClick(button(), Qt::Key_Space);
        std::printf("round %d, one line: %s\n", round, Holdings().c_str());
        EXPECT_TRUE(closer.seen().empty()) << "a box: " << closer.seen().front().text.toStdString();
        EXPECT_EQ(frmVarnolt->TAusgabe->Text(), line + "\n");
        EXPECT_EQ(CopiedSelection(SelectAll).toStdString(), line + "\n");
    }
}
#endif

// The width rule, checked against Qt's own layout of each line in the box's
// font. Qt lays a line out in 26.6 fixed point: past 2^25 pixels a width wraps
// round. A line under that shows whole with its end in reach, whatever its
// characters: fallback fonts (CJK, Devanagari, colour emoji), runs of digits
// that take their script from the letter after them, joining letters,
// combining marks the font has (U+0489, drawn 4.6 pixels wide) and lacks
// (U+0941), tabs, control bytes. A line over it shows cut to what the box can
// draw, between two characters as a person sees them, the box names it, and
// the lines around it show in their places.
struct WidthCase {
    std::string name;
    std::size_t letters; // so many x, then
    std::string start;   // UTF-8, then `unit` `repeat` times, then `end`
    std::string unit;
    std::size_t repeat;
    std::string end;
    bool fits;
    const char* font; // a fallback font of tests/window/qt/fonts, or none
};

class LineWidth : public Window, public ::testing::WithParamInterface<WidthCase> {
protected:
    // A font for U+E000 alone that makes it advance far further than any font
    // here: a fallback the box may meet on someone else's machine.
    void SetUp() override {
        Window::SetUp();
        if (GetParam().font != nullptr) {
            wide_font_ = QFontDatabase::addApplicationFont(QStringLiteral(VARNOLT_TEST_FONTS) +
                                                           QString::fromLatin1(GetParam().font));
            ASSERT_GE(wide_font_, 0) << GetParam().font;
        }
    }
    void TearDown() override {
        if (wide_font_ >= 0)
            QFontDatabase::removeApplicationFont(wide_font_);
        Window::TearDown();
    }
    int wide_font_ = -1;

    // As the box lays a line out: its font, its tab stops, one line.
    static qreal LaidOutWidth(const QString& line) {
        QTextLayout layout(line, memo()->font());
        QTextOption option = memo()->document()->defaultTextOption();
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine laid = layout.createLine();
        layout.endLayout();
        return laid.naturalTextWidth();
    }

    // Every line in view is laid out; the sideways bar reaches its end.
    static int ReachableWidth() {
        QCoreApplication::processEvents();
        return memo()->horizontalScrollBar()->maximum() + memo()->horizontalScrollBar()->pageStep();
    }
};

constexpr qreal kLayoutLimit = 1 << 25;

TEST_P(LineWidth, ShowsTheLineWithItsEndInReachOrNamesItAndShowsTheRest) {
    const WidthCase& c = GetParam();
    std::string standin = "--out " + varnolt_test::Hex("before\r\n" + c.start);
    if (c.letters > 0)
        standin = "--out " + varnolt_test::Hex("before\r\n") + " --out-repeat " +
                  std::to_string(c.letters) + " " + varnolt_test::Hex("x") +
                  (c.start.empty() ? "" : " --out " + varnolt_test::Hex(c.start));
    standin += " --out-repeat " + std::to_string(c.repeat) + " " + varnolt_test::Hex(c.unit) +
               " --out " + varnolt_test::Hex(c.end + "\r\nafter\r\n");
    varnolt_test::SetEnv("VARNOLT_STANDIN", standin.c_str());
    frmVarnolt->cmdShowIT->Click();
    QString line = QString(QLatin1Char('x')).repeated(static_cast<qsizetype>(c.letters));
    line += QString::fromUtf8(c.start.c_str());
    line += QString::fromUtf8(c.unit.c_str()).repeated(static_cast<qsizetype>(c.repeat));
    line += QString::fromUtf8(c.end.c_str());

    const QTextDocument* document = memo()->document();
    ASSERT_EQ(document->blockCount(), 4); // the last one, after the break, empty
    EXPECT_EQ(document->findBlockByNumber(0).text(), QStringLiteral("before"));
    EXPECT_EQ(document->findBlockByNumber(2).text(), QStringLiteral("after"));
    const QString shown = document->findBlockByNumber(1).text();
    if (c.fits) {
        const qreal width = LaidOutWidth(line);
        ASSERT_GE(width, 0) << "the row must fit as Qt lays it out";
        ASSERT_LT(width, kLayoutLimit) << "the row must fit as Qt lays it out";
        EXPECT_TRUE(boxes_.empty());
        EXPECT_TRUE(shown == line) << shown.size() << " of " << line.size() << " units shown";
        EXPECT_GE(ReachableWidth(), width);
    } else {
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].caption, ui::Application->Title());
        EXPECT_EQ(boxes_[0].text, "Line 2 of the output is too wide for the text box to show "
                                  "whole; it is shown cut short.");
        ASSERT_LT(shown.size(), line.size());
        EXPECT_TRUE(line.startsWith(shown));
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
        clusters.setPosition(shown.size());
        EXPECT_TRUE(clusters.isAtBoundary()) << "cut inside a character, at " << shown.size();
        const qreal width = LaidOutWidth(shown);
        EXPECT_GE(width, 0);
        EXPECT_LT(width, kLayoutLimit);
        if (width <= kLayoutLimit / 2) {
            // Only where the next character alone is too wide: a letter with
            // millions of marks is one.
            const qsizetype next = clusters.toNextBoundary();
            const qreal with_next = LaidOutWidth(line.first(next));
            EXPECT_TRUE(with_next < 0 || with_next >= kLayoutLimit)
                << "cut at " << width << " pixels, far shorter than the box can draw";
        }
        EXPECT_GE(ReachableWidth(), width);
    }

    boxes_.clear();
    NetstatWrites("next\r\n");
    frmVarnolt->cmdShowIT->Click();
    EXPECT_EQ(frmVarnolt->TAusgabe->Text(), "next\n");
    EXPECT_TRUE(boxes_.empty());
}

// Two lines too wide (460,000 tabs reach 36,800,000 pixels): both named in one
// box, each cut where it stands, the lines between them whole.
TEST_F(Window, EveryLineTooWideIsNamedAndEachOtherLineShows) {
    const std::size_t tabs = 460000;
    const std::string repeat_tabs = " --out-repeat " + std::to_string(tabs) + " " +
                                    varnolt_test::Hex("\t");
    varnolt_test::SetEnv("VARNOLT_STANDIN",
                         ("--out " + varnolt_test::Hex("a\r\n") + repeat_tabs + " --out " +
                          varnolt_test::Hex("\r\nb\r\n") + repeat_tabs + " --out " +
                          varnolt_test::Hex("\r\nc\r\n"))
                             .c_str());
    frmVarnolt->cmdShowIT->Click();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Lines 2 and 4 of the output are too wide for the text box to "
                              "show whole; they are shown cut short.");
    const QTextDocument* document = memo()->document();
    ASSERT_EQ(document->blockCount(), 6);
    const char* const whole[] = {"a", nullptr, "b", nullptr, "c", ""};
    for (int i = 0; i < 6; ++i) {
        const QString shown = document->findBlockByNumber(i).text();
        if (whole[i] != nullptr) {
            EXPECT_EQ(shown, QString::fromLatin1(whole[i])) << "line " << i + 1;
        } else {
            EXPECT_GT(shown.size(), 0) << "line " << i + 1;
            EXPECT_LT(shown.size(), static_cast<qsizetype>(tabs)) << "line " << i + 1;
            EXPECT_EQ(shown.count(QLatin1Char('\t')), shown.size()) << "line " << i + 1;
        }
    }
}

// Two hundred lines too wide (each 25,000 glyphs of 650 ems, 42 million
// pixels): the box names the first few and counts the rest, and it fits the
// screen with its button.
TEST_F(Window, ManyLinesTooWideAreCountedInABoxTheScreenHolds) {
    const int wide_font = QFontDatabase::addApplicationFont(QStringLiteral(VARNOLT_WIDE_GLYPH_FONT));
    ASSERT_GE(wide_font, 0);
    const std::shared_ptr<void> removed(nullptr, [wide_font](void*) {
        QFontDatabase::removeApplicationFont(wide_font);
    });
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += " --out-repeat 25000 " + varnolt_test::Hex(u8"\uE000") + " --out " +
                 varnolt_test::Hex("\r\n");
    varnolt_test::SetEnv("VARNOLT_STANDIN", lines.c_str());
    ui::SetMessageBoxHook(nullptr);
    ModalBoxCloser closer;
    frmVarnolt->cmdShowIT->Click();

    ASSERT_EQ(closer.seen().size(), 1u);
    const ModalBoxCloser::Seen& box = closer.seen()[0];
    EXPECT_EQ(box.text.toStdString(),
              "Lines 1, 2, 3, 4, 5 and 195 more of the output are too wide for the text box to "
              "show whole; they are shown cut short.");
    EXPECT_TRUE(box.screen.contains(box.frame)) << "box " << box.frame.width() << "x"
                                                << box.frame.height() << " on a screen of "
                                                << box.screen.width() << "x" << box.screen.height();
    EXPECT_EQ(memo()->document()->blockCount(), 201);
}

// The box does not lay out a line it can prove fits: one whose every UTF-16
// unit advancing as far as the fonts' own tables allow (their widest glyph,
// what positioning adds, the glyphs substitution makes of one), or a tab
// stop, stays under the limit. Every character there is, laid out as the box
// lays it out, twice in a row so that it meets itself as neighbour, advances
// no further than that a unit: with the fonts of this machine, and with each
// fallback font of tests/window/qt/fonts, which make U+E000 advance further
// than Qt's own widest glyph says.
TEST_F(Window, NoCharacterAdvancesFurtherThanTheFontsTablesAllowOrATabStop) {
    const QFont font = memo()->font();
    QTextOption option = memo()->document()->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
    const qreal here = ui::qt::WidestAdvance(font);
    // Far under what the rule may cost: a line of 100,000 letters is never laid out by it.
    EXPECT_LT(std::max(here, memo()->tabStopDistance()) * 100000, kLayoutLimit);
    std::vector<int> added;
    const std::shared_ptr<void> removed(nullptr, [&added](void*) {
        for (const int font_id : added)
            QFontDatabase::removeApplicationFont(font_id);
    });
    // Fonts the tables do not bound: the rule then lays out every line.
    for (const char* unbounded : {"contextual.ttf", "variable.ttf", "shared.ttf"}) {
        const int font_id = QFontDatabase::addApplicationFont(QStringLiteral(VARNOLT_TEST_FONTS) +
                                                              QString::fromLatin1(unbounded));
        ASSERT_GE(font_id, 0) << unbounded;
        EXPECT_TRUE(std::isinf(ui::qt::WidestAdvance(font))) << unbounded;
        QFontDatabase::removeApplicationFont(font_id);
    }
    for (const char* fallback :
         {"", "kerned.ttf", "expanded.ttf", "positioned.ttf", "wide_glyph.ttf"}) {
        // Added one after another and kept: Qt goes on drawing a character
        // with a fallback font it has used, even once the font is removed.
        SCOPED_TRACE(fallback);
        if (*fallback != '\0') {
            added.push_back(QFontDatabase::addApplicationFont(QStringLiteral(VARNOLT_TEST_FONTS) +
                                                              QString::fromLatin1(fallback)));
            ASSERT_GE(added.back(), 0);
        }
        const qreal bound = std::max(ui::qt::WidestAdvance(font), memo()->tabStopDistance());
        std::size_t laid_out = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if ((c >= 0xD800 && c < 0xE000) || c == '\n' || c == '\r')
                continue;
            const QString one = QString::fromUcs4(&c, 1);
            QTextLayout layout(one + one, font);
            layout.setTextOption(option);
            layout.setCacheEnabled(false);
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            ++laid_out;
            const qreal width = line.naturalTextWidth();
            if (width > bound * 2 * one.size())
                ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " advances "
                              << width / 2 << " pixels against " << bound << " a unit";
        }
        EXPECT_EQ(laid_out, 0x110000u - 0x800u - 2u);
    }
}

// Each kind of line twice: under the limit, and over it (1.2 times or more);
// built into the table below.
struct WidthKind {
    const char* name;
    std::size_t letters;
    std::string start;
    std::string unit;
    std::string end;
    std::size_t under;
    std::size_t over; // 0: no such row
    const char* font = nullptr;
};

const std::string kAddresses = "127.0.0.1:631 ";

constexpr std::size_t kLetters = 5100000;

const WidthKind kWidthKinds[] = {
    {"Letters", 0, "", "x", "", 1000000, 8000000},
    // 'x' is 6.5 pixels: 5,162,220 reach 33,554,430, the widest Qt's 26.6
    // fixed point holds; one more is past it.
    {"LettersToTheLastPixel", 0, "", "x", "", 5162220, 5162221},
    {"Cjk", 0, "", u8"\u4E00", "", 400000, 5600000},
    {"Emoji", 0, "", u8"\U0001F600", "", 200000, 3200000},
    {"ControlBytes", 0, "", "\x01", "", 400000, 5600000},
    // U+0489, which the font has, after one letter.
    {"MarksTheFontHas", 0, "x", u8"\u0489", "", 1000000, 8000000},
    // U+0941, a Devanagari vowel sign, which a fallback font draws with no
    // advance: never too wide.
    {"MarksAFallbackFontDraws", 0, "tcp x", u8"\u0941", "", 5500000, 0},
    // U+11A01, which no font here has: each drawn as a box.
    {"MarksNoFontHas", 0, "tcp x", u8"\U00011A01", "", 3000000, 6000000},
    {"CombiningAcuteAfterEachLetter", 0, "", u8"e\u0301", "", 3000000, 6000000},
    // Digits and stops take the script, and so the font, of the first letter
    // after them: all of them are drawn in the Devanagari or Hebrew font.
    {"AddressesBeforeADevanagariLetter", 0, "", kAddresses, u8"\u0915", 300000, 600000},
    {"AddressesBeforeAHebrewLetter", 0, "", kAddresses, u8"\u05D0", 300000, 600000},
    // A private-use character is taken for a neutral one.
    {"PrivateUseAfterADevanagariLetter", 0, u8"\u0915", u8"\uE001" "0123456789", "", 300000, 600000},
    {"ArabicJoiningPairs", 0, "", u8"\u0628\u0627", "", 3000000, 6000000},
    // BEH ALEF after a run of letters: a pair whose second letter measured
    // alone is narrower than nothing.
    {"ArabicPairAfter1023Letters", 1023, "", u8"\u0628\u0627", "", 1, 0},
    {"ArabicPairAfter2047Letters", 2047, "", u8"\u0628\u0627", "", 1, 0},
    {"ArabicLineOf1025EndingInBehAlef", 0, "", u8"\u0628", u8"\u0627", 1024, 0},
    // A flag is two regional indicators, a family three emoji joined by ZWJ,
    // each one glyph of the colour emoji font, which takes long to lay out: so
    // the limit is reached after 5,100,000 letters (33,150,000 pixels).
    {"FlagsAfterLetters", kLetters, "", u8"\U0001F1E9\U0001F1EA", "", 10000, 60000},
    {"ZwjFamiliesAfterLetters", kLetters, "", u8"\U0001F468\u200D\U0001F469\u200D\U0001F467", "",
     10000, 60000},
    {"HangulJamoSyllables", 0, "", u8"\u1112\u1161\u11AB", "", 1000000, 2000000},
    // 400,000 tabs reach 32,000,000 pixels: just under.
    {"Tabs", 0, "", "\t", "", 400000, 460000},
    // Fallback fonts that make U+E000 advance far further (made by
    // fonts/make_fonts.py): lines far shorter than any other kind's are too
    // wide. A glyph of 650 ems (which Qt draws 1,679 pixels wide or 7,150, as
    // it finds the font); a glyph of half an em moved on by 20 lookups of 30
    // ems each (6,606 pixels); one character shaped into 8 glyphs of 30 ems
    // (2,640); a pair kerned 30 ems apart (336 a character).
    {"GlyphWiderThanAnyFontHere", 0, "", u8"\uE000", "", 2000, 25000, "wide_glyph.ttf"},
    {"GlyphMovedOnByPositioning", 0, "", u8"\uE000", "", 2000, 6000, "positioned.ttf"},
    {"CharacterShapedIntoEightGlyphs", 0, "", u8"\uE000", "", 5000, 15000, "expanded.ttf"},
    {"GlyphPairsKernedApart", 0, "", u8"\uE000", "", 50000, 120000, "kerned.ttf"},
    // Fonts the rule cannot bound, so that it lays out every line: a glyph
    // moved on 60 times by one contextual rule (19,811 pixels); a variable
    // font, 1 em at its default and 30 at its heaviest; a font whose tables
    // would take for ever to read.
    {"GlyphMovedOnByAContextualRule", 0, "", u8"\uE000", "", 500, 2500, "contextual.ttf"},
    {"GlyphOfAVariableFont", 0, "", u8"\uE000", "", 50000, 3200000, "variable.ttf"},
    {"LettersBesideAFontTooCostlyToRead", 0, "", "x", "", 800, 0, "shared.ttf"},
};

std::vector<WidthCase> WidthCases() {
    std::vector<WidthCase> cases;
    for (const WidthKind& kind : kWidthKinds) {
        cases.push_back({kind.name + "Under"s, kind.letters, kind.start, kind.unit, kind.under,
                         kind.end, true, kind.font});
        if (kind.over != 0)
            cases.push_back({kind.name + "Over"s, kind.letters, kind.start, kind.unit, kind.over,
                             kind.end, false, kind.font});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineWidth, ::testing::ValuesIn(WidthCases()),
                         varnolt_test::CaseName());

// --- The application object ------------------------------------------------------------

TEST_F(Window, ApplicationIsNamedAfterTheExecutableAndHearsNoArguments) {
    EXPECT_EQ(ui::Application, application_.get());
    EXPECT_EQ(application_->Title(), "window_qt_tests");
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("window_qt_tests"));
    EXPECT_EQ(QCoreApplication::arguments(),
              QStringList{QString::fromLocal8Bit(ui::detail::ExecutablePath().c_str())});
    EXPECT_EQ(application_->MainForm(), frmVarnolt);
    EXPECT_THROW(ui::LoadFormDescription("TNoSuchForm"), std::runtime_error);
}

// Docks and task lists take the program's name and icon from the desktop
// entry its windows belong to; the window's title stays the form's caption.
// The program hands down its entry's name (the Debian package's test checks
// the installed program against its installed entry).
TEST_F(Window, BelongsToTheDesktopEntryHandedDownAndShowsTheProgramsIcon) {
    const std::string entry = std::filesystem::path(VARNOLT_DESKTOP_ENTRY).stem().string();
    application_->SetDesktopFileName(entry);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromStdString(entry));
    // Found under the name the form layer looks for (ui/resources.h).
    EXPECT_FALSE(QApplication::windowIcon().pixmap(32).isNull());
}

TEST_F(Window, RunShowsTheMainFormAndEndsWhenItIsClosed) {
    frmVarnolt->Close();
    ASSERT_FALSE(window()->isVisible());
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        shown = static_cast<QWidget*>(frmVarnolt->Handle())->isVisible();
        frmVarnolt->Close();
    });
    // Only against a loop that would never end; the close above ends it first.
    QTimer guard;
    bool guard_fired = false;
    QObject::connect(&guard, &QTimer::timeout, [&guard_fired] {
        guard_fired = true;
        QCoreApplication::exit(1);
    });
    guard.start(30000);
    application_->Run();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(guard_fired);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(Window, ApplicationObjectIsClearedWithIt) {
    application_.reset();
    frmVarnolt = nullptr;
    EXPECT_EQ(ui::Application, nullptr);
}

} // namespace
