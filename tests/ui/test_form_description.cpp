// The form-description reader: what it reads from good text, and for bad text
// an error that says what is wrong and on which line.
#include "ui/form_description.h"
#include "ui/forms.h"

#include "support/cases.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using varnolt_test::operator<<;

// What was read, in one line: "name:Class{Property=value ... child ...}", with
// strings quoted, sets in [ ] and lists in ( ).
std::string Dump(const ui::FormObject& object) {
    std::string text = object.name + ":" + object.class_name + "{";
    const char* separator = "";
    for (const auto& [name, value] : object.properties) {
        text += separator + name + "=";
        separator = " ";
        switch (value.kind) {
        case ui::FormValue::Kind::Integer:
            text += std::to_string(value.integer);
            break;
        case ui::FormValue::Kind::String:
            text += "'" + value.text + "'";
            break;
        case ui::FormValue::Kind::Identifier:
            text += value.text;
            break;
        case ui::FormValue::Kind::Set:
        case ui::FormValue::Kind::List: {
            const bool set = value.kind == ui::FormValue::Kind::Set;
            text += set ? "[" : "(";
            for (std::size_t i = 0; i < value.items.size(); ++i)
                text += (i > 0 ? "," : "") + (set ? value.items[i] : "'" + value.items[i] + "'");
            text += set ? "]" : ")";
            break;
        }
        }
    }
    for (const ui::FormObject& child : object.children) {
        text += separator + Dump(child);
        separator = " ";
    }
    return text + "}";
}

std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "object o" + std::to_string(i) + ": TPanel\n";
    for (int i = 0; i < depth; ++i)
        text += "end\n";
    return text;
}

struct ReadCase {
    const char* name;
    std::string text;
    std::string read;  // Dump of what was read; empty when reading fails
    std::string error; // the whole message when reading fails
    // Read as an integer from the outer object after parsing, when given.
    const char* integer = nullptr;
};

