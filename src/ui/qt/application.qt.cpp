// The application on Linux: QApplication for the program's name only, a start
// without a desktop told in one sentence, and message boxes.
#include "ui/forms.h"
#include "ui/qt/forms.qt.h"
#include "ui/resources.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>
#include <QStyle>
#include <QThreadPool>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ui {

using qt::FromUtf8;

namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether Qt will talk to a Wayland compositor rather than an X server: asked
// for by name, or the only display there is.
bool WaylandChosen(const std::string& platform, const std::string& display) {
    return platform.rfind("wayland", 0) == 0 || (platform.empty() && display.empty());
}

// The one sentence for a start without a desktop. `deaf`: the display took the
// connection but never answered.
std::string NoDesktopSentence(const std::string& program, bool deaf) {
    const std::string display = EnvironmentValue("DISPLAY");
    const std::string wayland = EnvironmentValue("WAYLAND_DISPLAY");
    const std::string platform = EnvironmentValue("QT_QPA_PLATFORM");
    const std::string fails = deaf ? "\" does not answer" : "\" cannot be opened";
    std::string why;
    if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0)
        why = "the Qt platform \"" + platform + "\" (QT_QPA_PLATFORM) cannot be started";
    else if (display.empty() && wayland.empty())
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else if (deaf ? !WaylandChosen(platform, display) : !display.empty())
        why = "the display \"" + display + fails;
    else
        why = "the Wayland display \"" + wayland + fails;
    return detail::ProgramTitle(program) + " needs a desktop session to show its window, but " +
           why + ".\n";
}

// Started without a desktop, Qt's platform plugin would abort with a core dump
// after a screenful of advice. The program says in one sentence what is wrong
// instead, and ends with status 1. _Exit: a half-started QApplication must not
// be torn down.
[[noreturn]] void NoDesktop(const std::string& program) {
    std::fprintf(stderr, "%s", NoDesktopSentence(program, false).c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// A display that takes the connection and then never answers (a compositor or
// X server that hangs, a socket someone else listens on) would keep Qt waiting
// for ever, with no window and no word. A desktop answers in well under a
// second; if the platform has not started after this long, the program says
// so in its one sentence and ends with status 1.
constexpr unsigned kDesktopAnswerSeconds = 15;

class DeafDesktopWatch {
public:
    explicit DeafDesktopWatch(const std::string& program) {
        sentence_ = NoDesktopSentence(program, true);
        struct sigaction action {};
        action.sa_handler = Expired;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &previous_);
        ::alarm(kDesktopAnswerSeconds);
    }
    ~DeafDesktopWatch() {
        ::alarm(0);
        ::sigaction(SIGALRM, &previous_, nullptr);
    }
    DeafDesktopWatch(const DeafDesktopWatch&) = delete;
    DeafDesktopWatch& operator=(const DeafDesktopWatch&) = delete;

private:
    // Only what is safe in a signal handler: one write, then _exit.
    static void Expired(int) {
        const ssize_t written = ::write(STDERR_FILENO, sentence_.data(), sentence_.size());
        (void)written;
        ::_exit(1);
    }

    static inline std::string sentence_;
    struct sigaction previous_ {};
};

// What Qt says while its platform plugin starts is held back: passed on as it
// came when the start succeeds, replaced by NoDesktop's one sentence when the
// plugin gives up with its fatal message.
struct HeldMessage {
    QtMsgType type;
    const char* category; // Qt's categories are static strings
    QString text;
};

class HeldStartMessages {
public:
    explicit HeldStartMessages(const std::string& program) {
        program_ = &program;
        held_ = &messages_;
        previous_ = qInstallMessageHandler(Hold);
    }
    ~HeldStartMessages() {
        qInstallMessageHandler(previous_);
        held_ = nullptr;
        program_ = nullptr;
        for (const HeldMessage& message : messages_) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category);
            if (previous_ != nullptr)
                previous_(message.type, context, message.text);
            else
                qt_message_output(message.type, context, message.text);
        }
    }
    HeldStartMessages(const HeldStartMessages&) = delete;
    HeldStartMessages& operator=(const HeldStartMessages&) = delete;

private:
    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg)
            NoDesktop(*program_);
        held_->push_back({type, context.category, text});
    }

    static inline const std::string* program_ = nullptr;
    static inline std::vector<HeldMessage>* held_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::vector<HeldMessage> messages_;
};

