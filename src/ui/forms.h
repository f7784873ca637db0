// Our small form layer: just enough of an application object, form, push button,
// memo, line list and message box for Varnolt's one window. The interface is
// platform-free; src/ui/win32 and src/ui/qt implement the native side.
//
// Its strings are UTF-8 on every platform: the program's own texts show the
// same whatever the system code page or locale (the wide API on Windows,
// QString under Qt). Two kinds of bytes come in otherwise: the stored form
// description's texts, Windows-1252, decoded once as the description is read
// (forms.cpp); and a command's output lines, which each backend decodes by the
// encoding their writer used (see TMemo::AppendLines).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// A list of single-byte text lines, held without their break characters.
class TStringList : public TObject {
public:
    void Clear() { lines_.clear(); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    std::size_t Count() const { return lines_.size(); }
    // The Windows text box decodes the lines one by one as it builds its text.
    std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
    std::vector<std::string>::const_iterator end() const { return lines_.end(); }

    // Replaces the contents with the lines of `bytes`, cut by the line rule of
    // text/lines.h (CR, LF or CR LF break a line; a NUL ends the text).
    void LoadFromBytes(std::string_view bytes);

    // Every line followed by `line_break`; an empty list gives an empty text.
    std::string JoinedWithBreaks(std::string_view line_break) const;

private:
    std::vector<std::string> lines_;
};

// Pixel geometry in the parent's client coordinates.
struct TBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TBounds& a, const TBounds& b) {
        return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
    }
};

// --- Creation arguments ------------------------------------------------------
// The stored form description, read once (forms.cpp) into what each kind of
// object needs; a backend only turns these into native windows or widgets.

enum class TSystemColor { BtnFace, Window };
enum class TFontCharset { Default, Ansi, Oem };
enum class TScrollStyle { None, Horizontal, Vertical, Both };

struct TFontArgs {
    TFontCharset charset = TFontCharset::Default;
    int height = -11; // negative: the character height in pixels, as Windows takes it
    std::string name = "MS Sans Serif";
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
};

struct TFormArgs {
    std::string name;
    std::string class_name;
    std::string caption; // UTF-8, like every string of the creation arguments
    int width = 0;       // outer size at the designed resolution; Left and Top are not used
    int height = 0;
    TSystemColor color = TSystemColor::BtnFace;
    TFontArgs font;
    int pixels_per_inch = 96; // the resolution and text height the layout was designed at
    int text_height = 13;
};

struct TControlArgs {
    std::string name;
    TBounds bounds; // design pixels in the form's client area
    int tab_order = 0;
    bool tab_stop = true;
};

struct TButtonArgs : TControlArgs {
    std::string caption;
};

struct TMemoArgs : TControlArgs {
    bool read_only = false;
    bool word_wrap = true;
    TScrollStyle scroll_bars = TScrollStyle::None;
    std::vector<std::string> lines;
    // What a screen reader calls the box, which has no visible label of its
    // own. Empty: nameless.
    std::string accessible_name;
    bool HorizontalBar() const {
        return scroll_bars == TScrollStyle::Horizontal || scroll_bars == TScrollStyle::Both;
    }
    bool VerticalBar() const {
        return scroll_bars == TScrollStyle::Vertical || scroll_bars == TScrollStyle::Both;
    }
    // A Windows edit with a horizontal bar keeps long lines whole, whatever
    // WordWrap says; every backend's box follows it.
    bool Wraps() const { return word_wrap && !HorizontalBar(); }
};

// The native window or widget behind a form or control: an HWND on Windows, a
// QWidget* under Qt.
using NativeHandle = void*;

class TComponent : public TObject {
public:
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

private:
    std::string name_;
};

class TControl : public TComponent {
public:
    TControl();
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    NativeHandle Handle() const;
    TBounds Bounds() const;
    int TabOrder() const { return tab_order_; }
    void SetTabOrder(int order) { tab_order_ = order; }
    // Off: Tab passes the control by; a click still gives it the focus.
    bool TabStop() const { return tab_stop_; }
    void SetTabStop(bool stop) { tab_stop_ = stop; }

    // Backend-owned native state; defined by each backend.
    struct Native;
    Native& native() { return *native_; }
    const Native& native() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
    int tab_order_ = 0;
    bool tab_stop_ = true;
};

class TButton : public TControl {
public:
    std::string Caption() const;
    // Presses the button through the platform, as a mouse click would.
    void Click();

    TNotifyEvent OnClick;
};

