// The application on Linux: QApplication for the program's name only, a start
// without a desktop told in one sentence, a start watched until its event loop
// runs, and message boxes.
#include "ui/forms.h"
#include "ui/qt/desktop_buses.qt.h"
#include "ui/qt/forms.qt.h"
#include "ui/resources.h"

#include <QAccessible>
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
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <dlfcn.h>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace ui {

using qt::FromUtf8;

namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

enum class Platform { X, Wayland, Other };

// Qt finds its platform plugins whatever the case of the name: "XCB" starts X.
Platform PlatformOf(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.rfind("xcb", 0) == 0)
        return Platform::X;
    if (name.rfind("wayland", 0) == 0)
        return Platform::Wayland;
    return Platform::Other;
}

// The platforms Qt tries, in its order: those QT_QPA_PLATFORM lists (each
// without its ":arguments"), or by default Wayland, then X, of those whose
// display the environment names.
std::vector<Platform> PlatformsTried(const std::string& asked) {
    std::vector<Platform> tried;
    const auto add = [&tried](Platform platform) {
        if (platform != Platform::Other &&
            std::find(tried.begin(), tried.end(), platform) == tried.end())
            tried.push_back(platform);
    };
    if (asked.empty()) {
        if (!EnvironmentValue("WAYLAND_DISPLAY").empty())
            add(Platform::Wayland);
        if (!EnvironmentValue("DISPLAY").empty())
            add(Platform::X);
        return tried;
    }
    std::size_t from = 0;
    while (from <= asked.size()) {
        const std::size_t end = std::min(asked.find(';', from), asked.size());
        add(PlatformOf(asked.substr(from, end - from)));
        from = end + 1;
    }
    return tried;
}

// Qt's Wayland connects to wayland-0 when WAYLAND_DISPLAY does not say.
std::string WaylandName() {
    const std::string named = EnvironmentValue("WAYLAND_DISPLAY");
    return named.empty() ? "wayland-0" : named;
}

// Empty for X without DISPLAY: then there is no display to name.
std::string DisplayOf(Platform platform) {
    if (platform == Platform::Wayland)
        return "the Wayland display \"" + WaylandName() + "\"";
    const std::string display = EnvironmentValue("DISPLAY");
    return display.empty() ? "" : "the X display \"" + display + "\"";
}

