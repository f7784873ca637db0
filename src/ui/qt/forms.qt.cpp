// Qt 6 Widgets backend of the form layer. The window is built to look on Linux
// as it does on Windows: the same client area, the controls at their design
// pixels with the form's own auto-scroll, the desktop's sans font at the form's
// pixel height.
#include "ui/forms.h"
#include "text/lines.h"
#include "ui/qt/autoscroll.qt.h"
#include "ui/qt/forms.qt.h"
#include "ui/resources.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace ui {

using qt::FormWindow;
using qt::FromLocal;
using qt::FromUtf8;
using qt::ReplaceLineShapingCharacters;
using qt::ToUtf8;

namespace {

// The description gives the outer size of a Windows window at 96 DPI. Its
// client area is what a classic sizeable frame leaves: 4 pixels of border on
// every side (SM_CXSIZEFRAME) and a 19-pixel caption (SM_CYCAPTION). On Linux
// the window manager adds its own frame around that client area.
constexpr int kClassicBorder = 4;
constexpr int kClassicCaption = 19;

QPlainTextEdit* Edit(const TMemo& memo) {
    return static_cast<QPlainTextEdit*>(memo.Handle());
}

// At its design bounds; Tab passes a control that is no tab stop by, and a
// click still gives it the focus, as on Windows.
void PlaceInForm(QWidget* widget, const TControlArgs& args) {
    widget->setGeometry(args.bounds.left, args.bounds.top, args.bounds.width, args.bounds.height);
    if (!args.tab_stop)
        widget->setFocusPolicy(Qt::ClickFocus);
}

// Qt does not survive a failed allocation inside QTextCursor::insertText: it
// crashes rather than throw, and a line whose layout cannot get its memory is
// drawn empty, with no scroll range. So before Qt gets the text, the memory the
// insertion will need is made sure of: that much address space is mapped and
// given back at once, and a shortfall becomes std::bad_alloc, which the
// application shows as its out-of-memory box with the window left as it was.
// The figures come from Qt 6.4's own needs. The document holds 2.7 bytes a
// character for 10,000 lines of 10,000 characters; a line of 80 characters
// 470 bytes, of 16 characters 320, an empty one 170 (the smallest address-space
// headroom that lets the insertion, layout and repaint through). A line is laid
// out whole, one at a time, when any of it shows: 36 to 42 bytes a character
// at the peak for a line of 2 to 10 million letters, 40 to 50 for 100,000 to
// 200,000 combining marks after one letter (peak resident size over a bare
// box's before). With these figures every measured need has a quarter or more to
// spare.
constexpr std::size_t kInsertBytesPerCharacter = 4;
constexpr std::size_t kInsertBytesPerLine = 384;
constexpr std::size_t kLayoutBytesPerCharacter = 64; // of the longest line
constexpr std::size_t kInsertBytesBesides = std::size_t{32} << 20;

void EnsureRoomToInsert(std::size_t characters, std::size_t lines, std::size_t longest_line) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (characters > kMax / 8 / kInsertBytesPerCharacter ||
        lines > kMax / 8 / kInsertBytesPerLine ||
        longest_line > kMax / 8 / kLayoutBytesPerCharacter)
        throw std::bad_alloc();
    const std::size_t need = characters * kInsertBytesPerCharacter + lines * kInsertBytesPerLine +
                             longest_line * kLayoutBytesPerCharacter + kInsertBytesBesides;
    // Writable and private, so it counts against the commit limit as well as
    // the address-space limit; untouched, so it costs no real memory.
    void* room = ::mmap(nullptr, need, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        throw std::bad_alloc();
    ::munmap(room, need);
}

// Qt lays a line out in 26.6 fixed point: a line wider than 2^25 pixels wraps
// round to a width of no meaning, and the box would show it with no scroll
// range, its end out of reach. So a line that could be that wide is laid out
// by Qt before the box gets it, as the box will lay it out (its font, its tab
// stops, its fallback fonts and shaping), and a line too wide is shown cut
// short, between two characters as a person sees them, to a part the box can
// draw, and said.
class LineWidths {
public:
    LineWidths(const QFont& font, const QTextOption& box_option)
        : font_(font), option_(box_option) {
        // Trailing spaces count: they are part of the line a person scrolls over.
        option_.setWrapMode(QTextOption::NoWrap);
        option_.setFlags(option_.flags() | QTextOption::IncludeTrailingSpaces);
        wrapped_ = option_;
        wrapped_.setWrapMode(QTextOption::WrapAnywhere);
        const qreal widest = qt::WidestAdvance(font);
        proven_ = std::isfinite(widest);
        // Without a bound every line is laid out, and what a break changes
        // is allowed for as glyphs of 4,096 ems.
        unit_bound_ = std::max<qreal>({proven_ ? widest : 65535.0 / 16 * QFontInfo(font).pixelSize(),
                                       option_.tabStopDistance(), 1});
    }

