// Win32 window benchmark. Prints a table of medians and ratios to floors
// measured in the same run:
//   press:  one press of "Show IT" with 20,000 lines of German netstat output,
//           from the press until the text is shown, against the same child
//           started the same way, drained in 64 KiB reads, its whole CR LF
//           text decoded from the OEM code page in one MultiByteToWideChar
//           call and set once into an identical wide EDIT control; inside
//           it, the capture against that drain and against the same drain in
//           the program's own 255-byte reads, and the memo's decoding of the
//           lines, each on its own, against that one call;
//   memory: the peak working set of Varnolt.exe after one press of 100,000
//           lines, against a process that shows the same output the floor's way;
//   start:  Varnolt.exe from its start to a shown window, against a bare Win32
//           window program; and both programs' sizes.
//
// Usage: bench_window_win32 [repetitions]. netstat.exe (the benchmark's
// stand-in), Varnolt.exe and bare_window.exe lie beside it; while it runs, a
// copy of the stand-in is the system folder's netstat.exe, where the program
// looks. Started with --floor-window, it is the memory measure's floor process.
#include "capture/capture.h"
#include "frmProcess.h"
#include "support/bench_support.h"
#include "support/system_folder.win32.h"
#include "ui/win32/codepage.win32.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 20000;
constexpr int kMemoryLines = 100000;
// The capture's read size, which the program keeps: the second floor of its
// capture, so that what the reads cost under Wine shows apart from the rest.
constexpr std::size_t kProgramReadSize = 255;
constexpr wchar_t kFloorShown[] = L"floor shown";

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
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleA(nullptr);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window_class.lpszClassName = L"VarnoltBenchFloor";
        ::RegisterClassW(&window_class);
        window_ = ::CreateWindowExW(0, L"VarnoltBenchFloor", L"floor",
                                    WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                    519, 373, nullptr, nullptr, window_class.hInstance, nullptr);
        font_ = ::CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
        edit_ =
            ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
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

    // The console's bytes decoded in one call, the way any program shows them right.
    void ShowText(const std::string& bytes) {
        const int length = static_cast<int>(bytes.size());
        std::wstring text(bytes.size(), L'\0');
        text.resize(static_cast<std::size_t>(::MultiByteToWideChar(
            CP_OEMCP, 0, bytes.data(), length, text.data(), length)));
        ::SetWindowTextW(edit_, text.c_str());
        ::RedrawWindow(edit_, nullptr, nullptr,
                       RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }

    int TextLength() const { return ::GetWindowTextLengthW(edit_); }

    // For the memory measure: a caption that says the text stands.
    void MarkShown() { ::SetWindowTextW(window_, kFloorShown); }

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

// Asks a measured program's window (if it showed one) to close, ends the
// program if it does not, and lets go of its handles.
void CloseAndReap(HWND window, PROCESS_INFORMATION& process) {
    if (window != nullptr)
        ::PostMessageA(window, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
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
    CloseAndReap(search.found, process);
    return shown;
}

// The floor process of the memory measure: shows the output once, then waits
// to be closed.
int RunFloorWindow() {
    const std::string folder = OwnFolder();
    FloorWindow floor;
    const std::string program = folder + "\\netstat.exe";
    floor.Show(program, "\"" + program + "\" -a -n");
    floor.MarkShown();
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_CLOSE)
            break;
        ::DispatchMessageW(&message);
    }
    return 0;
}

struct FindCaption {
    DWORD process_id;
    const wchar_t* caption;
    HWND found = nullptr;
};

BOOL CALLBACK MatchCaption(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<FindCaption*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    wchar_t caption[64] = {};
    ::GetWindowTextW(hwnd, caption, 64);
    if (owner != search->process_id || !::IsWindowVisible(hwnd) ||
        std::wstring(caption) != search->caption)
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

// Starts `command_line`, waits for its visible window captioned `caption`,
// lets `act` work on that window, and answers the process's peak working set
// in bytes (0 when something failed); the process is closed after.
std::size_t PeakWorkingSet(std::string command_line, const wchar_t* caption,
                           const std::function<void(HWND)>& act) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
        return 0;
    FindCaption search{process.dwProcessId, caption};
    const double start = Seconds();
    while (search.found == nullptr && Seconds() - start < 120) {
        ::EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
        ::Sleep(10);
    }
    std::size_t peak = 0;
    if (search.found != nullptr) {
        act(search.found);
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        if (::GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters))
            peak = counters.PeakWorkingSetSize;
    }
    CloseAndReap(search.found, process);
    return peak;
}

