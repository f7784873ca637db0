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

struct FormValue {
    enum class Kind { Integer, String, Identifier, Set, List };
    Kind kind = Kind::Integer;
    long long integer = 0;
    std::string text;               // String and Identifier
    std::vector<std::string> items; // Set members or List strings
};

struct FormObject {
    std::string name;
    std::string class_name;
    std::map<std::string, FormValue> properties;
    std::vector<FormObject> children;

    // Typed look-ups; they throw std::runtime_error naming the property when it
    // is present with another kind of value.
    std::optional<long long> Integer(const std::string& property) const;
    std::optional<std::string> String(const std::string& property) const;
    std::optional<std::string> Identifier(const std::string& property) const;
    std::optional<bool> Boolean(const std::string& property) const;
    std::optional<std::vector<std::string>> List(const std::string& property) const;
    std::optional<std::vector<std::string>> Set(const std::string& property) const;

    long long IntegerOr(const std::string& property, long long fallback) const {
        return Integer(property).value_or(fallback);
    }
};

// Parses one description. Throws std::runtime_error with the line number on
// malformed text.
FormObject ParseFormDescription(std::string_view text);

} // namespace ui