class TMemo : public TControl {
public:
    // The whole text as the control holds it (CR LF breaks on Windows, LF under Qt).
    std::string Text() const;
    void Clear();
    // Appends every line followed by the platform's line break, in one update of
    // the control with redrawing suspended, then repaints at once. The lines are
    // a command's output as it wrote them: decoded from the OEM code page (the
    // one a console program writes in) on Windows, by the locale elsewhere.
    // Under Qt a line wider than its layout can hold is shown cut short, and
    // once every line is in place a std::length_error names it.
    void AppendLines(const TStringList& lines);
    bool ReadOnly() const;
};

// The lines a memo will show once a command has ended well, made ready while
// the command runs and out of sight until then: the box looks as it was
// meanwhile, and then shows them at once. On Windows the time an EDIT takes to
// lay out a large text is so spent while the command runs rather than after
// it. Under Qt, whose box lays out only the lines in view, Show is AppendLines.
class TMemoPreparation {
public:
    explicit TMemoPreparation(TMemo& memo);
    ~TMemoPreparation(); // what was made ready and never shown goes with it
    TMemoPreparation(const TMemoPreparation&) = delete;
    TMemoPreparation& operator=(const TMemoPreparation&) = delete;

    // The next of the bytes the lines will be cut from, as they come. What
    // cannot be made ready (memory, a window refused) is left to Show.
    void Add(std::string_view bytes) noexcept;
    // Shows `lines`, the lines of every byte added, as AppendLines would.
    void Show(const TStringList& lines);

    struct Native;

private:
    TMemo& memo_;
    std::unique_ptr<Native> native_;
};

class TForm;

// What a form class publishes to its stored description: its control fields and
// event handlers, by name. Filled by the class's static Publish().
struct PublishedTable {
    struct Field {
        std::string name;
        std::function<bool(TComponent*)> assign; // false when the control's class does not fit
    };
    struct Method {
        std::string name;
        TNotifyEvent call;
    };
    std::string class_name;
    std::vector<Field> fields;
    std::vector<Method> methods;
};

template <class Form> class TPublisher {
public:
    TPublisher(Form& form, PublishedTable& table) : form_(form), table_(table) {}

    template <class Control> void Field(const char* name, Control* Form::*member) {
        Form* form = &form_;
        table_.fields.push_back({name, [form, member](TComponent* component) {
                                     auto* control = dynamic_cast<Control*>(component);
                                     if (control == nullptr)
                                         return false;
                                     form->*member = control;
                                     return true;
                                 }});
    }

    void Method(const char* name, void (Form::*handler)(TObject*)) {
        Form* form = &form_;
        table_.methods.push_back(
            {name, [form, handler](TObject* sender) { (form->*handler)(sender); }});
    }

private:
    Form& form_;
    PublishedTable& table_;
};

class TForm : public TComponent {
public:
    TForm();
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    NativeHandle Handle() const;
    std::string Caption() const;
    // Outer size and position of the window, frame included.
    TBounds Bounds() const;
    void Show();
    void Close();
    // The form's controls, in the order of the description.
    const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }
    // The same controls in tab order (stable: equal tab orders keep their order).
    std::vector<TControl*> ControlsInTabOrder() const;
    // The controls Tab and Shift+Tab go through, in that order; the first of
    // them has the focus when the form first shows.
    std::vector<TControl*> TabStops() const;

    struct Native;
    Native& native() { return *native_; }

private:
    friend class TApplication;
    // Reads the stored description named after the class, builds the native
    // window and controls from it, and binds published fields and handlers.
    void CreateFromDescription(const PublishedTable& published);

    // Backend hooks, called in this order: the window, each control in the
    // order of the description, then once all controls stand.
    void NativeCreateWindow(const TFormArgs& args);
    std::unique_ptr<TControl> NativeCreateButton(const TButtonArgs& args);
    std::unique_ptr<TControl> NativeCreateMemo(const TMemoArgs& args);
    void NativeFinishCreate();

    std::unique_ptr<Native> native_;
    std::vector<std::unique_ptr<TControl>> controls_;
};

