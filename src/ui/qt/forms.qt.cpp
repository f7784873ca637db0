// Qt 6 Widgets backend of the form layer. The window is built to look on Linux
// as it does on Windows: the same client area, the controls at their design
// pixels inside a scroll area that stands in for the form's auto-scroll, the
// desktop's sans font at the form's pixel height.
#include "ui/forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QString>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace ui {

namespace detail {
// Generated from the stored descriptions (cmake/form_descriptions.cpp.in).
const char* CompiledFormDescription(const char* class_name);
} // namespace detail

namespace {

// The description gives the outer size of a Windows window at 96 DPI. Its
// client area is what a classic sizeable frame leaves: 4 pixels of border on
// every side (SM_CXSIZEFRAME) and a 19-pixel caption (SM_CYCAPTION). On Linux
// the window manager adds its own frame around that client area.
constexpr int kClassicBorder = 4;
constexpr int kClassicCaption = 19;

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five codes it leaves
// undefined map to the C1 controls of the same value, as Windows maps them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeWindows1252(std::string_view text) {
    QString decoded;
    decoded.reserve(static_cast<qsizetype>(text.size()));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        decoded += QChar(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
    }
    return decoded;
}

// Program text is bytes in the encoding of the locale the program was started
// in. Qt 6 takes every Unix locale's 8-bit encoding for UTF-8, and QApplication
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
            return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        // Locale encodings give at most one UTF-16 unit per byte.
        QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
        Converter convert(kUtf16, codeset_.c_str());
        char* in = const_cast<char*>(bytes.data());
        std::size_t in_left = bytes.size();
        char* out = reinterpret_cast<char*>(text.data());
        std::size_t out_left = bytes.size() * sizeof(char16_t);
        while (in_left > 0) {
            if (convert.Step(&in, &in_left, &out, &out_left))
                break;
            if (out_left < sizeof(char16_t))
                throw std::length_error("decoded text longer than its estimate");
            // A byte that is no character here shows as the replacement character.
            const char16_t replacement = QChar::ReplacementCharacter;
            std::memcpy(out, &replacement, sizeof replacement);
            out += sizeof replacement;
            out_left -= sizeof replacement;
            ++in;
            --in_left;
        }
        text.truncate(static_cast<qsizetype>(bytes.size() - out_left / sizeof(char16_t)));
        return text;
    }

    std::string Encode(const QString& text) const {
        if (utf8_)
            return text.toStdString();
        // Up to four bytes per UTF-16 unit covers every multi-byte locale encoding.
        std::string bytes(static_cast<std::size_t>(text.size()) * 4, '\0');
        Converter convert(codeset_.c_str(), kUtf16);
        char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
        std::size_t in_left = static_cast<std::size_t>(text.size()) * sizeof(char16_t);
        char* out = bytes.data();
        std::size_t out_left = bytes.size();
        while (in_left > 0) {
            if (convert.Step(&in, &in_left, &out, &out_left))
                break;
            if (out_left == 0)
                throw std::length_error("encoded text longer than its estimate");
            // A character the locale cannot write becomes '?', as on Windows.
            *out++ = '?';
            --out_left;
            const bool pair = QChar::isHighSurrogate(*reinterpret_cast<const char16_t*>(in)) &&
                              in_left >= 2 * sizeof(char16_t);
            const std::size_t skip = (pair ? 2 : 1) * sizeof(char16_t);
            in += skip;
            in_left -= skip;
        }
        bytes.resize(bytes.size() - out_left);
        return bytes;
    }

private:
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    static constexpr const char* kUtf16 = "UTF-16LE";
#else
    static constexpr const char* kUtf16 = "UTF-16BE";
#endif

    // One iconv conversion. Step answers true once all the input is converted
    // and false when it stopped at a character it cannot convert.
    class Converter {
    public:
        Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
            if (cd_ == reinterpret_cast<iconv_t>(-1))
                throw std::runtime_error(std::string("no conversion from ") + from + " to " + to);
        }
        ~Converter() { ::iconv_close(cd_); }
        Converter(const Converter&) = delete;
        Converter& operator=(const Converter&) = delete;
        bool Step(char** in, std::size_t* in_left, char** out, std::size_t* out_left) {
            if (::iconv(cd_, in, in_left, out, out_left) != static_cast<std::size_t>(-1))
                return true;
            if (errno == E2BIG)
                throw std::length_error("converted text longer than its estimate");
            return false;
        }

    private:
        iconv_t cd_;
    };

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

