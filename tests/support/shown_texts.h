// What the program shows, written once for every test that looks for it.
#pragma once

namespace varnolt_test {

// The window's caption, as the stored form description has it.
constexpr char kCaption[] = "Zeige offene UDP / TCP Verbindungen";

// The caption of the box that says a program cannot start, "Programm läßt sich
// nicht starten: ": as the Windows-1252 bytes the program writes it in, and as
// a UTF-8 locale shows it.
constexpr char kCannotStart[] = "Programm l\xE4\xDF"
                                "t sich nicht starten: ";
constexpr char kCannotStartUtf8[] = u8"Programm läßt sich nicht starten: ";

} // namespace varnolt_test