// A person may run the program under a memory limit (prlimit --as, a container's
// cap), and the next press meets that limit with whatever the process still
// holds from the last one, above all from one that ran out of memory: glibc's
// malloc keeps what a failed press freed (51 MiB after 250,000 lines) as free
// heap below its raised trim threshold, and its fastbins keep the freed lines
// apart. Two things make sure it can be given back:
//  - every thread shares the one heap: a thread that allocates would otherwise
//    get an arena of its own, 64 MiB of address space reserved at whatever
//    moment Qt starts the thread;
//  - an error box first gives back what is free (GiveFreedMemoryBack), before
//    its own allocations settle among the freed blocks and hold the heap at its
//    peak.
// The thresholds themselves stay glibc's: fixed low, they would make every large
// press's buffers fresh mappings, a fifth slower.
void OneHeap() {
    ::mallopt(M_ARENA_MAX, 1);
}

// What the work that failed before a box freed, back to the system: the top of
// the heap returned, the free blocks merged and their pages dropped. Once the
// box is closed the address space is back within 4 MiB of what the idle window
// held (AfterPressOutOfMemory in the window tests).
void GiveFreedMemoryBack() {
    ::malloc_trim(0);
}

// Qt 6.4's raster engine splits a large fill across the global thread pool and
// waits for it. The pool starts threads as paints ask, up to one a core, each
// with the default stack (8 MiB here), and ends them after 30 s idle: a press's
// repaint could add tens of MiB of address space, and under a limit a thread
// that cannot start is not noticed by the pool, so the paint would wait for its
// share for ever. One thread, started with the window's first paint and kept,
// does the filling a window this size needs.
void KeepOnePaintThread() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
}

} // namespace

struct TApplication::Native {
    // QApplication keeps references to argc and argv for its whole life.
    std::string program;
    int argc = 1;
    char* argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application;
};

TApplication::TApplication() : native_(std::make_unique<Native>()) {
    qt::OpenClosedStandardDescriptors();
    // Before Qt starts any thread of its own.
    OneHeap();
    // Only the program's name reaches Qt: the program reads no arguments, and
    // none of them may be taken as one of Qt's own options.
    native_->program = detail::ExecutablePath();
    native_->argv[0] = native_->program.data();
    // Without a platform of its own choosing, Qt needs an X or Wayland display.
    if (EnvironmentValue("QT_QPA_PLATFORM").empty() && EnvironmentValue("DISPLAY").empty() &&
        EnvironmentValue("WAYLAND_DISPLAY").empty())
        NoDesktop(native_->program);
    {
        const DeafDesktopWatch watch(native_->program);
        HeldStartMessages held(native_->program);
        native_->application = std::make_unique<QApplication>(native_->argc, native_->argv);
    }
    KeepOnePaintThread();

    title_ = detail::ProgramTitle(native_->program);
    // A file name is taken for UTF-8, as Qt 6 takes every file name.
    QCoreApplication::setApplicationName(FromUtf8(title_));
    QApplication::setWindowIcon(QIcon(QStringLiteral(UI_QT_ICON)));
    Application = this;
}

TApplication::~TApplication() {
    // Every widget has to be gone before the QApplication is.
    forms_.clear();
    if (Application == this)
        Application = nullptr;
}

NativeHandle TApplication::Handle() const {
    return nullptr; // the desktop groups the windows by the desktop file name instead
}

void TApplication::SetDesktopFileName(const std::string& name) {
    // Lets Wayland compositors and docks match the windows to the program's
    // share/applications/<name>.desktop.
    QGuiApplication::setDesktopFileName(FromUtf8(name));
}

void TApplication::Run() {
    if (TForm* main = MainForm())
        main->Show();
    // Ends when the last window, the main form, is closed.
    QApplication::exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}

// --- Message boxes ---------------------------------------------------------------

NativeHandle FocusedWindow() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->window() : nullptr;
}

namespace detail {

void NativeMessageBox(const MessageBoxRequest& request) {
    GiveFreedMemoryBack();
    if (QApplication::instance() == nullptr) {
        // No box without a QApplication: a start that failed before it stood,
        // or after it was gone, is told on standard error, in one line.
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        std::fflush(stderr);
        return;
    }
    const QMessageBox::Icon icon =
        request.icon == MessageBoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    QWidget* owner =
        request.owner != nullptr ? static_cast<QWidget*>(request.owner)->window() : nullptr;
    QMessageBox box(icon, FromUtf8(request.caption), FromUtf8(request.text), QMessageBox::Ok,
                    owner);
    // A command line is shown as written, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    // Wide enough for its whole caption (forms.h), measured in the title font;
    // a title bar's buttons are as wide as it is high. QMessageBox fixes its
    // own size from its layout's minimum, so the width goes in as a spacer.
    const QFontMetrics title_font(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    const int title_width =
        detail::TitleBarWidthFor(title_font.horizontalAdvance(box.windowTitle()),
                                 box.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(title_width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

std::string ExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace detail

} // namespace ui