    // The fewest UTF-16 units a line needs to be too wide: no unit advances
    // further than the fonts' tables allow, or a tab stop (a test lays out
    // every character to show it). With a font they do not bound, none.
    std::size_t ShortestTooWide() const {
        return proven_ ? static_cast<std::size_t>(kWidestLine / unit_bound_) : 0;
    }

    // How many units of `line` the box can show: all of them, or fewer when
    // the line is too wide.
    qsizetype ShownUnits(QStringView line) const {
        const qsizetype length = line.size();
        if (static_cast<std::size_t>(length) < ShortestTooWide())
            return length;
        // Where Qt's own width of the line cannot have wrapped round, it decides.
        const bool cannot_wrap =
            proven_ && static_cast<qreal>(length) * unit_bound_ < 2 * kWrapsRound;
        if (cannot_wrap && FitsAsTheBoxLaysItOut(line))
            return length;
        const Reach whole = Reaches(line);
        if (!cannot_wrap &&
            (whole.units == length || (whole.close && FitsAsTheBoxLaysItOut(line))))
            return length;
        qsizetype shown = ClusterStartAtOrBefore(line, std::min(whole.units, length - 1));
        // Shown alone, a part lays out as it does within its line, but where
        // the cut takes away the letter that gives a leading run of digits its
        // script, and so its font, or the paragraph its direction: then each
        // cut is laid out again until it fits.
        if (LaidOutAlikeAlone(line, shown))
            return shown;
        for (Reach part; (part = Reaches(line.first(shown))).units < shown;)
            shown = ClusterStartAtOrBefore(line, part.units);
        return shown;
    }

private:
    // Qt's width of a line laid out as one, 26.6 fixed point in 32 bits.
    static constexpr double kWrapsRound = 1 << 25;
    // The widest width it holds; the box's document adds its margins to it in
    // floating point.
    static constexpr double kWidestLine = kWrapsRound - 1.0 / 64;
    // The widest a QTextLine can be set.
    static constexpr double kWidestWrappedLine = (1 << 23) - 64;

    struct Reach {
        qsizetype units = 0; // laid out surely within the limit
        bool close = false;  // all of it laid out, within the allowance of the limit
    };

    // Qt's own width of the line as the box lays it out, where the caller
    // knows it cannot have wrapped round: then a width past the limit is
    // negative.
    bool FitsAsTheBoxLaysItOut(QStringView line) const {
        QTextLayout layout(line.toString(), font_);
        layout.setTextOption(option_);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        const QTextLine laid = layout.createLine();
        layout.endLayout();
        const qreal width = laid.isValid() ? laid.naturalTextWidth() : 0;
        return width >= 0 && width < kWidestLine;
    }