QString FromLocal(std::string_view bytes) {
    return LocaleEncoding::Get().Decode(bytes);
}

std::string ToLocal(const QString& text) {
    return LocaleEncoding::Get().Encode(text);
}

// QTextCursor::insertText starts a new block at U+2029 and at the frame marks
// U+FDD0 and U+FDD1, and the layout breaks the line at U+2028. Text from outside
// (netstat prints socket paths any local user chooses) must not make lines the
// line rule did not: those characters show as the replacement character.
void ReplaceLineBreakingCharacters(QString& text) {
    for (const char16_t c : {u'\u2028', u'\u2029', u'\uFDD0', u'\uFDD1'})
        text.replace(QChar(c), QChar(QChar::ReplacementCharacter));
}

QPlainTextEdit* Edit(const TMemo& memo) {
    return static_cast<QPlainTextEdit*>(memo.Handle());
}

void PlaceAtDesignBounds(QWidget* widget, const TBounds& bounds) {
    widget->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
}

// Qt does not survive a failed allocation inside QTextCursor::insertText: it
// crashes rather than throw. So before Qt gets the text, the memory the
// insertion will need is made sure of: that much address space is mapped and
// given back at once, and a shortfall becomes std::bad_alloc, which the
// application shows as its out-of-memory box with the window left as it was.
// The figures come from Qt 6.4's own needs, measured as the smallest
// address-space headroom that lets the insertion, layout and repaint of a text
// through: 2.7 bytes a character for 10,000 lines of 10,000 characters; a line
// of 80 characters 470 bytes, of 16 characters 320, an empty one 170. With
// these figures every measured need has a quarter or more to spare.
constexpr std::size_t kInsertBytesPerCharacter = 4;
constexpr std::size_t kInsertBytesPerLine = 384;
constexpr std::size_t kInsertBytesBesides = std::size_t{32} << 20;

void EnsureRoomToInsert(std::size_t characters, std::size_t lines) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (characters > kMax / 8 / kInsertBytesPerCharacter || lines > kMax / 8 / kInsertBytesPerLine)
        throw std::bad_alloc();
    const std::size_t need =
        characters * kInsertBytesPerCharacter + lines * kInsertBytesPerLine + kInsertBytesBesides;
    // Writable and private, so it counts against the commit limit as well as
    // the address-space limit; untouched, so it costs no real memory.
    void* room = ::mmap(nullptr, need, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        throw std::bad_alloc();
    ::munmap(room, need);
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
    return ToLocal(static_cast<QAbstractButton*>(Handle())->text());
}

void TButton::Click() {
    static_cast<QAbstractButton*>(Handle())->click();
}

std::string TMemo::Text() const {
    // The raw text keeps what the box shows (no-break spaces, line separators);
    // only the block breaks become the "\n" they were inserted as.
    QString text = Edit(*this)->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return ToLocal(text);
}

void TMemo::Clear() {
    Edit(*this)->clear();
}

void TMemo::AppendLines(const TStringList& lines) {
    QPlainTextEdit* edit = Edit(*this);
    // Decoded by the locale's encoding, the joined bytes let go at once.
    QString text = FromLocal(lines.JoinedWithBreaks("\n"));
    ReplaceLineBreakingCharacters(text);
    EnsureRoomToInsert(static_cast<std::size_t>(text.size()), lines.Count());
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
}

bool TMemo::ReadOnly() const {
    return Edit(*this)->isReadOnly();
}

// --- Form --------------------------------------------------------------------

struct TForm::Native {
    std::unique_ptr<QWidget> window;
    QWidget* client = nullptr; // inside the scroll area, owned by window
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
    return ToLocal(native_->window->windowTitle());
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
    auto window = std::make_unique<QWidget>();
    // Texts of the description are Windows-1252, like the resource made from it.
    window->setWindowTitle(DecodeWindows1252(args.caption));
    // "MS Sans Serif" is not on Linux; the desktop's own sans font at the same
    // pixel height keeps the proportions of the design. Sizes stay in design
    // pixels, unscaled by the font's measured height: Qt scales its logical
    // pixels, window and font alike, to the screen's resolution itself.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::abs(args.font.height));
    window->setFont(font);
    window->resize(args.width - 2 * kClassicBorder,
                   args.height - 2 * kClassicBorder - kClassicCaption);

