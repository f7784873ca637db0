// Decoding a console's code page into what the wide text box shows: whole
// characters whatever the pieces the bytes come in, a 0x5C trail byte never
// taken for a backslash, a line's break never taken for part of a character.
#include "support/cases.h"
#include "ui/forms.h"
#include "ui/win32/codepage.win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using varnolt_test::operator<<;

// Run in a locale whose code page the tables are to meet as the system's own,
// the test names the code page it expects, and the run is worth nothing
// unless the system reports it. Only the CTest test that sets the locale runs it.
TEST(SystemCodePage, IsTheOneTheRunAsksFor) {
    const char* expected = std::getenv("VARNOLT_EXPECT_OEMCP");
    ASSERT_NE(expected, nullptr) << "VARNOLT_EXPECT_OEMCP names the code page this run is in";
    EXPECT_EQ(::GetOEMCP(), static_cast<UINT>(std::atoi(expected)));
    EXPECT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expected)));
}

struct DecodeCase {
    const char* name;
    UINT code_page;
    std::vector<std::string> pieces; // as they arrive
    std::wstring text;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

std::wstring Decoded(UINT code_page, const std::vector<std::string>& pieces) {
    ui::win32::CodePageDecoder decoder(code_page);
    std::wstring text;
    for (const std::string& piece : pieces)
        decoder.Decode(piece, text);
    decoder.Finish(text);
    return text;
}

TEST_P(Decoding, GivesWholeCharactersWhereverThePiecesEnd) {
    const DecodeCase& c = GetParam();
    std::string whole;
    std::vector<std::string> bytewise;
    for (const std::string& piece : c.pieces) {
        whole += piece;
        for (const char byte : piece)
            bytewise.emplace_back(1, byte);
    }
    EXPECT_EQ(Decoded(c.code_page, c.pieces), c.text) << "as given";
    EXPECT_EQ(ui::win32::Decode(c.code_page, whole), c.text) << "whole";
    EXPECT_EQ(Decoded(c.code_page, bytewise), c.text) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, Decoding,
    ::testing::Values(
        DecodeCase{"Oem850German", 850, {"ABH\x99REN \x84\xE1"}, L"ABH\u00D6REN \u00E4\u00DF"},
        DecodeCase{"Oem437SameBytesOtherCharacters", 437, {"\x99 \x9B \x81"}, L"\u00D6 \u00A2 \u00FC"},
        DecodeCase{"Oem850SameBytesOtherCharacters", 850, {"\x99 \x9B \x81"}, L"\u00D6 \u00F8 \u00FC"},
        DecodeCase{"Oem866Russian",
                   866,
                   {"\x80\xAA\xE2\xA8\xA2\xAD\xEB\xA5 \xAF\xAE\xA4\xAA\xAB\xEE\xE7\xA5\xAD\xA8\xEF"},
                   L"\u0410\u043A\u0442\u0438\u0432\u043D\u044B\u0435 "
                   L"\u043F\u043E\u0434\u043A\u043B\u044E\u0447\u0435\u043D\u0438\u044F"},
        // ソ and 表 end in 0x5C, the backslash's byte; a real backslash follows.
        DecodeCase{"Oem932TrailByte5C", 932, {"\x83\x5C\x95\x5C\\"}, L"\u30BD\u8868\\"},
        DecodeCase{"Oem932LeadByteEndsAPiece",
                   932,
                   {"a\x83", "\x5C\x95", "\x5C", "\x8A\xC8\x88\xD5"},
                   L"a\u30BD\u8868\u7C21\u6613"},
        DecodeCase{"Oem932SingleByteKatakanaBetween", 932, {"\xB1\x83", "\x5C\xB2"},
                   L"\uFF71\u30BD\uFF72"},
        DecodeCase{"Utf8SequencesCutAnywhere",
                   CP_UTF8,
                   {"\xC3", "\x96 \xE2\x82", "\xAC \xF0\x9F", "\x98\x80"},
                   L"\u00D6 \u20AC \U0001F600"},
        // A byte-order mark is a character like any other, first or not.
        DecodeCase{"Utf8ByteOrderMarksAtTheStartAndInMidLine",
                   CP_UTF8,
                   {"\xEF\xBB\xBFTCP a\xEF\xBB", "\xBF" "b"},
                   L"\uFEFFTCP a\uFEFFb"},
        DecodeCase{"Oem850ByteOrderMarkBytesAreThreeCharacters", 850, {"\xEF\xBB\xBFTCP"},
                   L"\u00B4\u2557\u2510TCP"},
        DecodeCase{"Utf8BrokenSequenceIsOneReplacementAndLosesNothingAfter",
                   CP_UTF8,
                   {"a\xE2\x82", "b"},
                   L"a\uFFFDb"},
        // A character its text's end cuts short still shows, as one character.
        DecodeCase{"Oem932LeadByteCutShortAtTheEnd", 932, {"a\x83"}, L"a\u30FB"},
        DecodeCase{"Utf8SequenceCutShortAtTheEnd", CP_UTF8, {"a\xE2\x82"}, L"a\uFFFD"}),
    varnolt_test::CaseName());

// What the text box shows of captured output: cut by the line rule, each line
// decoded and followed by CR LF. A character cut short where a line ends (at
// a break, before a NUL, at the output's end) ends there; the break follows.
struct LinesCase {
    const char* name;
    UINT code_page;
    std::string output; // as captured
    std::wstring text;
};

class OutputLines : public ::testing::TestWithParam<LinesCase> {};

// As the text box decodes what a press captured.
std::wstring DecodedLines(UINT code_page, std::string_view output) {
    ui::TStringList lines;
    lines.LoadFromBytes(output);
    return ui::win32::DecodeLines(code_page, lines.begin(), lines.end());
}

TEST_P(OutputLines, EachLineEndsWithItsOwnBreak) {
    const LinesCase& c = GetParam();
    EXPECT_EQ(DecodedLines(c.code_page, c.output), c.text);
}

// The text box converts its lines in pieces of 64 KiB; two rows put a line's
// last character where the first piece ends.
constexpr std::size_t kLinePiece = 64 * 1024;

// U+30FB (katakana middle dot) is what code page 932 shows for a byte it
// cannot decode, a lone lead byte among them.
INSTANTIATE_TEST_SUITE_P(
    CodePages, OutputLines,
    ::testing::Values(
        LinesCase{"Oem932LoneLeadByteBeforeCrLf", 932, "abc\x82\r\ndef\r\n",
                  L"abc\u30FB\r\ndef\r\n"},
        LinesCase{"Oem932LoneLeadByteBeforeLf", 932, "abc\x82\ndef", L"abc\u30FB\r\ndef\r\n"},
        LinesCase{"Oem932LoneLeadByteBeforeCr", 932, "abc\x82\rdef", L"abc\u30FB\r\ndef\r\n"},
        LinesCase{"Oem932LoneLeadByteBeforeNul", 932, std::string("abc\x82\0def\r\n", 9),
                  L"abc\u30FB\r\n"},
        LinesCase{"Oem932LoneLeadByteEndsTheOutput", 932, "def\r\nabc\x82",
                  L"def\r\nabc\u30FB\r\n"},
        LinesCase{"Oem932LoneLeadBytesAloneOnTheirLines", 932, "\x82\r\n\x82\r\n\x83\x5C\r\n",
                  L"\u30FB\r\n\u30FB\r\n\u30BD\r\n"},
        LinesCase{"Oem932LoneLeadByteAfterTrailByte5C", 932, "\x83\x5C\x82\r\n\\",
                  L"\u30BD\u30FB\r\n\\\r\n"},
        LinesCase{"Oem932LoneLeadByteEndsAPiece", 932,
                  std::string(kLinePiece - 1, 'a') + "\x82\r\ndef",
                  std::wstring(kLinePiece - 1, L'a') + L"\u30FB\r\ndef\r\n"},
        LinesCase{"Oem932WholeCharacterAcrossAPiece", 932,
                  std::string(kLinePiece - 1, 'a') + "\x83\x5C\r\ndef",
                  std::wstring(kLinePiece - 1, L'a') + L"\u30BD\r\ndef\r\n"},
        LinesCase{"Utf8SequenceCutShortBeforeCrLf", CP_UTF8, "a\xE2\x82\r\nb",
                  L"a\uFFFD\r\nb\r\n"},
        LinesCase{"Utf8ByteOrderMarksStartTheOutputAndALine", CP_UTF8,
                  "\xEF\xBB\xBFTCP a\xEF\xBB\xBF" "b\r\n\xEF\xBB\xBF\r\n",
                  L"\uFEFFTCP a\uFEFFb\r\n\uFEFF\r\n"}),
    varnolt_test::CaseName());

// The promise over its whole class: in every double-byte code page, in UTF-8
// and in single-byte ones, whatever byte ends a line and however the line ends,
// the line shows as it does decoded alone, followed by CR LF, and its last
// byte as at most one character.
TEST(OutputLines, NoLineEndingByteTakesTheBreakOrTheNextLine) {
    const std::pair<std::string, std::wstring> endings[] = {
        {"\r\nz", L"\r\nz\r\n"}, {"\nz", L"\r\nz\r\n"}, {"\rz", L"\r\nz\r\n"},
        {std::string("\0z", 2), L"\r\n"}, {"", L"\r\n"}};
    for (const UINT code_page : {932u, 936u, 949u, 950u, UINT{CP_UTF8}, 850u, 866u}) {
        for (int byte = 1; byte < 256; ++byte) {
            if (byte == '\r' || byte == '\n')
                continue;
            const std::string line = std::string("a") + static_cast<char>(byte);
            const std::wstring alone = ui::win32::Decode(code_page, line);
            ASSERT_GE(alone.size(), 1u);
            EXPECT_LE(alone.size(), 2u) << code_page << " byte " << byte;
            for (const auto& [ending, shown_ending] : endings) {
                EXPECT_EQ(DecodedLines(code_page, line + ending), alone + shown_ending)
                    << code_page << " byte " << byte << " ending " << ending.size();
            }
        }
    }
}

} // namespace
