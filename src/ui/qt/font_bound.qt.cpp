// How far one UTF-16 unit can advance in the text box, from the installed
// fonts' own tables: the width rule lays out only a line whose units could
// reach the limit at that much each.
#include "ui/qt/forms.qt.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace ui::qt {

namespace {

// Reads a font table in its big-endian fields. A read outside it marks the
// table broken and gives 0, so a damaged font ends in the bound for a font
// that says nothing, never in a read past its end.
class Table {
public:
    explicit Table(QByteArray data) : data_(std::move(data)) {}

    bool Broken() const { return broken_; }
    bool Empty() const { return data_.isEmpty(); }

    std::uint32_t U16(qsizetype at) {
        if (at < 0 || at + 2 > data_.size() || ++reads_ > kMostReads) {
            broken_ = true;
            return 0;
        }
        return static_cast<std::uint32_t>(Byte(at)) << 8 | Byte(at + 1);
    }
    std::int32_t S16(qsizetype at) {
        const std::uint32_t value = U16(at);
        return value >= 0x8000 ? static_cast<std::int32_t>(value) - 0x10000
                               : static_cast<std::int32_t>(value);
    }
    qsizetype U32(qsizetype at) { return static_cast<qsizetype>(U16(at)) << 16 | U16(at + 2); }

private:
    // Subtables may be shared, so a walk of a small table can take for ever:
    // a table that takes more reads than this counts as broken.
    static constexpr long kMostReads = 1L << 22;

    std::uint32_t Byte(qsizetype at) const { return static_cast<unsigned char>(data_[at]); }