    // The form's auto-scroll: controls keep their design place and size, and a
    // client area smaller than they need gets scroll bars.
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll_area = new QScrollArea;
    scroll_area->setFrameShape(QFrame::NoFrame);
    scroll_area->setWidgetResizable(false);
    scroll_area->setFocusPolicy(Qt::NoFocus);
    scroll_area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(scroll_area);
    auto* client = new QWidget;
    scroll_area->setWidget(client);

    native_->client = client;
    native_->window = std::move(window);
}

// Each widget belongs to the window from its first moment, so a description
// error that throws halfway frees it with the window.

std::unique_ptr<TControl> TForm::NativeCreateButton(const TButtonArgs& args) {
    auto button = std::make_unique<TButton>();
    auto* push_button = new QPushButton(DecodeWindows1252(args.caption), native_->client);
    // Enter presses the focused button, as on Windows; outside a dialog only
    // an auto-default button does that. Auto-default is not default: Enter
    // elsewhere in the window leaves the button alone.
    push_button->setAutoDefault(true);
    TButton* target = button.get();
    QObject::connect(push_button, &QAbstractButton::clicked, push_button,
                     [target] { detail::RunEventHandler(target->OnClick, target); });
    button->native().widget = push_button;
    PlaceAtDesignBounds(push_button, args.bounds);
    return button;
}

std::unique_ptr<TControl> TForm::NativeCreateMemo(const TMemoArgs& args) {
    auto memo = std::make_unique<TMemo>();
    auto* edit = new QPlainTextEdit(native_->client);
    memo->native().widget = edit;
    // A Windows edit with WS_HSCROLL or WS_VSCROLL shows that bar at all times.
    edit->setHorizontalScrollBarPolicy(args.HorizontalBar() ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(args.VerticalBar() ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    // A Windows edit with a horizontal scroll bar never wraps, whatever WordWrap says.
    const bool wraps = args.word_wrap && !args.HorizontalBar();
    edit->setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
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
    TStringList lines;
    for (const std::string& line : args.lines)
        lines.Add(line);
    QString text = DecodeWindows1252(lines.JoinedWithBreaks("\n"));
    ReplaceLineBreakingCharacters(text);
    edit->setPlainText(text);
    PlaceAtDesignBounds(edit, args.bounds);
    return memo;
}

void TForm::NativeFinishCreate() {
    // The scroll range is the controls' extent, from the client origin.
    QRect extent(0, 0, 0, 0);
    for (const std::unique_ptr<TControl>& control : controls_)
        extent |= static_cast<QWidget*>(control->Handle())->geometry();
    native_->client->resize(extent.right() + 1, extent.bottom() + 1);

    const std::vector<TControl*> tab_order = ControlsInTabOrder();
    for (std::size_t i = 1; i < tab_order.size(); ++i)
        QWidget::setTabOrder(static_cast<QWidget*>(tab_order[i - 1]->Handle()),
                             static_cast<QWidget*>(tab_order[i]->Handle()));
    // Qt gives the window's focus widget the focus when the window first
    // becomes active.
    if (!tab_order.empty())
        static_cast<QWidget*>(tab_order.front()->Handle())->setFocus(Qt::OtherFocusReason);
}

std::string LoadFormDescription(const std::string& class_name) {
    const char* text = detail::CompiledFormDescription(class_name.c_str());
    if (text == nullptr)
        throw std::runtime_error("no stored form description for " + class_name);
    return text;
}

// --- Application ---------------------------------------------------------------

namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Started without a desktop, Qt's platform plugin would abort with a core dump
// after a screenful of advice. The program says in one sentence what is wrong
// instead, and ends with status 1. _Exit: a half-started QApplication must not
// be torn down.
[[noreturn]] void NoDesktop(const std::string& program) {
    const std::string display = EnvironmentValue("DISPLAY");
    const std::string wayland = EnvironmentValue("WAYLAND_DISPLAY");
    const std::string platform = EnvironmentValue("QT_QPA_PLATFORM");
    std::string why;
    if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0)
        why = "the Qt platform \"" + platform + "\" (QT_QPA_PLATFORM) cannot be started";
    else if (display.empty() && wayland.empty())
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else if (!display.empty())
        why = "the display \"" + display + "\" cannot be opened";
    else
        why = "the Wayland display \"" + wayland + "\" cannot be opened";
    std::fprintf(stderr, "%s needs a desktop session to show its window, but %s.\n",
                 detail::ProgramTitle(program).c_str(), why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// What Qt says while its platform plugin starts is held back: passed on as it
// came when the start succeeds, replaced by NoDesktop's one sentence when the
// plugin gives up with its fatal message.
struct HeldMessage {
    QtMsgType type;
    const char* category; // Qt's categories are static strings
    QString text;
};

class HeldStartMessages {
public:
    explicit HeldStartMessages(const std::string& program) {
        program_ = &program;
        held_ = &messages_;
        previous_ = qInstallMessageHandler(Hold);
    }
    ~HeldStartMessages() {
        qInstallMessageHandler(previous_);
        held_ = nullptr;
        program_ = nullptr;
        for (const HeldMessage& message : messages_) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category);
            if (previous_ != nullptr)
                previous_(message.type, context, message.text);
            else
                qt_message_output(message.type, context, message.text);
        }
    }
    HeldStartMessages(const HeldStartMessages&) = delete;
    HeldStartMessages& operator=(const HeldStartMessages&) = delete;

private:
    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg)
            NoDesktop(*program_);
        held_->push_back({type, context.category, text});
    }

    static inline const std::string* program_ = nullptr;
    static inline std::vector<HeldMessage>* held_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::vector<HeldMessage> messages_;
};

} // namespace

