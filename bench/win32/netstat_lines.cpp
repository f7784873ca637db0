// Stand-in netstat for the benchmark: realistic German `netstat -a -n` output
// in the OEM code page, VARNOLT_BENCH_LINES lines long (20,000 by default),
// written in large blocks so the writer is never what is measured.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char* count_text = std::getenv("VARNOLT_BENCH_LINES");
    const long count = count_text != nullptr ? std::atol(count_text) : 20000;
    static const char* const kStates[] = {"ABH\x99REN", "HERGESTELLT", "WARTEND",
                                          "SCHLIESSEN_WARTEN", "ABH\x99REN"};
    std::string out = "\r\nAktive Verbindungen\r\n\r\n"
                      "  Proto  Lokale Adresse         Remoteadresse          Status\r\n";
    char line[128];
    for (long i = 4; i < count; ++i) {
        if (i % 5 == 4) {
            std::snprintf(line, sizeof line, "  UDP    0.0.0.0:%-14ld *:*                    \r\n",
                          1024 + i % 60000);
        } else {
            std::snprintf(line, sizeof line,
                          "  TCP    192.168.178.24:%-7ld 10.%ld.%ld.%ld:%-5ld  %s\r\n",
                          49152 + i % 16000, i % 250, (i / 250) % 250, i % 199 + 1, 443 + i % 7,
                          kStates[i % 5]);
        }
        out += line;
    }
    HANDLE stdout_handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t done = 0;
    while (done < out.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1 << 16));
        if (!::WriteFile(stdout_handle, out.data() + done, chunk, &wrote, nullptr))
            return 1;
        done += wrote;
    }
    return 0;
}
