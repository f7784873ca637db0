#include "ui/win32/codepage.win32.h"

#include <algorithm>
#include <stdexcept>

namespace ui {
namespace win32 {
namespace {

// The conversion functions count in int; larger texts go in parts, cut where
// the decoder allows.
constexpr std::size_t kLargestCall = std::size_t{1} << 28;

// The longest character of any code page: a four-byte UTF-8 sequence.
constexpr std::size_t kLongestCharacter = 4;

// Lines are converted in pieces of this size: one call for many short lines,
// never the whole output joined as bytes beside the lines and the text.
constexpr std::size_t kLinePiece = 64 * 1024;

std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1; // ASCII, or a byte that starts nothing: a character of its own
}

} // namespace

CodePageDecoder::CodePageDecoder(UINT code_page) : code_page_(code_page) {
    if (code_page == CP_UTF8) {
        kind_ = Kind::Utf8;
        return;
    }
    CPINFO info{};
    if (!::GetCPInfo(code_page, &info))
        throw std::runtime_error("unknown code page " + std::to_string(code_page));
    if (info.MaxCharSize == 2) {
        kind_ = Kind::DoubleByte;
        for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range] != 0; range += 2) {
            for (unsigned byte = info.LeadByte[range]; byte <= info.LeadByte[range + 1]; ++byte)
                lead_[byte] = true;
        }
    }
}

std::size_t CodePageDecoder::CompleteLength(std::string_view bytes) const {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    switch (kind_) {
    case Kind::SingleByte:
        break;
    case Kind::DoubleByte:
        // A trail byte may look like a lead byte: only a walk from a known
        // character boundary tells them apart.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (lead_[byte(i)]) {
                if (i + 1 == bytes.size())
                    return i;
                ++i;
            }
        }
        break;
    case Kind::Utf8: {
        std::size_t start = bytes.size();
        while (start > 0 && bytes.size() - start < kLongestCharacter - 1 &&
               (byte(start - 1) & 0xC0) == 0x80)
            --start;
        if (start == 0)
            break;
        --start; // the byte before the continuation bytes, if any
        if (bytes.size() - start < Utf8SequenceLength(byte(start)))
            return start;
        break;
    }
    }
    return bytes.size();
}

void CodePageDecoder::DecodeWhole(std::string_view bytes, std::wstring& out) const {
    if (bytes.empty())
        return;
    // No code page makes more UTF-16 units than bytes.
    const std::size_t before = out.size();
    const int length = static_cast<int>(bytes.size());
    out.resize(before + bytes.size());
    int got = ::MultiByteToWideChar(code_page_, 0, bytes.data(), length, out.data() + before,
                                    length);
    if (got == 0) {
        const int needed = ::MultiByteToWideChar(code_page_, 0, bytes.data(), length, nullptr, 0);
        if (needed > 0) {
            out.resize(before + static_cast<std::size_t>(needed));
            got = ::MultiByteToWideChar(code_page_, 0, bytes.data(), length, out.data() + before,
                                        needed);
        }
    }
    if (got <= 0) {
        out.resize(before);
        throw std::runtime_error("cannot decode text of code page " + std::to_string(code_page_));
    }
    out.resize(before + static_cast<std::size_t>(got));
}

void CodePageDecoder::Decode(std::string_view bytes, std::wstring& out) {
    if (!held_.empty()) {
        // Enough of the new bytes to finish the held character, whatever it is.
        std::string joined = held_;
        joined.append(bytes.substr(0, kLongestCharacter - held_.size()));
        const std::size_t complete = CompleteLength(joined);
        if (complete < held_.size()) { // still cut short: this piece was too small
            held_ = std::move(joined);
            return;
        }
        DecodeWhole(std::string_view(joined).substr(0, complete), out);
        bytes.remove_prefix(complete - held_.size());
        held_.clear();
    }
    while (!bytes.empty()) {
        std::string_view part = bytes.substr(0, kLargestCall);
        const std::size_t complete = CompleteLength(part);
        DecodeWhole(part.substr(0, complete), out);
        if (complete < part.size() && part.size() == bytes.size()) {
            held_.assign(part.substr(complete));
            return;
        }
        bytes.remove_prefix(complete);
    }
}

void CodePageDecoder::Finish(std::wstring& out) {
    DecodeWhole(held_, out);
    held_.clear();
}

namespace {

// Gathers lines and their breaks into pieces of kLinePiece bytes, each decoded
// in one call.
class LineDecoder {
public:
    explicit LineDecoder(UINT code_page);

    // Appends the characters of `line` and the break after it, or keeps them
    // for a later call that converts many lines at once.
    void Add(std::string_view line, std::wstring& out);
    // Appends every line kept so far.
    void Finish(std::wstring& out);

private:
    void Collect(std::string_view bytes, std::wstring& out);

    CodePageDecoder decoder_;
    std::string piece_;
};

LineDecoder::LineDecoder(UINT code_page) : decoder_(code_page) {
    piece_.reserve(kLinePiece);
}

void LineDecoder::Collect(std::string_view bytes, std::wstring& out) {
    while (!bytes.empty()) {
        const std::size_t room = std::min(kLinePiece - piece_.size(), bytes.size());
        piece_.append(bytes.substr(0, room));
        bytes.remove_prefix(room);
        if (piece_.size() == kLinePiece) {
            decoder_.Decode(piece_, out);
            piece_.clear();
        }
    }
}

void LineDecoder::Add(std::string_view line, std::wstring& out) {
    // Every line starts between characters: the one before ended whole.
    const std::size_t complete = decoder_.CompleteLength(line);
    Collect(line.substr(0, complete), out);
    if (complete < line.size()) {
        // Joined to the break, a lead byte would take the CR for its trail.
        decoder_.Decode(piece_, out);
        piece_.clear();
        decoder_.Decode(line.substr(complete), out);
        decoder_.Finish(out);
    }
    Collect("\r\n", out);
}

void LineDecoder::Finish(std::wstring& out) {
    decoder_.Decode(piece_, out);
    piece_.clear();
    decoder_.Finish(out);
}

} // namespace

std::wstring DecodeLines(UINT code_page, std::vector<std::string>::const_iterator first,
                         std::vector<std::string>::const_iterator last) {
    std::size_t bytes = 0;
    for (auto line = first; line != last; ++line)
        bytes += line->size() + 2;
    std::wstring text;
    text.reserve(bytes); // no code page makes more UTF-16 units than bytes
    LineDecoder decoder(code_page);
    for (auto line = first; line != last; ++line)
        decoder.Add(*line, text);
    decoder.Finish(text);
    return text;
}

std::wstring Decode(UINT code_page, std::string_view bytes) {
    CodePageDecoder decoder(code_page);
    std::wstring text;
    text.reserve(bytes.size());
    decoder.Decode(bytes, text);
    decoder.Finish(text);
    return text;
}

} // namespace win32
} // namespace ui
