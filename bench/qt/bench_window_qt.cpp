// Window benchmark under Qt. Prints a table of medians and ratios to floors
// measured in the same run:
//   press:    cmdShowIT->Click() with the stand-in netstat printing 20,000 lines
//             of German output, until the box has repainted; against the same
//             child started the same way, drained in 64 KiB reads, its whole
//             text set once into an identical QPlainTextEdit and repainted;
//   start-up: from the process start to the window shown (exposed, painted);
//             against a bare QWidget with the same title and size, and against
//             the same widgets put up by hand;
//   memory:   peak resident size of a process that shows the window and
//             presses once; against one that runs the floor once.
//
//   huge:     (bench_window_qt --huge) one press of one 50,000,000-character
//             line, of 2,000,000 combining marks (U+0301) and of 8,000,000
//             U+0489 after one letter, and of 400,000 U+4E00, each in a
//             process of its own; against the same text set into a bare
//             QPlainTextEdit, as the press floor does it.
//   widths:   (bench_window_qt --widths) the width rule's cost on many long
//             lines: letters, tabs and ZWJ family emoji, lines by units a
//             line, three runs each alternating with the same floor.
//
// Usage: bench_window_qt [repetitions]   (QT_QPA_PLATFORM=offscreen by default)
//        bench_window_qt --huge | --widths
// Internal modes, started by the benchmark itself:
//   --startup form|bare|widgets NS   --memory press|floor|idle
//   --huge-child "line N"|"marks N"|"enclosing N"|"cjk N"|"L lines of N units of x|tab|family"
//                press|floor
// And for the screenshot in docs/: --show-pressed (window after one press,
// until it is closed).
#include "frmProcess.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string SelfPath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string StandInDir() {
    const std::string self = SelfPath();
    return self.substr(0, self.find_last_of('/')) + "/standin";
}

void PutStandInFirstOnPath() {
    const char* path = std::getenv("PATH");
    const std::string value = StandInDir() + ":" + (path != nullptr ? path : "");
    ::setenv("PATH", value.c_str(), 1);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Until the window is exposed and its first paint is done.
void WaitShown(QWidget* window) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while ((window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) &&
           Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// --- The floor -------------------------------------------------------------------

// A QPlainTextEdit set up as the form layer sets up the text box.
struct FloorWindow {
    QWidget window;
    QPlainTextEdit* edit = nullptr;

    FloorWindow() {
        window.setWindowTitle(QStringLiteral("floor"));
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(11);
        window.setFont(font);
        window.resize(511, 346);
        edit = new QPlainTextEdit(&window);
        edit->setGeometry(16, 8, 473, 289);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->document()->setUndoRedoEnabled(false);
        edit->setReadOnly(true);
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }

    // The same child, started the same way (new session, no input, both
    // streams on pipes), both drained in 64 KiB reads; the text set once.
    void Run(const std::string& program) {
        const varnolt_bench::FloorOutput output =
            varnolt_bench::FloorCapture(program, "\"" + program + "\" -a -n");
        edit->setPlainText(QString::fromLocal8Bit(output.out));
        edit->repaint();
    }
};

// --- Child processes ------------------------------------------------------------------

// Peak resident size of this process's own memory. Not getrusage(): a child
// started by posix_spawn shares its parent's memory until exec, and its
// ru_maxrss keeps the parent's peak.
long PeakResidentKib() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return kib;
}

struct ChildRun {
    std::string output;
};

ChildRun RunSelf(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), SelfPath());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ChildRun run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", arguments[0].c_str(), arguments[1].c_str());
        std::exit(1);
    }
    return run;
}