    // Whether the first `units` of `line` lay out alone as they do within it:
    // the line's first letter of a script, and its first letter of a writing
    // direction, are within them, or the line has none. (Qt takes a private-use
    // or unassigned character for one common to scripts.)
    static bool LaidOutAlikeAlone(QStringView line, qsizetype units) {
        bool script_found = false;
        bool direction_found = false;
        for (qsizetype i = 0; i < line.size() && !(script_found && direction_found); ++i) {
            char32_t c = line[i].unicode();
            if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(line[i], line[i + 1]);
            const QChar::Script script = QChar::script(c);
            const QChar::Direction direction = QChar::direction(c);
            const bool has_script = script != QChar::Script_Common &&
                                    script != QChar::Script_Inherited &&
                                    script != QChar::Script_Unknown;
            const bool has_direction = direction == QChar::DirL || direction == QChar::DirR ||
                                       direction == QChar::DirAL;
            if ((has_script && !script_found) || (has_direction && !direction_found)) {
                if (i >= units)
                    return false;
                script_found = script_found || has_script;
                direction_found = direction_found || has_direction;
            }
            if (c > 0xFFFF)
                ++i;
        }
        return true;
    }

    // Where the line, laid out by Qt, reaches the limit. It is broken into
    // lines of at most 2^23 pixels, the widest a QTextLine takes, in one layout
    // with the line's own itemization and fonts. Their widths add up to the
    // line's own but for what each break changes: the clusters beside it are
    // shaped apart (a ligature, a kerning pair, a joining form), and a tab
    // after it starts from 0. That is allowed for, three units at their
    // widest a break, on either side of the limit. (Qt also gives a line of
    // nothing but spaces the whole width it was set to, which only makes the
    // reach shorter.)
    Reach Reaches(QStringView text) const {
        const qreal per_break = 3 * unit_bound_;
        QTextLayout layout(text.toString(), font_);
        layout.setTextOption(wrapped_);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        Reach reach;
        qreal width = 0;
        qreal allowance = 0;
        bool past = false; // beyond what is surely shown
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                if (past)
                    reach.close = true;
                else
                    reach.units = text.size();
                break;
            }
            qreal advance = Lay(text, line, kWidestLine - allowance - width);
            if (!past && advance < 0) {
                past = true;
                advance = Lay(text, line, kWidestLine + allowance - width);
            }
            if (advance < 0)
                break;
            width += advance;
            if (!past)
                reach.units = line.textStart() + line.textLength();
            allowance += per_break;
        }
        layout.endLayout();
        return reach;
    }

    // Lays `line` of `text` out within `room`: its width, or -1 if what Qt put
    // on it does not fit there. Qt lets the spaces at a line's end hang past
    // its width, and puts one cluster on a line even if it is wider: their
    // width is taken only where it cannot have wrapped round.
    qreal Lay(QStringView text, QTextLine& line, qreal room) const {
        if (room <= 0)
            return -1;
        qreal set = std::min(room, kWidestWrappedLine);
        line.setLineWidth(set);
        qreal advance = line.naturalTextWidth();
        // Qt may break a little past the width it was given: a line set that
        // much narrower again, twice at most, before it is taken as too wide.
        for (int again = 0; again < 2 && advance > set && advance < 2 * set; ++again) {
            set -= advance - set + unit_bound_;
            if (set <= 0)
                return -1;
            line.setLineWidth(set);
            advance = line.naturalTextWidth();
        }
        if (advance >= 0 && advance <= set)
            return advance;
        const qsizetype start = line.textStart();
        qsizetype end = start + line.textLength();
        while (end > start && text[end - 1].isSpace())
            --end;
        // The most the line can be: all its units at their widest, or, past
        // what was set, only its hanging spaces.
        const qreal hanging = static_cast<qreal>(start + line.textLength() - end) * unit_bound_;
        const qreal most = hanging > 0 ? set + hanging
                                       : static_cast<qreal>(line.textLength()) * unit_bound_;
        return proven_ && most < kWrapsRound && advance >= 0 && advance <= room ? advance : -1;
    }

    // A cut that leaves whole the characters a person sees (a letter and its
    // marks, a flag, a family of emoji joined by ZWJ, a Hangul syllable).
    static qsizetype ClusterStartAtOrBefore(QStringView line, qsizetype at) {
        // Whether `at` starts a cluster depends on what comes before it and on
        // the character at it: the rest of the line need not be looked at.
        const qsizetype context = std::min(line.size(), at + 2);
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line.constData(), context);
        clusters.setPosition(at);
        if (clusters.isAtBoundary())
            return at;
        const qsizetype start = clusters.toPreviousBoundary();
        return start > 0 ? start : 0;
    }

    QFont font_;
    QTextOption option_;
    QTextOption wrapped_;
    qreal unit_bound_ = 1;
    bool proven_ = false; // whether unit_bound_ is a bound
};

