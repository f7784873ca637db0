// Text of a code page to the UTF-16 the wide API takes, on Windows: what a
// console child wrote is decoded from the OEM code page, the one its console
// writes in. The form layer's own strings are UTF-8, converted by
// base/utf16.windows.h, so every character the program shows survives every
// system code page.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace ui {
namespace win32 {

// Decodes text of one code page piece by piece. A character whose bytes a cut
// parts (a double-byte lead byte whose trail, maybe a 0x5C, opens the next
// piece; a UTF-8 sequence) is held back until its rest arrives, so none is
// split or lost, wherever the pieces end, in a single-byte, a double-byte or
// the UTF-8 code page: every kind a console's OEM code page is. (Code pages of
// longer sequences, such as GB18030's 54936, are taken piece by piece, as a
// single-byte one is.)
class CodePageDecoder {
public:
    explicit CodePageDecoder(UINT code_page);

    // Appends to `out` every character the bytes so far complete.
    void Decode(std::string_view bytes, std::wstring& out);
    // Appends what is left of a character cut short at the very end.
    void Finish(std::wstring& out);

    // The length of the longest start of `bytes` that ends between characters,
    // `bytes` starting at a character's start.
    std::size_t CompleteLength(std::string_view bytes) const;

private:
    enum class Kind { SingleByte, DoubleByte, Utf8 };
    void DecodeWhole(std::string_view bytes, std::wstring& out) const;

    UINT code_page_;
    Kind kind_ = Kind::SingleByte;
    bool lead_[256] = {};
    std::string held_;
};

// Decodes a console's lines, from `first` to `last`, into one text, each line
// followed by CR LF, in few conversion calls however short the lines. Every
// line is decoded on its own: a character its end cuts short (a lone lead byte
// at a line's end, before a NUL or at the end of the output) ends there, shown
// as at the end of a text, and never takes the break after it, or the next
// line, for its rest.
std::wstring DecodeLines(UINT code_page, std::vector<std::string>::const_iterator first,
                         std::vector<std::string>::const_iterator last);

// Text in `code_page`, decoded whole.
std::wstring Decode(UINT code_page, std::string_view bytes);

} // namespace win32
} // namespace ui