double MiB(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--floor-window")
        return RunFloorWindow();
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string folder = OwnFolder();
    ::SetEnvironmentVariableA("VARNOLT_BENCH_LINES", std::to_string(kLines).c_str());
    const varnolt_test::PlacedProgram netstat(varnolt_test::SystemFolder(),
                                              varnolt_test::Wide(folder + "\\netstat.exe"),
                                              L"netstat.exe");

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
    const int shown_length =
        ::GetWindowTextLengthW(static_cast<HWND>(form->TAusgabe->Handle()));
    if (lines_shown != kLines || shown_length != floor.TextLength()) {
        std::fprintf(stderr, "press showed %ld lines, %d characters; floor %d characters\n",
                     lines_shown, shown_length, floor.TextLength());
        return 1;
    }

    // Where the difference lies: the capture against the 64 KiB drain and the
    // same drain in the capture's read size, and the memo's update against
    // setting the text once.
    std::vector<double> capture_times, drain_times, small_drain_times, append_times, set_times;
    std::vector<double> decode_lines_times, decode_text_times;
    for (int i = 0; i < repetitions; ++i) {
        double start = Seconds();
        const capture::Result run = capture::Run("netstat -a -n");
        capture_times.push_back(Seconds() - start);
        start = Seconds();
        const std::string text = varnolt_bench::FloorCapture(floor_program, floor_command).out;
        drain_times.push_back(Seconds() - start);
        start = Seconds();
        varnolt_bench::FloorCapture(floor_program, floor_command, kProgramReadSize);
        small_drain_times.push_back(Seconds() - start);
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
        // Inside the memo's part: its decoding, each line on its own, against
        // one call on the whole CR LF text.
        ui::TStringList lines;
        lines.LoadFromBytes(run.out);
        start = Seconds();
        const std::wstring decoded_lines =
            ui::win32::DecodeLines(::GetOEMCP(), lines.begin(), lines.end());
        decode_lines_times.push_back(Seconds() - start);
        start = Seconds();
        const std::wstring decoded_text = ui::win32::Decode(::GetOEMCP(), text);
        decode_text_times.push_back(Seconds() - start);
        if (decoded_lines != decoded_text) {
            std::fprintf(stderr, "the lines decode to another text than the whole\n");
            return 1;
        }
    }

    const std::string varnolt = folder + "\\Varnolt.exe";
    const std::string bare = folder + "\\bare_window.exe";
    UnmanagedUnderWine("Varnolt.exe");
    UnmanagedUnderWine("bare_window.exe");

    // Peak memory, each in a process of its own, measured from outside.
    ::SetEnvironmentVariableA("VARNOLT_BENCH_LINES", std::to_string(kMemoryLines).c_str());
    std::vector<double> varnolt_peaks, floor_peaks;
    const std::wstring form_caption = L"Zeige offene UDP / TCP Verbindungen";
    for (int i = 0; i < std::min(repetitions, 3); ++i) {
        varnolt_peaks.push_back(MiB(PeakWorkingSet(
            "\"" + varnolt + "\"", form_caption.c_str(), [](HWND window) {
                HWND button = ::FindWindowExW(window, nullptr, L"Button", nullptr);
                ::SendMessageW(button, BM_CLICK, 0, 0); // returns once the text is shown
            })));
        floor_peaks.push_back(MiB(PeakWorkingSet("\"" + ui::detail::ExecutablePath() +
                                                      "\" --floor-window",
                                                  kFloorShown, [](HWND) {})));
    }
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
    std::printf("| of which: capture vs the same drain in %zu-byte reads | %.3f s | %.3f s | %.2f |\n",
                kProgramReadSize, Median(capture_times), Median(small_drain_times),
                Median(capture_times) / Median(small_drain_times));
    std::printf(
        "| of which: clear, cut into lines, append vs set text once | %.3f s | %.3f s | %.2f |\n",
        Median(append_times), Median(set_times), Median(append_times) / Median(set_times));
    std::printf("| of which: decoding, each line on its own vs the whole text in one call | "
                "%.1f ms | %.1f ms | %.2f |\n",
                Median(decode_lines_times) * 1e3, Median(decode_text_times) * 1e3,
                Median(decode_lines_times) / Median(decode_text_times));
    std::printf("| Peak working set, %d lines, one press | %.1f MiB | %.1f MiB | %.2f |\n",
                kMemoryLines, Median(varnolt_peaks), Median(floor_peaks),
                Median(varnolt_peaks) / Median(floor_peaks));
    std::printf("| Start to shown window | %.3f s | %.3f s | %.2f |\n", start_varnolt, start_bare,
                start_varnolt / start_bare);
    std::printf("| Executable size | %lld bytes | %lld bytes | %.2f |\n", size_varnolt, size_bare,
                static_cast<double>(size_varnolt) / static_cast<double>(size_bare));
    return 0;
}
