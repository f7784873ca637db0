// Win32 window benchmark. Prints a table of medians and ratios to floors
// measured in the same run:
//   press:  one press of "Show IT" with 20,000 lines of German netstat output,
//           from the press until the text is shown, against the same child
//           started the same way, drained in 64 KiB reads, its whole CR LF
//           text set once into an identical EDIT control;
//   start:  Varnolt.exe from its start to a shown window, against a bare Win32
//           window program; and both programs' sizes.
//
// Usage: bench_window_win32 [repetitions]. netstat.exe (the benchmark's
// stand-in), Varnolt.exe and bare_window.exe lie beside it.
#include "capture/capture.h"
#include "frmProcess.h"
#include "support/bench_support.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 20000;

double Seconds() {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string OwnFolder() {
    std::string path = ui::detail::ExecutablePath();
    return path.substr(0, path.find_last_of("\\/"));
}

// Under Wine with no window manager, hiding a managed window waits for one;
// both programs of the start-up comparison get the same unmanaged treatment.
void UnmanagedUnderWine(const char* program) {
    if (::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr)
        return;
    const std::string key = std::string("Software\\Wine\\AppDefaults\\") + program + "\\X11 Driver";
    HKEY handle = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &handle, nullptr) == ERROR_SUCCESS) {
        ::RegSetValueExA(handle, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
        ::RegCloseKey(handle);
    }
}

// The floor of a press: what any program must do to show the child's output.
class FloorWindow {
public:
    FloorWindow() {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = ::DefWindowProcA;
        window_class.hInstance = ::GetModuleHandleA(nullptr);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window_class.lpszClassName = "VarnoltBenchFloor";
        ::RegisterClassA(&window_class);
        window_ = ::CreateWindowExA(0, "VarnoltBenchFloor", "floor",
                                    WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                    519, 373, nullptr, nullptr, window_class.hInstance, nullptr);
        font_ = ::CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
        edit_ =
            ::CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
                                  ES_READONLY | WS_HSCROLL | WS_VSCROLL,
                              16, 8, 473, 289, window_, nullptr, window_class.hInstance, nullptr);
        ::SendMessageA(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        ::SendMessageA(edit_, EM_LIMITTEXT, 0, 0);
    }
    ~FloorWindow() {
        ::DestroyWindow(window_);
        ::DeleteObject(font_);
    }
    FloorWindow(const FloorWindow&) = delete;
    FloorWindow& operator=(const FloorWindow&) = delete;

    std::size_t Show(const std::string& program, const std::string& command_line) {
        const std::string text = varnolt_bench::FloorCapture(program, command_line).out;
        ShowText(text);
        return text.size();
    }