// Whether a Wayland compositor takes the connection, as Qt's Wayland would
// try it: a socket file nobody listens on refuses at once, and Qt goes on to
// the next platform it was given. Not blocking: a compositor with a full
// backlog would keep Qt waiting too, and counts as one that takes it.
bool WaylandTakesTheConnection() {
    const std::string name = WaylandName();
    const std::string path =
        name.front() == '/' ? name : EnvironmentValue("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                                 sizeof(address)) == 0 ||
                       errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return taken;
}

// What failed, for the platforms Qt tried: each that could not be opened, or,
// `deaf`, the one that took the connection and never answered (the first
// whose display takes the connection, as Qt tries them in order).
std::string DisplaysFailing(const std::vector<Platform>& tried, bool deaf) {
    if (deaf) {
        for (Platform platform : tried) {
            if (platform == Platform::Wayland ? WaylandTakesTheConnection()
                                              : !DisplayOf(platform).empty())
                return DisplayOf(platform) + " does not answer";
        }
    }
    std::vector<std::string> displays;
    bool display_unset = false;
    for (Platform platform : tried) {
        const std::string display = DisplayOf(platform);
        if (display.empty())
            display_unset = true;
        else
            displays.push_back(display);
    }
    std::string why;
    if (displays.size() == 1)
        why = displays[0] + " cannot be opened";
    else if (displays.size() == 2)
        why = "neither " + displays[0] + " nor " + displays[1] + " can be opened";
    if (display_unset)
        why += why.empty() ? "DISPLAY is not set" : ", and DISPLAY is not set";
    return why;
}

// The one sentence for a start without a desktop: the platform Qt was asked
// for, when QT_QPA_PLATFORM asks, and the display of each platform it tried.
// `deaf`: a display took the connection but never answered.
std::string NoDesktopSentence(const std::string& program, bool deaf) {
    const std::string asked = EnvironmentValue("QT_QPA_PLATFORM");
    const std::vector<Platform> tried = PlatformsTried(asked);
    std::string why;
    if (!asked.empty() && tried.empty())
        why = "the Qt platform \"" + asked + "\" (QT_QPA_PLATFORM) cannot be started";
    else if (tried.empty())
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else
        why = (asked.empty() ? "" : "QT_QPA_PLATFORM is \"" + asked + "\", and ") +
              DisplaysFailing(tried, deaf);
    return detail::ProgramTitle(program) + " needs a desktop session to show its window, but " +
           why + ".\n";
}

// Said when the start waits on the display of the platform Qt started on.
std::string DeafDisplaySentence(const std::string& program, const QString& platform) {
    const Platform started = PlatformOf(platform.toStdString());
    const std::string display = started == Platform::Other
                                    ? "the Qt platform \"" + platform.toStdString() + "\""
                                    : DisplayOf(started);
    return detail::ProgramTitle(program) + " needs a desktop session to show its window, but " +
           display + " does not answer.\n";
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

// A display, a session bus or an accessibility bus that takes the connection
// and then never answers would keep Qt waiting for ever (or 25 s a call), with
// no window and no word. A desktop answers in well under a second; if the
// start has not reached the event loop after this long, the program says in
// its one sentence what it was waiting on, and ends with status 1.
constexpr unsigned kStartAnswerSeconds = 15;
// Of that time, what the buses get to answer the questions Qt's accessibility
// bridge will ask (desktop_buses.qt.h): a bus answers in milliseconds.
constexpr auto kBusAnswer = std::chrono::seconds(5);

// Watches the start from before Qt's platform starts until the first pass of
// an event loop, with the window shown (Run) or a box open.
class StartWatch {
public:
    StartWatch() {
        struct sigaction action {};
        action.sa_handler = Expired;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &previous_);
        ::alarm(kStartAnswerSeconds);
    }
    ~StartWatch() {
        ::alarm(0);
        ::sigaction(SIGALRM, &previous_, nullptr);
        waiting_on_.store(nullptr);
    }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

    // The sentence for what the start waits on from now. Any thread of Qt's
    // may take the signal, so the sentence is published whole, by one atomic
    // store of a pointer to text that is no longer changed.
    void WaitingOn(std::string sentence) {
        sentences_[next_] = std::move(sentence);
        waiting_on_.store(&sentences_[next_]);
        next_ = (next_ + 1) % sentences_.size();
    }

private:
    // Only what is safe in a signal handler: one write, then _exit.
    static void Expired(int) {
        if (const std::string* sentence = waiting_on_.load()) {
            const ssize_t written = ::write(STDERR_FILENO, sentence->data(), sentence->size());
            (void)written;
        }
        ::_exit(1);
    }

    static inline std::atomic<const std::string*> waiting_on_{nullptr};
    // One for each stage of the start: none is written again while the watch lives.
    std::array<std::string, 4> sentences_;
    std::size_t next_ = 0;
    struct sigaction previous_ {};
};

std::unique_ptr<StartWatch> start_watch;

// The start is over once an event loop runs: Run's, with the window shown, or
// a box's. Posted at the end of the application's own start.
void EndStartWatchInTheEventLoop() {
    QTimer::singleShot(0, QCoreApplication::instance(), [] { start_watch.reset(); });
}

// A variable set (or, with null, removed) for Qt's start, and put back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value != nullptr)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// An address libdbus refuses at once: Qt's connection fails without waiting,
// and Qt goes on without that bus.
constexpr const char* kNoBus = "disabled:";

// Keeps Qt off a bus that does not answer: the session bus from before the
// platform starts (its themes and input methods may ask it), and the
// accessibility bridge, which Qt makes on first use, made now, while it can
// only fail at once or take what was asked. Once made, it does not look for
// its buses again.
//
// The bridge is handed only what was asked: the accessibility bus that
// answered, in AT_SPI_BUS_ADDRESS, with which Qt goes straight there and
// never asks the registry (which may name another bus by then, or stop
// answering). Without one, it finds no session bus: left to itself it would
// watch for a registry and ask it, with no limit, whenever one turns up, long
// after the start is over. So a screen reader has to be running when the
// program starts: one started later is not noticed.
class SilentBusesKeptAway {
public:
    explicit SilentBusesKeptAway(const qt::SilentBus& silent) : silent_(silent) {
        if (silent_.session)
            session_.emplace("DBUS_SESSION_BUS_ADDRESS", kNoBus);
    }
    SilentBusesKeptAway(const SilentBusesKeptAway&) = delete;
    SilentBusesKeptAway& operator=(const SilentBusesKeptAway&) = delete;

    // The accessibility bus the bridge connects to, empty for none.
    const std::string& Handed() const { return silent_.answering; }

    // After the platform has started.
    void MakeTheBridge(const std::string& program) {
        if (!silent_.answering.empty()) {
            accessibility_.emplace("AT_SPI_BUS_ADDRESS", silent_.answering.c_str());
        } else {
            if (!session_)
                session_.emplace("DBUS_SESSION_BUS_ADDRESS", kNoBus);
            accessibility_.emplace("AT_SPI_BUS_ADDRESS", nullptr);
        }
        (void)QAccessible::isActive();
        accessibility_.reset();
        session_.reset();
        if (!silent_.answering.empty())
            SwitchTheBridgeOn();
        if (silent_.name.empty())
            return;
        const std::string without =
            silent_.accessibility
                ? "the window is shown without accessibility, and screen readers cannot read it"
                : "the program starts without it";
        std::fprintf(stderr, "%s: %s does not answer; %s.\n",
                     detail::ProgramTitle(program).c_str(), silent_.name.c_str(),
                     without.c_str());
        std::fflush(stderr);
    }

private:
    // Qt 6.4's bridge connects to the bus in AT_SPI_BUS_ADDRESS as it is
    // made, and says so before it listens: it stays off. It is told again
    // through its own slot, found by name at run time, so that a Qt without
    // that flaw (or without that bridge) is left as it is.
    static void SwitchTheBridgeOn() {
        if (QAccessible::isActive())
            return;
        // QObject is the bridge's first base: its pointer is the QObject's.
        using Instance = QObject* (*)();
        constexpr const char* kInstance = "_ZN20QSpiAccessibleBridge8instanceEv";
        const auto instance = reinterpret_cast<Instance>(::dlsym(RTLD_DEFAULT, kInstance));
        QObject* bridge = instance != nullptr ? instance() : nullptr;
        if (bridge != nullptr &&
            std::string(bridge->metaObject()->className()) == "QSpiAccessibleBridge")
            QMetaObject::invokeMethod(bridge, "enabledChanged", Qt::DirectConnection,
                                      Q_ARG(bool, true));
    }

    qt::SilentBus silent_;
    std::optional<ScopedVariable> session_;
    std::optional<ScopedVariable> accessibility_;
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
    start_watch = std::make_unique<StartWatch>();
    const std::string session = EnvironmentValue("DBUS_SESSION_BUS_ADDRESS");
    const std::string buses_deaf =
        detail::ProgramTitle(native_->program) +
        " needs a desktop session to show its window, but the session bus " +
        (session.empty() ? "" : "\"" + session + "\" ") +
        "or its accessibility bus does not answer.\n";
    start_watch->WaitingOn(buses_deaf);
    SilentBusesKeptAway buses(qt::FindSilentBus(std::chrono::steady_clock::now() + kBusAnswer));
    start_watch->WaitingOn(NoDesktopSentence(native_->program, true));
    {
        HeldStartMessages held(native_->program);
        native_->application = std::make_unique<QApplication>(native_->argc, native_->argv);
    }
    // The bridge connects to the bus it is handed as it is made: that bus is
    // what it would wait on.
    start_watch->WaitingOn(buses.Handed().empty()
                               ? buses_deaf
                               : detail::ProgramTitle(native_->program) +
                                     " needs a desktop session to show its window, but the "
                                     "accessibility bus \"" +
                                     buses.Handed() + "\" does not answer.\n");
    buses.MakeTheBridge(native_->program);
    start_watch->WaitingOn(DeafDisplaySentence(native_->program, QGuiApplication::platformName()));
    EndStartWatchInTheEventLoop();
    KeepOnePaintThread();

    title_ = detail::ProgramTitle(native_->program);
    // A file name is taken for UTF-8, as Qt 6 takes every file name.
    QCoreApplication::setApplicationName(FromUtf8(title_));
    QApplication::setWindowIcon(QIcon(QStringLiteral(UI_QT_ICON)));
    Application = this;
}

TApplication::~TApplication() {
    // Ended before any event loop ran: the start is over all the same.
    start_watch.reset();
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
