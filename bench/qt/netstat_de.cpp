// A stand-in netstat for the window benchmark and the Linux screenshot: prints
// German "netstat -a -n" output as a German Windows would show it, in UTF-8 with
// LF breaks, as many lines as VARNOLT_BENCH_LINES says (20,000 by default). Its
// own arguments are ignored; the same lines come out on every run.
// VARNOLT_BENCH_HUGE asks for one huge line instead: "line N" is N letters x,
// "marks N" one letter a followed by N combining acute accents (U+0301),
// "enclosing N" one letter a followed by N U+0489, "cjk N" N times U+4E00;
// or many long lines: "L lines of N units of KIND", each line N times one unit,
// KIND "x" (the letter), "tab" or "family" (the ZWJ sequence U+1F468 U+200D
// U+1F469 U+200D U+1F467, one emoji as a person sees it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::string Address(std::uint32_t& seed, bool local) {
    seed = seed * 1664525u + 1013904223u;
    const unsigned port = local ? 49152 + (seed >> 8) % 16000 : (seed >> 12) % 4 == 0 ? 80 : 443;
    char text[32];
    if (local)
        std::snprintf(text, sizeof text, "192.168.178.23:%u", port);
    else
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", 20 + (seed >> 24) % 200,
                      (seed >> 16) & 0xFF, (seed >> 8) & 0xFF, 1 + (seed & 0x7F), port);
    return text;
}

} // namespace

int main() {
    long count = 20000;
    if (const char* lines = std::getenv("VARNOLT_BENCH_LINES"))
        count = std::strtol(lines, nullptr, 10);
    const char* const header[] = {"", "Aktive Verbindungen", "",
                                  "  Proto  Lokale Adresse         Remoteadresse          Status"};
    const char* const listening[] = {"0.0.0.0:135",   "0.0.0.0:445",    "0.0.0.0:5040",
                                     "0.0.0.0:49664", "127.0.0.1:8884", "[::]:135",
                                     "[::]:445"};
    const char* const states[] = {"HERGESTELLT", "HERGESTELLT",       "HERGESTELLT",
                                  "WARTEND",     "SCHLIESSEN_WARTEN", "SYN_GESENDET"};
    const char* const udp[] = {"0.0.0.0:5353", "0.0.0.0:5355", "192.168.178.23:137", "[::]:5353",
                               "127.0.0.1:1900"};

    std::string out;
    const char* const huge = std::getenv("VARNOLT_BENCH_HUGE");
    char kind[16] = {};
    unsigned long lines = 0, n = 0;
    if (huge != nullptr &&
        std::sscanf(huge, "%lu lines of %lu units of %15s", &lines, &n, kind) == 3) {
        const std::string what = kind;
        const char* unit = what == "x"        ? "x"
                           : what == "tab"    ? "\t"
                           : what == "family" ? "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
                                                "\xE2\x80\x8D\xF0\x9F\x91\xA7"
                                              : nullptr;
        if (unit == nullptr)
            return 2;
        std::string one;
        one.reserve(std::strlen(unit) * n + 1);
        for (unsigned long i = 0; i < n; ++i)
            one += unit;
        one += '\n';
        out.reserve(one.size() * lines);
        for (unsigned long i = 0; i < lines; ++i)
            out += one;
        count = 0;
    } else if (huge != nullptr) {
        if (std::sscanf(huge, "%15s %lu", kind, &n) != 2)
            return 2;
        // After one letter: "marks" U+0301, "enclosing" U+0489; "cjk" U+4E00.
        const std::string what = kind;
        const char* unit = what == "marks"       ? "\xCC\x81"
                           : what == "enclosing" ? "\xD2\x89"
                           : what == "cjk"       ? "\xE4\xB8\x80"
                                                 : "x";
        out = what == "marks" || what == "enclosing" ? "a" : "";
        out.reserve(3 * n + 2);
        for (unsigned long i = 0; i < n; ++i)
            out += unit;
        out += '\n';
        count = 0;
    }
    std::uint32_t seed = 4711;
    char line[160];
    for (long i = 0; i < count; ++i) {
        if (i < 4) {
            out += header[i];
        } else if (i < 4 + 7) {
            std::snprintf(line, sizeof line, "  TCP    %-22s %-22s ABH\u00d6REN", listening[i - 4],
                          listening[i - 4][0] == '[' ? "[::]:0" : "0.0.0.0:0");
            out += line;
        } else if (i % 9 == 0) {
            std::snprintf(line, sizeof line, "  UDP    %-22s *:*                    ",
                          udp[(i / 9) % 5]);
            out += line;
        } else {
            const std::string local = Address(seed, true);
            const std::string remote = Address(seed, false);
            std::snprintf(line, sizeof line, "  TCP    %-22s %-22s %s", local.c_str(),
                          remote.c_str(), states[seed % 6]);
            out += line;
        }
        out += '\n';
    }
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t wrote = ::write(1, out.data() + done, out.size() - done);
        if (wrote <= 0)
            return 1;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}