// In UTF-16 units, the measure of the width rule.
std::size_t LongestLine(const QString& text) {
    qsizetype longest = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return static_cast<std::size_t>(longest);
}

// Cuts each line too wide for the box to what it can show; answers the
// numbers (from 1) of the lines cut.
std::vector<std::size_t> CutLinesTooWide(QString& text, const LineWidths& widths,
                                         std::size_t longest_line) {
    std::vector<std::size_t> cut;
    if (longest_line < widths.ShortestTooWide())
        return cut; // the common case, with no look at the text
    QString kept;
    qsizetype copied = 0;
    std::size_t number = 1;
    QStringView repeated;
    qsizetype repeated_shown = 0;
    for (qsizetype start = 0; start <= text.size(); ++number) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start);
        // A line the rule laid out, repeated, is not laid out again.
        qsizetype shown = repeated_shown;
        if (line.size() != repeated.size() || line != repeated) {
            shown = widths.ShownUnits(line);
            if (static_cast<std::size_t>(line.size()) >= widths.ShortestTooWide()) {
                repeated = line;
                repeated_shown = shown;
            }
        }
        if (shown < end - start) {
            cut.push_back(number);
            kept.append(QStringView(text).sliced(copied, start + shown - copied));
            copied = end;
        }
        start = end + 1;
    }
    if (!cut.empty()) {
        kept.append(QStringView(text).sliced(copied));
        text = std::move(kept);
    }
    return cut;
}

// Names the first few lines cut and counts the rest, so that the box stays
// small enough for any screen however many lines there are.
std::string LinesCutMessage(const std::vector<std::size_t>& cut) {
    constexpr std::size_t kNamed = 5;
    const std::size_t named = cut.size() > kNamed ? kNamed : cut.size();
    std::string numbers;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            numbers += i + 1 == named && named == cut.size() ? " and " : ", ";
        numbers += std::to_string(cut[i]);
    }
    if (named < cut.size())
        numbers += " and " + std::to_string(cut.size() - named) + " more";
    return cut.size() == 1
               ? "Line " + numbers +
                     " of the output is too wide for the text box to show whole; it is shown cut short"
               : "Lines " + numbers +
                     " of the output are too wide for the text box to show whole; they are shown cut short";
}