    QByteArray data_;
    bool broken_ = false;
    long reads_ = 0;
};

// What shaping can add to a glyph's advance, in font units, and how many
// glyphs it can make of one.
struct Shaping {
    double added_units = 0;
    double added_pixels = 0; // device tables, at most 127 pixels each
    double glyphs_of_one = 1;
    // A lookup applied again by a contextual one, as often as its rules say,
    // which this does not count.
    bool unbounded = false;
};

// Calls `subtable(type, offset)` for each subtable of each lookup, through
// extension lookups, and answers how many lookups are contextual (they may
// apply the others again, as often as their rules say).
template <typename Subtable>
int EachSubtable(Table& table, std::uint32_t extension_type, std::uint32_t first_contextual,
                 std::uint32_t last_contextual, Subtable subtable) {
    const qsizetype list = table.U16(8);
    int contextual = 0;
    const std::uint32_t lookups = table.U16(list);
    for (std::uint32_t i = 0; i < lookups && !table.Broken(); ++i) {
        const qsizetype lookup = list + table.U16(list + 2 + 2 * i);
        const std::uint32_t type = table.U16(lookup);
        const std::uint32_t subtables = table.U16(lookup + 4);
        bool is_contextual = false;
        for (std::uint32_t j = 0; j < subtables && !table.Broken(); ++j) {
            qsizetype at = lookup + table.U16(lookup + 6 + 2 * j);
            std::uint32_t real_type = type;
            if (type == extension_type) {
                real_type = table.U16(at + 2);
                at += table.U32(at + 4);
            }
            is_contextual = is_contextual || (real_type >= first_contextual && real_type <= last_contextual);
            subtable(real_type, at);
        }
        contextual += is_contextual ? 1 : 0;
    }
    return contextual;
}

int Bits(std::uint32_t value) {
    int bits = 0;
    for (; value != 0; value &= value - 1)
        ++bits;
    return bits;
}

// The largest X advance a value record of this format adds, found among
// `count` records `stride` bytes apart from `at`.
double MostAdded(Table& table, std::uint32_t format, qsizetype at, std::uint32_t count,
                 qsizetype stride, Shaping& shaping) {
    if ((format & 0x40) != 0)
        shaping.added_pixels += 127;
    if ((format & 0x04) == 0)
        return 0;
    const qsizetype field = 2 * Bits(format & 0x03);
    double most = 0;
    for (std::uint32_t i = 0; i < count && !table.Broken(); ++i)
        most = std::max<double>(most, table.S16(at + i * stride + field));
    return most;
}

// GPOS: single and pair adjustments add to an advance; a cursive attachment
// may set it anywhere an anchor reaches.
void AddPositioning(Table& table, Shaping& shaping) {
    double added = 0;
    const int contextual = EachSubtable(table, 9, 7, 8, [&](std::uint32_t type, qsizetype at) {
        const std::uint32_t format = table.U16(at);
        if (type == 1) {
            const std::uint32_t values = table.U16(at + 4);
            const qsizetype size = 2 * Bits(values & 0xFF);
            added += format == 1 ? MostAdded(table, values, at + 6, 1, size, shaping)
                                 : MostAdded(table, values, at + 8, table.U16(at + 6), size, shaping);
        } else if (type == 2) {
            const std::uint32_t first = table.U16(at + 4);
            const std::uint32_t second = table.U16(at + 6);
            const qsizetype size1 = 2 * Bits(first & 0xFF);
            const qsizetype size2 = 2 * Bits(second & 0xFF);
            double most_first = 0;
            double most_second = 0;
            if (format == 1) {
                const std::uint32_t sets = table.U16(at + 8);
                for (std::uint32_t i = 0; i < sets && !table.Broken(); ++i) {
                    const qsizetype set = at + table.U16(at + 10 + 2 * i);
                    const std::uint32_t pairs = table.U16(set);
                    const qsizetype stride = 2 + size1 + size2;
                    most_first = std::max(most_first, MostAdded(table, first, set + 4, pairs, stride, shaping));
                    most_second = std::max(most_second,
                                           MostAdded(table, second, set + 4 + size1, pairs, stride, shaping));
                }
            } else {
                const std::uint32_t records = table.U16(at + 12) * table.U16(at + 14);
                const qsizetype stride = size1 + size2;
                most_first = MostAdded(table, first, at + 16, records, stride, shaping);
                most_second = MostAdded(table, second, at + 16 + size1, records, stride, shaping);
            }
            // A glyph is the first of one pair and the second of another.
            added += most_first + most_second;
        } else if (type == 3) {
            added += 65535;
        }
    });
    shaping.added_units += added;
    shaping.unbounded = shaping.unbounded || (contextual > 0 && added > 0);
}

// GSUB: a multiple substitution makes several glyphs of one.
void AddSubstitution(Table& table, Shaping& shaping) {
    double glyphs = 1;
    const int contextual = EachSubtable(table, 7, 5, 6, [&](std::uint32_t type, qsizetype at) {
        if (type != 2)
            return;
        std::uint32_t most = 1;
        const std::uint32_t sequences = table.U16(at + 4);
        for (std::uint32_t i = 0; i < sequences && !table.Broken(); ++i)
            most = std::max(most, table.U16(at + table.U16(at + 6 + 2 * i)));
        glyphs *= most;
    });
    shaping.glyphs_of_one *= glyphs;
    shaping.unbounded = shaping.unbounded || (contextual > 0 && glyphs > 1);
}

// A font's widest advance a unit, in pixels of `font`: its widest glyph by
// its own horizontal metrics, which every glyph's advance comes from, with
// what its positioning can add, times the glyphs its substitution can make of
// one; or no bound (infinity) for a font whose tables cannot be read, whose
// advances vary (a variable font's instances), or whose contextual lookups
// may apply a positioning or a multiple substitution again. Qt's own maximum
// is read from a 16-bit field that a wide enough glyph overflows.
qreal WidestAdvanceOf(const QFont& font) {
    const qreal pixels = QFontInfo(font).pixelSize();
    const QRawFont raw = QRawFont::fromFont(font);
    Table head(raw.fontTable("head"));
    Table hhea(raw.fontTable("hhea"));
    Table hmtx(raw.fontTable("hmtx"));
    Table gpos(raw.fontTable("GPOS"));
    Table gsub(raw.fontTable("GSUB"));
    const std::uint32_t em = head.U16(18);
    const std::uint32_t metrics = hhea.U16(34);
    std::uint32_t widest = 0;
    for (std::uint32_t i = 0; i < metrics && !hmtx.Broken(); ++i)
        widest = std::max(widest, hmtx.U16(4 * i));
    Shaping shaping;
    if (!gpos.Empty())
        AddPositioning(gpos, shaping);
    if (!gsub.Empty())
        AddSubstitution(gsub, shaping);
    if (!raw.isValid() || em < 16 || metrics == 0 || head.Broken() || hhea.Broken() ||
        hmtx.Broken() || gpos.Broken() || gsub.Broken() || shaping.unbounded ||
        !raw.fontTable("fvar").isEmpty())
        return std::numeric_limits<qreal>::infinity();
    const qreal advance = shaping.glyphs_of_one *
                          ((widest + shaping.added_units) * pixels / em + shaping.added_pixels);
    // Hinting rounds an advance to a whole pixel, a bold made by Qt widens it.
    return std::max(advance, QFontMetricsF(font).maxWidth()) + 2;
}

} // namespace

qreal WidestAdvance(const QFont& font) {
    struct Known {
        QString key;
        QStringList families;
        qreal widest = 0;
    };
    static Known known;
    const QStringList families = QFontDatabase::families();
    if (known.key != font.key() || known.families != families) {
        qreal widest = WidestAdvanceOf(font);
        for (const QString& family : families) {
            QFont fallback = font;
            fallback.setFamilies({family});
            widest = std::max(widest, WidestAdvanceOf(fallback));
        }
        known = {font.key(), families, widest};
    }
    return known.widest;
}

} // namespace ui::qt
