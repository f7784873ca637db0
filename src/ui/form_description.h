// The stored form description: a readable text that mirrors a window's settings
// table, one object per control, nested inside the form's object:
//
//   object frmVarnolt: TfrmVarnolt
//     Width = 519
//     Caption = 'Zeige offene UDP / TCP Verbindungen'
//     Font.Style = []
//     object cmdShowIT: TButton
//       OnClick = cmdShowITClick
//     end
//     object TAusgabe: TMemo
//       Lines.Strings = (
//         '')
//     end
//   end
//
// Values are integers, quoted strings ('' stands for one quote), identifiers
// (True, False, clBtnFace, handler names), sets in [ ] and string lists in ( ).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Limits of what a description may hold. Controls nest a few levels deep in
// any real window; integers are pixel positions and sizes, font heights and
// counts, which Windows carries in 16 bits in WM_MOVE and WM_SIZE. Inside them
// the readers' sums and scalings cannot overflow.
constexpr int kFormMaxNesting = 32;
constexpr long long kFormMaxInteger = 32767; // and its negative

struct FormValue {
    enum class Kind { Integer, String, Identifier, Set, List };
    Kind kind = Kind::Integer;
    int line = 0; // where the value stands, for errors found when it is read
    long long integer = 0;
    std::string text;               // String and Identifier
    std::vector<std::string> items; // Set members or List strings
};

struct FormObject {
    std::string name;
    std::string class_name;
    std::map<std::string, FormValue> properties;
    std::vector<FormObject> children;

    // Typed look-ups; they throw std::runtime_error naming the property and its
    // line when it is present with another kind of value.
    std::optional<long long> Integer(const std::string& property) const;
    std::optional<std::string> String(const std::string& property) const;
    std::optional<std::string> Identifier(const std::string& property) const;
    std::optional<bool> Boolean(const std::string& property) const;
    std::optional<std::vector<std::string>> List(const std::string& property) const;
    std::optional<std::vector<std::string>> Set(const std::string& property) const;

    // Throws the reader's error about a property that is present, naming its line.
    [[noreturn]] void Reject(const std::string& property, const std::string& what) const;

    long long IntegerOr(const std::string& property, long long fallback) const {
        return Integer(property).value_or(fallback);
    }
};

// Parses one description. Throws std::runtime_error with the line number on
// malformed text, on objects nested deeper than kFormMaxNesting and on integers
// beyond kFormMaxInteger either way.
FormObject ParseFormDescription(std::string_view text);

} // namespace ui