// Suspends a widget's painting for one scope, on every way out of it.
class UpdatesSuspended {
public:
    explicit UpdatesSuspended(QWidget* widget) : widget_(widget) {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { widget_->setUpdatesEnabled(true); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* widget_;
};

// What the text box gives away (a copy, a drag, the selection X offers to a
// middle click) is exactly the characters selected. Qt's own plain-text export
// turns each no-break space into a plain one, which a Windows edit's copy
// never does.
class TextBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override {
        // The selection marks each break between blocks with U+2029.
        QString text = textCursor().selectedText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    }
};

// A screen reader announces a window by its role and caption: a form's window
// is a frame named by its caption. Qt would take a plain top-level widget for
// a nameless client area.
QAccessibleInterface* FormWindowAccessible(const QString& /*class_name*/, QObject* object) {
    if (auto* window = dynamic_cast<FormWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

// --- Controls ----------------------------------------------------------------

struct TControl::Native {
    // Guarded: the widget also dies with its window, whichever goes first.
    QPointer<QWidget> widget;
};

TControl::TControl() : native_(std::make_unique<Native>()) {}

TControl::~TControl() {
    delete native_->widget.data();
}

NativeHandle TControl::Handle() const {
    return native_->widget.data();
}

TBounds TControl::Bounds() const {
    const QRect r = native_->widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

std::string TButton::Caption() const {
    return ToUtf8(static_cast<QAbstractButton*>(Handle())->text());
}

void TButton::Click() {
    static_cast<QAbstractButton*>(Handle())->click();
}

std::string TMemo::Text() const {
    // The raw text keeps what the box shows (no-break spaces, line separators);
    // only the block breaks become the "\n" they were inserted as.
    QString text = Edit(*this)->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return ToUtf8(text);
}

void TMemo::Clear() {
    QPlainTextEdit* edit = Edit(*this);
    edit->clear();
    // Painted now: a press that clears the box handles no event until the
    // command has ended, and the box would go on showing what it held.
    edit->repaint();
}

void TMemo::AppendLines(const TStringList& lines) {
    QPlainTextEdit* edit = Edit(*this);
    // Decoded by the locale's encoding, the joined bytes let go at once.
    QString text = FromLocal(lines.JoinedWithBreaks("\n"));
    ReplaceLineShapingCharacters(text);
    // Counted in the decoded text: a locale's byte can be several characters.
    const std::size_t longest_line = LongestLine(text);
    EnsureRoomToInsert(static_cast<std::size_t>(text.size()), lines.Count(), longest_line);
    const std::vector<std::size_t> cut = CutLinesTooWide(
        text, LineWidths(edit->font(), edit->document()->defaultTextOption()), longest_line);
    {
        const UpdatesSuspended suspended(edit);
        // Inserting at the box's own caret leaves it after the new text and
        // scrolls it into view, as EM_REPLACESEL does on Windows.
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    }
    edit->repaint();
    // Said once the rest is shown, through the application's error box.
    if (!cut.empty())
        throw std::length_error(LinesCutMessage(cut));
}

bool TMemo::ReadOnly() const {
    return Edit(*this)->isReadOnly();
}

// The box lays out only the lines in view: nothing is gained by making them
// ready while the command runs.
struct TMemoPreparation::Native {};

TMemoPreparation::TMemoPreparation(TMemo& memo) : memo_(memo) {}

TMemoPreparation::~TMemoPreparation() = default;

void TMemoPreparation::Add(std::string_view /*bytes*/) noexcept {}

void TMemoPreparation::Show(const TStringList& lines) {
    memo_.AppendLines(lines);
}

// --- Form --------------------------------------------------------------------

struct TForm::Native {
    std::unique_ptr<FormWindow> window; // the controls' parent, their client area
};

TForm::TForm() : native_(std::make_unique<Native>()) {}

TForm::~TForm() {
    // The controls' widgets go first, while their window still stands.
    controls_.clear();
}

NativeHandle TForm::Handle() const {
    return native_->window.get();
}

std::string TForm::Caption() const {
    return ToUtf8(native_->window->windowTitle());
}

TBounds TForm::Bounds() const {
    const QRect r = native_->window->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void TForm::Show() {
    native_->window->show();
}

void TForm::Close() {
    native_->window->close();
}

void TForm::NativeCreateWindow(const TFormArgs& args) {
    // Every time, not once: Qt forgets its factories when an application object
    // ends, and installing one it has is a no-op.
    QAccessible::installFactory(FormWindowAccessible);
    auto window = std::make_unique<FormWindow>();
    window->setWindowTitle(FromUtf8(args.caption));
    // "MS Sans Serif" is not on Linux; the desktop's own sans font at the same
    // pixel height keeps the proportions of the design. Sizes stay in design
    // pixels, unscaled by the font's measured height: Qt scales its logical
    // pixels, window and font alike, to the screen's resolution itself.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::abs(args.font.height));
    // The style, as the Windows font takes it.
    font.setBold(args.font.bold);
    font.setItalic(args.font.italic);
    font.setUnderline(args.font.underline);
    font.setStrikeOut(args.font.strike_out);
    window->setFont(font);
    window->resize(args.width - 2 * kClassicBorder,
                   args.height - 2 * kClassicBorder - kClassicCaption);
    native_->window = std::move(window);
}

// Each widget belongs to the window from its first moment, so a description
// error that throws halfway frees it with the window.

std::unique_ptr<TControl> TForm::NativeCreateButton(const TButtonArgs& args) {
    auto button = std::make_unique<TButton>();
    auto* push_button = new QPushButton(FromUtf8(args.caption), native_->window.get());
    // Enter presses the focused button, as on Windows; outside a dialog only
    // an auto-default button does that. Auto-default is not default: Enter
    // elsewhere in the window leaves the button alone.
    push_button->setAutoDefault(true);
    TButton* target = button.get();
    QObject::connect(push_button, &QAbstractButton::clicked, push_button,
                     [target] { detail::RunEventHandler(target->OnClick, target); });
    button->native().widget = push_button;
    PlaceInForm(push_button, args);
    return button;
}

std::unique_ptr<TControl> TForm::NativeCreateMemo(const TMemoArgs& args) {
    auto memo = std::make_unique<TMemo>();
    auto* edit = new TextBox(native_->window.get());
    memo->native().widget = edit;
    // A Windows edit with WS_HSCROLL or WS_VSCROLL shows that bar at all times.
    edit->setHorizontalScrollBarPolicy(args.HorizontalBar() ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(args.VerticalBar() ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    edit->setLineWrapMode(args.Wraps() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Nobody can type into a read-only box, so there is nothing to undo; keeping
    // undo steps for large outputs would only cost time and memory.
    edit->document()->setUndoRedoEnabled(false);
    edit->setTabChangesFocus(true);
    edit->setReadOnly(args.read_only);
    if (args.read_only)
        // Keyboard selection as well, so Ctrl+A and Ctrl+C work as in a Windows edit.
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // The stored lines each end with a break, as they do in the Windows edit:
    // one empty stored line is one "\n" here, where Windows holds one CR LF.
    QString text = FromUtf8(::text::JoinLines(args.lines, "\n"));
    ReplaceLineShapingCharacters(text);
    edit->setPlainText(text);
    edit->setAccessibleName(FromUtf8(args.accessible_name));
    PlaceInForm(edit, args);
    // The fonts are read once, with the box: reading them maps every font
    // file, which a press that runs out of memory must not be the first to do.
    qt::WidestAdvance(edit->font());
    return memo;
}

void TForm::NativeFinishCreate() {
    std::vector<std::pair<QWidget*, QRect>> controls;
    for (const std::unique_ptr<TControl>& control : controls_) {
        auto* widget = static_cast<QWidget*>(control->Handle());
        controls.emplace_back(widget, widget->geometry());
    }
    native_->window->SetControls(controls);

    const std::vector<TControl*> tab_stops = TabStops();
    for (std::size_t i = 1; i < tab_stops.size(); ++i)
        QWidget::setTabOrder(static_cast<QWidget*>(tab_stops[i - 1]->Handle()),
                             static_cast<QWidget*>(tab_stops[i]->Handle()));
    // Qt gives the window's focus widget the focus when the window first
    // becomes active.
    if (!tab_stops.empty())
        static_cast<QWidget*>(tab_stops.front()->Handle())->setFocus(Qt::OtherFocusReason);
}

std::string LoadFormDescription(const std::string& class_name) {
    QFile file(QStringLiteral(UI_QT_FORM_DESCRIPTIONS) + QString::fromLatin1(class_name.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no stored form description for " + class_name);
    const QByteArray text = file.readAll();
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

} // namespace ui
