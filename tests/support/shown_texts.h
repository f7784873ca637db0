// What the program shows, written once for every test that looks for it.
#pragma once

namespace varnolt_test {

// The window's caption, as the stored form description has it.
constexpr char kCaption[] = "Zeige offene UDP / TCP Verbindungen";

// The caption of the box that says a program cannot start, in UTF-8, as the
// form layer carries it and every locale shows it.
constexpr char kCannotStartUtf8[] = u8"Programm läßt sich nicht starten: ";

} // namespace varnolt_test
