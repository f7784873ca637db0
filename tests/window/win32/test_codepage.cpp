// Decoding a console's code page into what the wide text box shows: whole
// characters whatever the pieces the bytes come in, a 0x5C trail byte never
// taken for a backslash.
#include "support/cases.h"
#include "ui/win32/codepage.win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
        DecodeCase{"Utf8BrokenSequenceIsOneReplacementAndLosesNothingAfter",
                   CP_UTF8,
                   {"a\xE2\x82", "b"},
                   L"a\uFFFDb"}),
    varnolt_test::CaseName());

TEST(Decoding, CharacterCutShortAtTheEndIsStillShown) {
    for (const auto& [code_page, bytes] :
         std::vector<std::pair<UINT, std::string>>{{932, "a\x83"}, {CP_UTF8, "a\xE2\x82"}}) {
        const std::wstring text = ui::win32::Decode(code_page, bytes);
        EXPECT_EQ(text.size(), 2u) << code_page;
        EXPECT_EQ(text[0], L'a') << code_page;
    }
}

TEST(Decoding, FormLayerStringsRoundTripThroughUtf8) {
    const std::wstring text = L"Programm l\u00E4\u00DFt \u0410 \u30BD \U0001F600";
    EXPECT_EQ(ui::win32::Widen(ui::win32::Narrow(text)), text);
    EXPECT_EQ(ui::win32::Narrow(text).substr(0, 12), "Programm l\xC3\xA4");
}

} // namespace