class FormDescription : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FormDescription, ReadsGoodTextAndNamesTheLineOfBadText) {
    const ReadCase& c = GetParam();
    std::string read;
    std::string error;
    try {
        const ui::FormObject form = ui::ParseFormDescription(c.text);
        if (c.integer != nullptr)
            (void)form.Integer(c.integer);
        read = Dump(form);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FormDescription,
    ::testing::Values(
        ReadCase{"EveryKindOfValue",
                 "object frmA: TfrmA\n"
                 "  Width = 519\n"
                 "  Font.Height = -11\n"
                 "  Caption = 'It''s \xE4'\n"
                 "  Color = clBtnFace\n"
                 "  Font.Style = [fsBold, fsItalic]\n"
                 "  Empty = []\n"
                 "  object b: TButton\n"
                 "    OnClick = bClick\n"
                 "  end\n"
                 "  object m: TMemo\n"
                 "    Lines.Strings = (\n"
                 "      ''\n"
                 "      'x')\n"
                 "  end\n"
                 "end\n",
                 "frmA:TfrmA{Caption='It's \xE4' Color=clBtnFace Empty=[] Font.Height=-11 "
                 "Font.Style=[fsBold,fsItalic] Width=519 b:TButton{OnClick=bClick} "
                 "m:TMemo{Lines.Strings=('','x')}}",
                 "", "Width"},
        ReadCase{"IntegersAtTheLimits",
                 "object f: T\n  A = 32767\n  B = -32767\n  C = -0\n  D = 000000000032767\nend",
                 "f:T{A=32767 B=-32767 C=0 D=32767}", ""},
        ReadCase{"PropertyGivenTwice", "object f: T\n  Width = 1\n  Width = 2\nend\n", "",
                 "form description, line 3: property 'Width' given twice"},
        ReadCase{"ValueOfTheWrongKind", "object f: T\n  Left = 1\n  Width = 'wide'\nend\n", "",
                 "form description, line 3: f.Width has the wrong kind of value", "Width"},
        ReadCase{"UnterminatedString", "object f: T\n  Caption = 'open\n  Width = 1\nend\n", "",
                 "form description, line 2: unterminated string"},
        ReadCase{"MissingEnd", "object f: T\n  Width = 1\n", "",
                 "form description, line 3: expected a name"},
        ReadCase{"TextAfterTheEnd", "object f: T\nend\nobject g: T\nend\n", "",
                 "form description, line 3: text after the final 'end'"},
        ReadCase{"NestedToTheLimit", Nested(ui::kFormMaxNesting),
                 [] {
                     std::string read;
                     for (int i = 0; i < ui::kFormMaxNesting; ++i)
                         read += "o" + std::to_string(i) + ":TPanel{";
                     return read + std::string(ui::kFormMaxNesting, '}');
                 }(),
                 ""},
        ReadCase{"NestedTooDeep", Nested(ui::kFormMaxNesting + 1), "",
                 "form description, line 33: objects nested deeper than 32 levels"},
        // Deep enough to run any stack out, were the depth not bounded.
        ReadCase{"NestedFarTooDeep", Nested(100000), "",
                 "form description, line 33: objects nested deeper than 32 levels"},
        ReadCase{"IntegerAboveTheLimit", "object f: T\n  Left = 32768\nend\n", "",
                 "form description, line 2: number out of range (-32767 to 32767): 32768"},
        ReadCase{"IntegerBelowTheLimit", "object f: T\n\n  Font.Height = -32768\nend\n", "",
                 "form description, line 3: number out of range (-32767 to 32767): -32768"},
        ReadCase{"MostNegative64BitInteger",
                 "object f: T\n  Font.Height = -9223372036854775808\nend\n", "",
                 "form description, line 2: number out of range (-32767 to 32767): "
                 "-9223372036854775808"},
        ReadCase{"IntMaxAsLeft", "object f: T\n  object c: TButton\n    Left = 2147483647\n", "",
                 "form description, line 3: number out of range (-32767 to 32767): 2147483647"},
        ReadCase{"MinusWithoutDigits", "object f: T\n  Left = -\nend\n", "",
                 "form description, line 2: expected digits after '-'"},
        // Lines counted across CR LF breaks and the lines of a string list.
        ReadCase{"LineAfterAListAndCrLfBreaks",
                 "object f: T\r\n  L = (\r\n    'a'\r\n    'b')\r\n\r\n  W = 'x\r\nend\r\n", "",
                 "form description, line 6: unterminated string"},
        // A fuzzer's megabyte of breaks: the fault's line is still counted exactly.
        ReadCase{"LineAfterAMegabyteOfBreaks",
                 "object f: T\n" + std::string(1 << 20, '\n') + "  Width = 'x\nend\n", "",
                 "form description, line " + std::to_string((1 << 20) + 2) +
                     ": unterminated string"}),
    varnolt_test::CaseName());

// --- The stored texts ------------------------------------------------------------
// Windows-1252, as the Windows resource made from the description holds them;
// the creation arguments carry them as UTF-8.

struct StoredTextCase {
    const char* name;
    std::string stored;
    std::string utf8;
};

class StoredText : public ::testing::TestWithParam<StoredTextCase> {};

TEST_P(StoredText, IsDecodedFromWindows1252ToUtf8) {
    EXPECT_EQ(ui::detail::Utf8FromWindows1252(GetParam().stored), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StoredText,
    ::testing::Values(
        StoredTextCase{"Ascii", "Show IT: UDP / TCP ~ 0.0.0.0:135", "Show IT: UDP / TCP ~ 0.0.0.0:135"},
        StoredTextCase{"Umlauts", "Programm l\xE4\xDFt \xD6\xFC", u8"Programm läßt Öü"},
        // 0x80-0x9F is where Windows-1252 is not Latin-1.
        StoredTextCase{"EuroQuotesAndDashes", "\x80\x84\x93\x94\x96\x97\x9F", u8"€„“”–—Ÿ"},
        StoredTextCase{"UndefinedCodesStayControls", "\x81\x8D\x8F\x90\x9D",
                       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        StoredTextCase{"EdgesOfTheHighHalf", "\x7F\xA0\xFF", "\x7F\xC2\xA0\xC3\xBF"},
        StoredTextCase{"Empty", "", ""}),
    varnolt_test::CaseName());

// Every byte is one character: valid UTF-8 of one code point, Latin-1's own
// outside 0x80-0x9F, and never one the decoder makes up (a surrogate, or
// above the Basic Multilingual Plane).
TEST(StoredTextBytes, EachDecodesToOneCharacter) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string utf8 =
            ui::detail::Utf8FromWindows1252(std::string(1, static_cast<char>(byte)));
        ASSERT_FALSE(utf8.empty());
        const auto lead = static_cast<unsigned char>(utf8[0]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
        ASSERT_EQ(utf8.size(), length);
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
        for (std::size_t i = 1; i < length; ++i) {
            ASSERT_EQ(static_cast<unsigned char>(utf8[i]) & 0xC0, 0x80);
            code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        EXPECT_GE(code, length == 1 ? 0u : length == 2 ? 0x80u : 0x800u) << "overlong";
        EXPECT_FALSE(code >= 0xD800 && code <= 0xDFFF);
        if (byte < 0x80 || byte >= 0xA0) {
            EXPECT_EQ(code, static_cast<char32_t>(byte));
        }
    }
}

// --- Bidirectional controls ----------------------------------------------------------

// Each of the twelve, and its neighbours, in the UTF-16 text a backend shows:
// only the controls become the replacement character. (The whole property is
// checked against the Unicode Character Database in the Qt window's tests.)
TEST(BidiControls, BecomeTheReplacementCharacterAndTheirNeighboursStay) {
    const std::u16string controls = u"\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E"
                                    u"\u2066\u2067\u2068\u2069";
    const std::u16string neighbours = u"\u061B\u061D\u200D\u2010\u2029\u202F\u2065\u206A"
                                      u"x\uFFFD";
    std::u16string text = controls + neighbours;
    ui::detail::ReplaceBidiControls(text);
    EXPECT_TRUE(text == std::u16string(controls.size(), u'\uFFFD') + neighbours);

    std::wstring wide = L"a\u200Fb\u202Ec";
    ui::detail::ReplaceBidiControls(wide);
    EXPECT_TRUE(wide == L"a\uFFFDb\uFFFDc");
}

} // namespace