    void ShowText(const std::string& text) {
        ::SetWindowTextA(edit_, text.c_str());
        ::RedrawWindow(edit_, nullptr, nullptr,
                       RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }

private:
    HWND window_ = nullptr;
    HWND edit_ = nullptr;
    HFONT font_ = nullptr;
};

struct FindShown {
    DWORD process_id;
    HWND found = nullptr;
};

BOOL CALLBACK MatchShown(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<FindShown*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    RECT rect{};
    // Varnolt's application window is visible from the start but takes no
    // room; the window the user sees is the form.
    if (owner != search->process_id || !::IsWindowVisible(hwnd) || !::GetWindowRect(hwnd, &rect) ||
        ::IsRectEmpty(&rect))
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

// Seconds from CreateProcess until the program shows a window; -1 if it never does.
double StartToShown(const std::string& program) {
    std::string command = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const double start = Seconds();
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return -1;
    FindShown search{process.dwProcessId};
    double shown = -1;
    while (Seconds() - start < 60) {
        ::EnumWindows(MatchShown, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            shown = Seconds() - start;
            break;
        }
        ::Sleep(1);
    }
    if (search.found != nullptr)
        ::PostMessageA(search.found, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return shown;
}

long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string folder = OwnFolder();
    ::SetEnvironmentVariableA("VARNOLT_BENCH_LINES", std::to_string(kLines).c_str());

    ui::TApplication application;
    TfrmVarnolt* form = nullptr;
    application.CreateForm(form);
    form->Show();
    application.ProcessMessages();
    FloorWindow floor;
    application.ProcessMessages();

    const std::string floor_program = folder + "\\netstat.exe";
    const std::string floor_command = "\"" + floor_program + "\" -a -n";
    std::vector<double> press_times, floor_times;
    std::size_t floor_bytes = 0;
    for (int i = 0; i < repetitions; ++i) {
        // Alternated, so drift in the machine hits both alike.
        double start = Seconds();
        form->cmdShowIT->Click();
        press_times.push_back(Seconds() - start);
        application.ProcessMessages();
        start = Seconds();
        floor_bytes = floor.Show(floor_program, floor_command);
        floor_times.push_back(Seconds() - start);
        application.ProcessMessages();
    }
    const std::string shown = form->TAusgabe->Text();
    const long lines_shown = static_cast<long>(std::count(shown.begin(), shown.end(), '\n'));
    if (lines_shown != kLines || shown.size() != floor_bytes) {
        std::fprintf(stderr, "press showed %ld lines, %zu bytes; floor %zu bytes\n", lines_shown,
                     shown.size(), floor_bytes);
        return 1;
    }

    // Where the difference lies: the capture against the 64 KiB drain, and the
    // memo's update against setting the text once.
    std::vector<double> capture_times, drain_times, append_times, set_times;
    for (int i = 0; i < repetitions; ++i) {
        double start = Seconds();
        const capture::Result run = capture::Run("netstat -a -n");
        capture_times.push_back(Seconds() - start);
        start = Seconds();
        const std::string text = varnolt_bench::FloorCapture(floor_program, floor_command).out;
        drain_times.push_back(Seconds() - start);
        // Alternated, with pending messages handled between the two.
        const auto append = [&] {
            ui::TStringList lines;
            const double begin = Seconds();
            form->TAusgabe->Clear();
            lines.LoadFromBytes(run.out);
            form->TAusgabe->AppendLines(lines);
            append_times.push_back(Seconds() - begin);
            application.ProcessMessages();
        };
        const auto set = [&] {
            const double begin = Seconds();
            floor.ShowText(text);
            set_times.push_back(Seconds() - begin);
            application.ProcessMessages();
        };
        if (i % 2 == 0) {
            append();
            set();
        } else {
            set();
            append();
        }
    }

    const std::string varnolt = folder + "\\Varnolt.exe";
    const std::string bare = folder + "\\bare_window.exe";
    UnmanagedUnderWine("Varnolt.exe");
    UnmanagedUnderWine("bare_window.exe");
    std::vector<double> varnolt_times, bare_times;
    for (int i = 0; i < repetitions; ++i) {
        varnolt_times.push_back(StartToShown(varnolt));
        bare_times.push_back(StartToShown(bare));
    }

    const double press = Median(press_times), press_floor = Median(floor_times);
    const double start_varnolt = Median(varnolt_times), start_bare = Median(bare_times);
    const long long size_varnolt = FileSize(varnolt), size_bare = FileSize(bare);
    std::printf("| Measure (median of %d) | Varnolt | Floor | Ratio |\n|---|---|---|---|\n",
                repetitions);
    std::printf("| Press, %d lines (%zu bytes) to text shown | %.3f s | %.3f s | %.2f |\n", kLines,
                floor_bytes, press, press_floor, press / press_floor);
    std::printf("| of which: capture (255-byte reads) vs 64 KiB drain | %.3f s | %.3f s | %.2f |\n",
                Median(capture_times), Median(drain_times),
                Median(capture_times) / Median(drain_times));
    std::printf(
        "| of which: clear, cut into lines, append vs set text once | %.3f s | %.3f s | %.2f |\n",
        Median(append_times), Median(set_times), Median(append_times) / Median(set_times));
    std::printf("| Start to shown window | %.3f s | %.3f s | %.2f |\n", start_varnolt, start_bare,
                start_varnolt / start_bare);
    std::printf("| Executable size | %lld bytes | %lld bytes | %.2f |\n", size_varnolt, size_bare,
                static_cast<double>(size_varnolt) / static_cast<double>(size_bare));
    return 0;
}