// The program's own start-up, as src/Varnolt.cpp does it, up to the shown window.
int StartupChild(const std::string& kind, long long spawned_ns) {
    long long shown_ns = 0;
    if (kind == "form") {
        ui::TApplication application;
        application.Initialize();
        application.CreateForm(frmVarnolt);
        frmVarnolt->Show();
        WaitShown(static_cast<QWidget*>(frmVarnolt->Handle()));
        shown_ns = NowNs();
    } else {
        std::string program = SelfPath();
        int argc = 1;
        char* argv[] = {program.data(), nullptr};
        QApplication application(argc, argv);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Zeige offene UDP / TCP Verbindungen"));
        window.resize(511, 346);
        if (kind == "widgets") {
            // The same widgets put up by hand, without the form layer.
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            font.setPixelSize(11);
            window.setFont(font);
            // The controls right in the window, beside its two hidden
            // auto-scroll bars, as the form puts them.
            for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical})
                (new QScrollBar(orientation, &window))->hide();
            auto* button = new QPushButton(QStringLiteral("Show IT"), &window);
            button->setGeometry(16, 304, 89, 25);
            auto* edit = new QPlainTextEdit(QStringLiteral("\n"), &window);
            edit->setGeometry(16, 8, 473, 289);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            edit->setReadOnly(true);
            button->setFocus();
        }
        window.show();
        WaitShown(&window);
        shown_ns = NowNs();
    }
    std::printf("%lld\n", shown_ns - spawned_ns);
    return 0;
}

// The floor's window, shown, in an application of this process's own.
struct ShownFloor {
    std::string program = SelfPath();
    int argc = 1;
    char* argv[2] = {program.data(), nullptr};
    QApplication application{argc, argv};
    FloorWindow floor;

    ShownFloor() {
        floor.window.show();
        WaitShown(&floor.window);
    }
};

int MemoryChild(const std::string& kind) {
    PutStandInFirstOnPath();
    if (kind == "floor") {
        ShownFloor shown;
        FloorWindow& floor = shown.floor;
        floor.Run(StandInDir() + "/netstat");
        std::printf("%ld\n", PeakResidentKib());
        return floor.edit->document()->blockCount() > 1 ? 0 : 1;
    }
    ui::TApplication application;
    application.CreateForm(frmVarnolt);
    frmVarnolt->Show();
    WaitShown(static_cast<QWidget*>(frmVarnolt->Handle()));
    if (kind == "press")
        frmVarnolt->cmdShowIT->Click();
    std::printf("%ld\n", PeakResidentKib());
    return kind != "press" || frmVarnolt->TAusgabe->Text().size() > 1 ? 0 : 1;
}

// One press of a huge line, or the floor's setting of it, in a process of its
// own: prints the seconds, the peak resident KiB and what the box did.
int HugeChild(const std::string& text, const std::string& who) {
    PutStandInFirstOnPath();
    ::setenv("VARNOLT_BENCH_HUGE", text.c_str(), 1);
    std::string outcome;
    double seconds = 0;
    if (who == "floor") {
        ShownFloor shown;
        FloorWindow& floor = shown.floor;
        const auto start = Clock::now();
        floor.Run(StandInDir() + "/netstat");
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        outcome = "shown, " + std::to_string(floor.edit->document()->characterCount()) +
                  " characters, scroll range " +
                  std::to_string(floor.edit->horizontalScrollBar()->maximum());
    } else {
        ui::TApplication application;
        application.CreateForm(frmVarnolt);
        frmVarnolt->Show();
        WaitShown(static_cast<QWidget*>(frmVarnolt->Handle()));
        ui::SetMessageBoxHook(
            [&outcome](const ui::MessageBoxRequest& box) { outcome = "said: " + box.text; });
        const auto start = Clock::now();
        frmVarnolt->cmdShowIT->Click();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        auto* edit = static_cast<QPlainTextEdit*>(frmVarnolt->TAusgabe->Handle());
        if (outcome.empty())
            outcome = "shown, " + std::to_string(edit->document()->characterCount()) +
                      " characters, scroll range " +
                      std::to_string(edit->horizontalScrollBar()->maximum());
        ui::SetMessageBoxHook(nullptr);
    }
    std::printf("%.3f %ld %s\n", seconds, PeakResidentKib(), outcome.c_str());
    return 0;
}

// One run of HugeChild, read back.
struct HugeRun {
    double seconds = 0;
    long peak_kib = 0;
    std::string outcome;
};