struct TApplication::Native {
    // QApplication keeps references to argc and argv for its whole life.
    std::string program;
    int argc = 1;
    char* argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application;
};

TApplication::TApplication() : native_(std::make_unique<Native>()) {
    // Only the program's name reaches Qt: the program reads no arguments, and
    // none of them may be taken as one of Qt's own options.
    native_->program = detail::ExecutablePath();
    native_->argv[0] = native_->program.data();
    // Without a platform of its own choosing, Qt needs an X or Wayland display.
    if (EnvironmentValue("QT_QPA_PLATFORM").empty() && EnvironmentValue("DISPLAY").empty() &&
        EnvironmentValue("WAYLAND_DISPLAY").empty())
        NoDesktop(native_->program);
    {
        HeldStartMessages held(native_->program);
        native_->application = std::make_unique<QApplication>(native_->argc, native_->argv);
    }

    title_ = detail::ProgramTitle(native_->program);
    QCoreApplication::setApplicationName(FromLocal(title_));
    // Lets Wayland compositors match the window to share/applications/varnolt.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("varnolt"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/varnolt/Varnolt.png")));
    Application = this;
}

TApplication::~TApplication() {
    // Every widget has to be gone before the QApplication is.
    forms_.clear();
    if (Application == this)
        Application = nullptr;
}

NativeHandle TApplication::Handle() const {
    return nullptr; // the desktop groups the windows by the desktop file name instead
}

void TApplication::Run() {
    if (TForm* main = MainForm())
        main->Show();
    // Ends when the last window, the main form, is closed.
    QApplication::exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}

// --- Message boxes ---------------------------------------------------------------

NativeHandle FocusedWindow() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->window() : nullptr;
}

std::string FromWindows1252(std::string_view text) {
    return ToLocal(DecodeWindows1252(text));
}

namespace detail {

void NativeMessageBox(const MessageBoxRequest& request) {
    const QMessageBox::Icon icon =
        request.icon == MessageBoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    QWidget* owner =
        request.owner != nullptr ? static_cast<QWidget*>(request.owner)->window() : nullptr;
    QMessageBox box(icon, FromLocal(request.caption), FromLocal(request.text), QMessageBox::Ok,
                    owner);
    // A command line is shown as written, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    // The box sizes itself to its text, and a window manager cuts a caption
    // wider than the title bar: the box that cannot start a program would show
    // only "netstat -a -n" and lose its reason. So it is made as wide as the
    // caption in the title font, with room for the title bar's icon and three
    // buttons. QMessageBox fixes its own size from its layout's minimum, so the
    // width goes in as a spacer.
    const QFontMetrics title_font(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    const int title_width = title_font.horizontalAdvance(box.windowTitle()) +
                            4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(title_width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

std::string ExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace detail

} // namespace ui