// The stored description of a form class, by class name (a resource on Windows,
// compiled in elsewhere). Throws std::runtime_error when there is none.
std::string LoadFormDescription(const std::string& class_name);

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}

    template <class Form> void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>();
        PublishedTable table;
        table.class_name = Form::ClassName();
        TPublisher<Form> publisher(*form, table);
        Form::Publish(publisher);
        form->CreateFromDescription(table);
        reference = form.get();
        AdoptForm(std::move(form));
    }

    // Shows the main form and runs the message loop until it is closed.
    void Run();
    // Handles pending window messages and returns.
    void ProcessMessages();

    // The executable's file name without its extension.
    const std::string& Title() const { return title_; }
    // The application's own window, which carries the taskbar button and owns
    // the forms; null where the platform has none (Qt).
    NativeHandle Handle() const;
    // The desktop entry the program's windows belong to, by its file name
    // without ".desktop" (Linux desktops group windows and find the icon by
    // it); Windows has none, and ignores it. Set before the first form shows.
    void SetDesktopFileName(const std::string& name);
    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

    // Runs an event handler; an exception that escapes it is shown in an error
    // box captioned with the title, and the program goes on.
    void Dispatch(const std::function<void()>& handler);
    void ShowException(const std::exception& error);

    struct Native;

private:
    void AdoptForm(std::unique_ptr<TForm> form);

    std::unique_ptr<Native> native_;
    std::string title_;
    std::vector<std::unique_ptr<TForm>> forms_;
};

// The one application object; set while a TApplication exists.
extern TApplication* Application;

// For the program's entry, when what made its window threw (a window or
// control the system would not create, a stored form it could not read): says
// why in an error box captioned with the program's title, or on standard error
// where no box can be shown, and returns the exit status, 1. Throws nothing,
// so a failed start never reaches std::terminate.
int StartFailed(const std::exception& error) noexcept;

// --- Message boxes ---------------------------------------------------------

// Every box has the single OK button; the program shows error boxes only.
enum class MessageBoxIcon { None, Error };

struct MessageBoxRequest {
    NativeHandle owner = nullptr;
    std::string text;
    std::string caption;
    MessageBoxIcon icon = MessageBoxIcon::None;
};

// The native window that has the keyboard focus, or null.
NativeHandle FocusedWindow();

// Shows a modal message box; text and caption in UTF-8.
void ShowMessageBox(NativeHandle owner, const std::string& text, const std::string& caption,
                    MessageBoxIcon icon);

// Test seam: while set, ShowMessageBox hands its request here instead of showing a box.
using MessageBoxHook = std::function<void(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);

namespace detail {
// The stored form description's texts are Windows-1252, like the Windows
// resource made from it; the creation arguments carry them as UTF-8.
std::string Utf8FromWindows1252(std::string_view text);
// Unicode's Bidi_Control characters: a text box applying the bidirectional
// algorithm lets each of them reorder the rest of its line. The property of
// the Unicode Character Database (PropList.txt, the same from Unicode 6.3 to
// 16.0): the marks, the embeddings and overrides, the isolates.
constexpr bool IsBidiControl(char32_t c) {
    return c == 0x061C ||                  // ALM
           c == 0x200E || c == 0x200F ||   // LRM RLM
           (c >= 0x202A && c <= 0x202E) || // LRE RLE PDF LRO RLO
           (c >= 0x2066 && c <= 0x2069);   // LRI RLI FSI PDI
}
// Shows each Bidi_Control character of a UTF-16 text (a std::wstring on
// Windows) as the replacement character; every one is a single unit. Windows'
// EDIT reorders a line by them as Qt's box does.
template <class Utf16Text> void ReplaceBidiControls(Utf16Text& text) {
    for (auto& unit : text) {
        if (IsBidiControl(static_cast<char32_t>(unit)))
            unit = 0xFFFD;
    }
}
// How every backend runs an event handler: an exception that escapes it never
// reaches the platform's event loop, but the application's error box. Taken
// by value, so the handler may replace its own event while it runs. One runs
// at a time: an event that comes while a handler runs, or while the box it
// opened is open, is dropped.
void RunEventHandler(TNotifyEvent handler, TObject* sender);
// How wide a message box's title bar must be to show the whole of its caption:
// a box sizes itself to its text, and a longer caption is cut short (the box
// that cannot start a program would show only the command line and lose its
// reason). The caption as wide as the title font draws it, and beside it the
// title bar's icon and its three buttons, each a title-bar button wide. Each
// backend measures both in its own fonts and metrics.
int TitleBarWidthFor(int caption_width, int title_button_width);
// Backend: shows the box for real, at least TitleBarWidthFor its caption wide.
void NativeMessageBox(const MessageBoxRequest& request);
// Backend: the executable's path as the system reports it.
std::string ExecutablePath();
// The application title for an executable path: its file name without the
// extension.
std::string ProgramTitle(const std::string& executable_path);
} // namespace detail

} // namespace ui