HugeRun RunHugeChild(const std::string& text, const char* who) {
    const std::string output = RunSelf({"--huge-child", text, who}).output;
    HugeRun run;
    int at = 0;
    if (std::sscanf(output.c_str(), "%lf %ld %n", &run.seconds, &run.peak_kib, &at) != 2) {
        std::fprintf(stderr, "--huge-child \"%s\" %s printed \"%s\"\n", text.c_str(), who,
                     output.c_str());
        std::exit(1);
    }
    run.outcome = output.substr(static_cast<std::size_t>(at));
    run.outcome.erase(run.outcome.find_last_not_of('\n') + 1);
    return run;
}

int HugeBenchmark() {
    std::printf("| case (Qt, %s, one run each) | press | floor (bare QPlainTextEdit) | ratio |\n",
                std::getenv("QT_QPA_PLATFORM"));
    std::printf("|---|---|---|---|\n");
    const char* const cases[] = {"line 50000000", "marks 2000000", "enclosing 8000000",
                                 "cjk 400000"};
    for (const char* text : cases) {
        const HugeRun press = RunHugeChild(text, "press");
        const HugeRun floor = RunHugeChild(text, "floor");
        std::printf("| %s | %.2f s, %.0f MiB peak (%s) | %.2f s, %.0f MiB peak (%s) | %.2f |\n",
                    text, press.seconds, press.peak_kib / 1024.0, press.outcome.c_str(),
                    floor.seconds, floor.peak_kib / 1024.0, floor.outcome.c_str(),
                    press.seconds / floor.seconds);
        std::fflush(stdout);
    }
    return 0;
}

// Many long lines, the width rule's cost where a line is long but mostly not
// too wide. VARNOLT_BENCH_WIDTHS_TABS sets the units of the tab row (460,000
// tabs, 36.8 million pixels at the default 80-pixel stop, is too wide).
int WidthsBenchmark() {
    const char* tabs = std::getenv("VARNOLT_BENCH_WIDTHS_TABS");
    const std::string tab_row =
        std::string("1000 lines of ") + (tabs != nullptr ? tabs : "50000") + " units of tab";
    const std::string cases[] = {
        "20000 lines of 100 units of x",    "100000 lines of 100 units of x",
        "20000 lines of 800 units of x",    "5000 lines of 5000 units of x",
        "100 lines of 400000 units of x",   tab_row,
        "2000 lines of 100 units of family"};
    constexpr int kRuns = 3;
    std::printf("| case (Qt, %s, %d runs each, medians) | press | floor (bare QPlainTextEdit) | "
                "ratio | runs (press / floor) |\n",
                std::getenv("QT_QPA_PLATFORM"), kRuns);
    std::printf("|---|---|---|---|---|\n");
    for (const std::string& text : cases) {
        std::vector<double> presses, floors;
        std::string runs;
        HugeRun press, floor;
        for (int i = 0; i < kRuns; ++i) {
            press = RunHugeChild(text, "press");
            floor = RunHugeChild(text, "floor");
            presses.push_back(press.seconds);
            floors.push_back(floor.seconds);
            char pair[64];
            std::snprintf(pair, sizeof pair, "%s%.3f / %.3f", i > 0 ? "; " : "", press.seconds,
                          floor.seconds);
            runs += pair;
        }
        const double press_s = Median(presses), floor_s = Median(floors);
        std::printf(
            "| %s | %.3f s, %.0f MiB peak (%s) | %.3f s, %.0f MiB peak (%s) | %.2f | %s |\n",
            text.c_str(), press_s, press.peak_kib / 1024.0, press.outcome.c_str(), floor_s,
            floor.peak_kib / 1024.0, floor.outcome.c_str(), press_s / floor_s, runs.c_str());
        std::fflush(stdout);
    }
    return 0;
}

int ShowPressed() {
    PutStandInFirstOnPath();
    ui::TApplication application;
    application.CreateForm(frmVarnolt);
    frmVarnolt->Show();
    WaitShown(static_cast<QWidget*>(frmVarnolt->Handle()));
    frmVarnolt->cmdShowIT->Click();
    application.Run();
    return 0;
}

