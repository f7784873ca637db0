// Text between the program's bytes and Qt's strings, on Linux.
#include "ui/forms.h"
#include "ui/qt/forms.qt.h"

#include <QChar>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <stdexcept>
#include <string>

namespace ui {
namespace qt {
namespace {

// A command's output is bytes in the encoding of the locale the program was
// started in. Qt 6 takes every Unix locale's 8-bit encoding for UTF-8, and QApplication
// even switches LC_CTYPE to a UTF-8 locale as it starts; so the encoding is read
// from the environment itself, as the C library resolves it, and the text is
// converted with iconv. The C/POSIX locale's ASCII says nothing about bytes
// above 0x7F: Qt runs that locale as UTF-8, and so does this.
class LocaleEncoding {
public:
    static const LocaleEncoding& Get() {
        static const LocaleEncoding encoding;
        return encoding;
    }

    QString Decode(std::string_view bytes) const {
        if (utf8_)
            return FromUtf8(bytes);
        // Most locale encodings give at most one UTF-16 unit per byte, but not
        // every one: a TSCII byte is a Tamil ligature of up to four characters.
        // glibc's TSCII converter loses characters when it stops for room in the
        // middle of one, so a conversion that runs out of room is thrown away
        // and done again from the start with twice the room.
        for (qsizetype room = std::max<qsizetype>(static_cast<qsizetype>(bytes.size()), 1);;
             room *= 2)
            if (std::optional<QString> text = DecodeWithin(bytes, room))
                return *std::move(text);
    }

private:
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    static constexpr const char* kUtf16 = "UTF-16LE";
#else
    static constexpr const char* kUtf16 = "UTF-16BE";
#endif

    // One iconv conversion. Step and Flush answer false when the output has
    // no room left.
    class Converter {
    public:
        enum class Stop { kDone, kNoRoom, kBadByte };

        Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
            if (cd_ == reinterpret_cast<iconv_t>(-1))
                throw std::runtime_error(std::string("no conversion from ") + from + " to " + to);
        }
        ~Converter() { ::iconv_close(cd_); }
        Converter(const Converter&) = delete;
        Converter& operator=(const Converter&) = delete;
        Stop Step(char** in, std::size_t* in_left, char** out, std::size_t* out_left) {
            if (::iconv(cd_, in, in_left, out, out_left) != static_cast<std::size_t>(-1))
                return Stop::kDone;
            return errno == E2BIG ? Stop::kNoRoom : Stop::kBadByte;
        }
        // Writes out what the conversion still holds and starts it afresh.
        bool Flush(char** out, std::size_t* out_left) {
            if (::iconv(cd_, nullptr, nullptr, out, out_left) != static_cast<std::size_t>(-1))
                return true;
            if (errno != E2BIG)
                throw std::runtime_error("the locale's converter could not finish");
            return false;
        }

    private:
        iconv_t cd_;
    };

    // The whole text decoded in at most `room` UTF-16 units, or nothing.
    std::optional<QString> DecodeWithin(std::string_view bytes, qsizetype room) const {
        QString text(room, Qt::Uninitialized);
        Converter convert(kUtf16, codeset_.c_str());
        char* in = const_cast<char*>(bytes.data());
        std::size_t in_left = bytes.size();
        char* out = reinterpret_cast<char*>(text.data());
        std::size_t out_left = static_cast<std::size_t>(room) * sizeof(char16_t);
        while (in_left > 0) {
            const Converter::Stop stop = convert.Step(&in, &in_left, &out, &out_left);
            if (stop == Converter::Stop::kDone)
                break;
            // A character the converter holds back, to compose it with a mark
            // that may follow (CP1255, CP1258), comes before the bad byte.
            if (stop == Converter::Stop::kNoRoom || !convert.Flush(&out, &out_left) ||
                out_left < sizeof(char16_t))
                return std::nullopt;
            // A byte that is no character here shows as the replacement character.
            const char16_t replacement = QChar::ReplacementCharacter;
            std::memcpy(out, &replacement, sizeof replacement);
            out += sizeof replacement;
            out_left -= sizeof replacement;
            ++in;
            --in_left;
        }
        if (!convert.Flush(&out, &out_left))
            return std::nullopt;
        text.truncate(room - static_cast<qsizetype>(out_left / sizeof(char16_t)));
        return text;
    }

    LocaleEncoding() {
        if (locale_t environment = ::newlocale(LC_CTYPE_MASK, "", locale_t{})) {
            codeset_ = ::nl_langinfo_l(CODESET, environment);
            ::freelocale(environment);
        }
        const QString name = QString::fromLatin1(codeset_.c_str()).toUpper();
        utf8_ = name.isEmpty() || name == QLatin1String("UTF-8") || name == QLatin1String("UTF8") ||
                name == QLatin1String("ANSI_X3.4-1968");
        if (!utf8_) {
            // A codeset iconv does not know is shown as UTF-8, as Qt would.
            const iconv_t probe = ::iconv_open(kUtf16, codeset_.c_str());
            utf8_ = probe == reinterpret_cast<iconv_t>(-1);
            if (!utf8_)
                ::iconv_close(probe);
        }
    }

    std::string codeset_;
    bool utf8_ = true;
};

} // namespace

QString FromLocal(std::string_view bytes) {
    return LocaleEncoding::Get().Decode(bytes);
}

QString FromUtf8(std::string_view text) {
    // QString::fromUtf8 drops a byte-order mark at the start; what was written
    // keeps it, as it keeps one anywhere else.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

std::string ToUtf8(const QString& text) {
    return text.toStdString();
}

// Text from outside (netstat prints socket paths any local user chooses) must
// not shape the lines it is shown in: each of these characters shows as the
// replacement character instead.
void ReplaceLineShapingCharacters(QString& text) {
    // QTextCursor::insertText starts a new block at the paragraph separator
    // and the frame marks, and the layout breaks the line at the line
    // separator: lines the line rule did not make.
    static constexpr char16_t kBreakLike[] = {u'\u2028', u'\u2029', u'\uFDD0', u'\uFDD1'};
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        // Output is mostly ASCII, which shapes no line: one comparison passes
        // over nearly every character.
        if (unit < 0x80)
            continue;
        // The bidirectional controls reorder the rest of their line (an
        // override turns "[end]" into "[dne[", a right-to-left mark swaps the
        // addresses around it), so a socket's name could rearrange the
        // addresses shown beside it. Each is a single UTF-16 unit.
        if (detail::IsBidiControl(unit) ||
            std::find(std::begin(kBreakLike), std::end(kBreakLike), unit) != std::end(kBreakLike))
            c = QChar::ReplacementCharacter;
    }
}

} // namespace qt
} // namespace ui