int Benchmark(int repetitions) {
    PutStandInFirstOnPath();
    const long lines = std::getenv("VARNOLT_BENCH_LINES") != nullptr
                           ? std::strtol(std::getenv("VARNOLT_BENCH_LINES"), nullptr, 10)
                           : 20000;

    std::vector<double> presses, floors;
    {
        ui::TApplication application;
        application.CreateForm(frmVarnolt);
        frmVarnolt->Show();
        WaitShown(static_cast<QWidget*>(frmVarnolt->Handle()));
        FloorWindow floor;
        floor.window.show();
        WaitShown(&floor.window);
        const std::string standin = StandInDir() + "/netstat";
        for (int i = 0; i < repetitions; ++i) {
            auto start = Clock::now();
            frmVarnolt->cmdShowIT->Click();
            presses.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            start = Clock::now();
            floor.Run(standin);
            floors.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        // Both must have shown the very same text.
        const QString shown =
            static_cast<QPlainTextEdit*>(frmVarnolt->TAusgabe->Handle())->document()->toRawText();
        if (shown != floor.edit->document()->toRawText() ||
            floor.edit->document()->blockCount() != lines + 1) {
            std::fprintf(stderr, "the press and the floor show different texts\n");
            return 1;
        }
    }

    std::vector<double> forms, bares, widgets;
    for (int i = 0; i < repetitions; ++i) {
        for (auto [kind, sink] : {std::pair{"form", &forms}, std::pair{"bare", &bares},
                                  std::pair{"widgets", &widgets}}) {
            const ChildRun run = RunSelf({"--startup", kind, std::to_string(NowNs())});
            sink->push_back(std::strtoll(run.output.c_str(), nullptr, 10) / 1e9);
        }
    }

    std::vector<double> press_rss, floor_rss, idle_rss;
    for (int i = 0; i < std::max(3, repetitions / 2); ++i) {
        for (auto [kind, sink] : {std::pair{"press", &press_rss}, std::pair{"floor", &floor_rss},
                                  std::pair{"idle", &idle_rss}})
            sink->push_back(std::strtol(RunSelf({"--memory", kind}).output.c_str(), nullptr, 10));
    }

    const double press = Median(presses), floor = Median(floors);
    const double form = Median(forms), bare = Median(bares), plain = Median(widgets);
    const double press_kib = Median(press_rss), floor_kib = Median(floor_rss);
    const double idle_kib = Median(idle_rss);
    std::printf("| case (Qt, %s, %d repetitions) | median | floor | ratio |\n",
                std::getenv("QT_QPA_PLATFORM"), repetitions);
    std::printf("|---|---|---|---|\n");
    std::printf("| press, %ld lines of German netstat output, to the text shown | %.1f ms | "
                "%.1f ms (64 KiB reads, text set once) | %.2f |\n",
                lines, press * 1e3, floor * 1e3, press / floor);
    std::printf("| start-up to the shown window | %.1f ms | %.1f ms (bare QWidget) | %.2f |\n",
                form * 1e3, bare * 1e3, form / bare);
    std::printf("| start-up to the shown window | %.1f ms | %.1f ms (the same widgets by hand) | "
                "%.2f |\n",
                form * 1e3, plain * 1e3, form / plain);
    std::printf("| peak memory, window shown and one press | %.1f MiB | %.1f MiB (floor run) | "
                "%.2f |\n",
                press_kib / 1024, floor_kib / 1024, press_kib / floor_kib);
    std::printf("| peak memory, window shown, no press | %.1f MiB | | |\n", idle_kib / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--startup")
        return StartupChild(args[1], std::strtoll(args[2].c_str(), nullptr, 10));
    if (args.size() == 2 && args[0] == "--memory")
        return MemoryChild(args[1]);
    if (args.size() == 1 && args[0] == "--show-pressed")
        return ShowPressed();
    if (args.size() == 3 && args[0] == "--huge-child")
        return HugeChild(args[1], args[2]);
    if (args.size() == 1 && args[0] == "--huge")
        return HugeBenchmark();
    if (args.size() == 1 && args[0] == "--widths")
        return WidthsBenchmark();
    return Benchmark(args.empty() ? 7 : std::max(1, std::atoi(args[0].c_str())));
}
