// The platform-free half of the form layer.
#include "ui/forms.h"

#include "text/lines.h"
#include "ui/form_description.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

namespace ui {

// Turns a stored form description into a live form and carries errors from its handlers to a
// message box. TForm::CreateFromDescription parses the description, the Read functions turn each
// object into typed creation arguments, and the Native calls build the window and controls from
// them. Fields and click handlers are then bound by name through the published table. At run time
// a handler goes through RunEventHandler to the application's Dispatch, whose catch blocks end in
// ShowMessageBox. The global Application decides that route, so it may be null here and is tested
// before use.
TApplication* Application = nullptr;

void TStringList::LoadFromBytes(std::string_view bytes) {
    lines_.clear();
    text::SplitLines(bytes, lines_);
}

std::string TStringList::JoinedWithBreaks(std::string_view line_break) const {
    return text::JoinLines(lines_, line_break);
}

namespace {

// Every value of an enumerated setting the form layer knows, by its stored name.
template <class Enum>
Enum Named(const FormObject& object, const std::string& property, const char* fallback,
           std::initializer_list<std::pair<const char*, Enum>> names) {
    // An absent property takes the fallback, which is looked up in the same table, so the fallback
    // must itself be one of the listed names. Nothing follows the Reject below, as it is relied on
    // not to return.
    const std::string value = object.Identifier(property).value_or(fallback);
    for (const auto& [name, member] : names) {
        if (value == name)
            return member;
    }
    object.Reject(property, "has an unknown value: " + value);
}

int IntegerOf(const FormObject& object, const std::string& property, int fallback) {
    return static_cast<int>(object.IntegerOr(property, fallback));
}

TFontArgs ReadFont(const FormObject& form) {
    // The struct's own initialisers serve as the fallbacks below: with no Font.Height stored, the
    // height stays -11.
    TFontArgs font;
    font.charset = Named<TFontCharset>(form, "Font.Charset", "DEFAULT_CHARSET",
                                       {{"DEFAULT_CHARSET", TFontCharset::Default},
                                        {"ANSI_CHARSET", TFontCharset::Ansi},
                                        {"OEM_CHARSET", TFontCharset::Oem}});
    // Controls draw their text in the system's colours on Windows and in the
    // desktop palette's under Qt: what clWindowText asks for. The form layer
    // offers no other colour for the form's font, and refuses one rather than
    // drop it unseen.
    if (const std::optional<std::string> color = form.Identifier("Font.Color");
        color && *color != "clWindowText")
        form.Reject("Font.Color", "has an unknown value: " + *color);
    font.height = IntegerOf(form, "Font.Height", font.height);
    font.name = form.String("Font.Name").value_or(font.name);
    // An absent set counts as an empty one and leaves all four flags false. Styles add up: a set
    // of fsBold and fsItalic turns on both.
    for (const std::string& style : form.Set("Font.Style").value_or(std::vector<std::string>{})) {
        if (style == "fsBold")
            font.bold = true;
        else if (style == "fsItalic")
            font.italic = true;
        else if (style == "fsUnderline")
            font.underline = true;
        else if (style == "fsStrikeOut")
            font.strike_out = true;
        else
            form.Reject("Font.Style", "has an unknown style: " + style);
    }
    return font;
}

// A stored text, from Windows-1252 to the UTF-8 of the creation arguments.
std::string StoredText(const FormObject& object, const std::string& property) {
    return detail::Utf8FromWindows1252(object.String(property).value_or(""));
}

TFormArgs ReadForm(const FormObject& form) {
    TFormArgs args;
    args.name = form.name;
    args.class_name = form.class_name;
    args.caption = StoredText(form, "Caption");
    args.width = IntegerOf(form, "Width", 0);
    args.height = IntegerOf(form, "Height", 0);
    args.color = Named<TSystemColor>(
        form, "Color", "clBtnFace",
        {{"clBtnFace", TSystemColor::BtnFace}, {"clWindow", TSystemColor::Window}});
    args.font = ReadFont(form);
    args.pixels_per_inch = IntegerOf(form, "PixelsPerInch", args.pixels_per_inch);
    args.text_height = IntegerOf(form, "TextHeight", args.text_height);
    // Tested after the fallback is applied, so an absent value passes as 96, while a stored 0 or a
    // negative number is refused before any window is made from these arguments.
    if (args.pixels_per_inch <= 0)
        form.Reject("PixelsPerInch", "must be positive");
    if (args.text_height <= 0)
        form.Reject("TextHeight", "must be positive");
    return args;
}

// Fills the part that buttons and memos share. It takes the base by reference, so the derived
// arguments are filled in place and the caller adds only its own properties.
void ReadControl(const FormObject& object, TControlArgs& args) {
    args.name = object.name;
    args.bounds = {IntegerOf(object, "Left", 0), IntegerOf(object, "Top", 0),
                   IntegerOf(object, "Width", 0), IntegerOf(object, "Height", 0)};
    args.tab_order = IntegerOf(object, "TabOrder", 0);
    args.tab_stop = object.Boolean("TabStop").value_or(true);
}

TButtonArgs ReadButton(const FormObject& object) {
    TButtonArgs args;
    ReadControl(object, args);
    args.caption = StoredText(object, "Caption");
    return args;
}

TMemoArgs ReadMemo(const FormObject& object) {
    TMemoArgs args;
    ReadControl(object, args);
    args.read_only = object.Boolean("ReadOnly").value_or(false);
    args.word_wrap = object.Boolean("WordWrap").value_or(true);
    args.scroll_bars = Named<TScrollStyle>(object, "ScrollBars", "ssNone",
                                           {{"ssNone", TScrollStyle::None},
                                            {"ssHorizontal", TScrollStyle::Horizontal},
                                            {"ssVertical", TScrollStyle::Vertical},
                                            {"ssBoth", TScrollStyle::Both}});
    for (const std::string& line :
         object.List("Lines.Strings").value_or(std::vector<std::string>{}))
        args.lines.push_back(detail::Utf8FromWindows1252(line));
    args.accessible_name = StoredText(object, "AccessibleName");
    return args;
}

} // namespace

// Builds the form in a fixed order: window, then controls as described, then the finishing hook. A
// throw midway leaves the form to its owner: CreateForm still holds it in a unique_ptr and has not
// yet set the caller's reference, so the controls built so far go with it.
void TForm::CreateFromDescription(const PublishedTable& published) {
    const FormObject description = ParseFormDescription(LoadFormDescription(published.class_name));
    // Checked before anything native exists, since the published fields and handlers would belong
    // to a different class than the one described.
    if (description.class_name != published.class_name)
        throw std::runtime_error("form description of " + published.class_name + " describes " +
                                 description.class_name);
    SetName(description.name);
    NativeCreateWindow(ReadForm(description));
    for (const FormObject& child : description.children) {
        std::unique_ptr<TControl> control;
        TControlArgs common;
        if (child.class_name == "TButton") {
            const TButtonArgs args = ReadButton(child);
            // Keeps only the TControlArgs part on purpose. The full arguments end with this
            // branch, while the tab settings are needed below for either kind of control.
            common = args;
            control = NativeCreateButton(args);
        } else if (child.class_name == "TMemo") {
            const TMemoArgs args = ReadMemo(child);
            common = args;
            control = NativeCreateMemo(args);
        } else {
            throw std::runtime_error("form description: " + child.name +
                                     " has a class this form layer lacks: " + child.class_name);
        }
        control->SetName(child.name);
        control->SetTabOrder(common.tab_order);
        control->SetTabStop(common.tab_stop);
        // Hands the form's field a plain pointer that owns nothing. It stays valid when the
        // unique_ptr moves into controls_ below, because the control itself does not move. A
        // control without a field of its name is accepted and is reachable through Controls().
        for (const PublishedTable::Field& field : published.fields) {
            if (field.name == child.name && !field.assign(control.get()))
                throw std::runtime_error("form description: " + child.name + " is a " +
                                         child.class_name + ", which its field cannot hold");
        }
        // Only a TButton has OnClick, so a memo naming a handler is refused just like a name
        // missing from the table. The search runs to the end, so of two methods with one name the
        // later wins.
        if (const std::optional<std::string> handler = child.Identifier("OnClick")) {
            auto* button = dynamic_cast<TButton*>(control.get());
            const PublishedTable::Method* method = nullptr;
            for (const PublishedTable::Method& candidate : published.methods) {
                if (candidate.name == *handler)
                    method = &candidate;
            }
            if (button == nullptr || method == nullptr)
                throw std::runtime_error("form description: " + child.name +
                                         ".OnClick names no published handler: " + *handler);
            button->OnClick = method->call;
        }
        controls_.push_back(std::move(control));
    }
    // Runs once controls_ is complete, so the tab order can be worked out over the whole set.
    NativeFinishCreate();
}

std::vector<TControl*> TForm::ControlsInTabOrder() const {
    std::vector<TControl*> controls;
    for (const std::unique_ptr<TControl>& control : controls_)
        controls.push_back(control.get());
    // Stability matters for equal tab orders: controls A, B, C with orders 2, 0, 0 come out as B,
    // C, A.
    std::stable_sort(controls.begin(), controls.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    return controls;
}

std::vector<TControl*> TForm::TabStops() const {
    std::vector<TControl*> stops = ControlsInTabOrder();
    stops.erase(std::remove_if(stops.begin(), stops.end(),
                               [](TControl* control) { return !control->TabStop(); }),
                stops.end());
    return stops;
}

// The first form adopted becomes MainForm, as that returns the front of this list.
void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    forms_.push_back(std::move(form));
}

namespace {

std::string ExceptionMessage(const std::exception& error) {
    // The what() text of bad_alloc is left to the library and may be no more than a type name, so
    // a readable one takes its place.
    std::string message = dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                              ? std::string("Out of memory")
                              : std::string(error.what());
    // Closes the sentence without doubling the stop: "File not found" gains one, "File not found."
    // stays, and an empty message stays empty.
    if (!message.empty() && message.back() != '.')
        message += '.';
    return message;
}

// Runs `handler`; what escapes it goes to `show`, as an exception.
template <class Show> void Guarded(const std::function<void()>& handler, const Show& show) {
    try {
        handler();
    } catch (const std::exception& error) {
        show(error);
    } catch (...) {
        // Something thrown that is not a std::exception carries no readable text, so it is wrapped
        // to give `show` a single type to deal with.
        show(std::runtime_error("Unknown exception"));
    }
}

} // namespace

void TApplication::Dispatch(const std::function<void()>& handler) {
    Guarded(handler, [this](const std::exception& error) { ShowException(error); });
}

void TApplication::ShowException(const std::exception& error) {
    // Null until a form has been adopted, in which case the box has no owner.
    const TForm* main = MainForm();
    ShowMessageBox(main != nullptr ? main->Handle() : nullptr, ExceptionMessage(error), title_,
                   MessageBoxIcon::Error);
}

void detail::RunEventHandler(TNotifyEvent handler, TObject* sender) {
    // One event at a time. A modal box the handler opens runs a loop of its
    // own, which stops the mouse and the keyboard at the window but hands on
    // what comes some other way (an accessible action, a queued click or
    // command): run, it would be a second press inside the first, and a
    // second box over the first. It goes the way of a click on a disabled
    // window.
    static bool running = false;
    if (!handler || running)
        return;
    running = true;
    const struct Done {
        ~Done() { running = false; }
    } done;
    // Runs the copy: a handler may assign its own event anew (OnClick = ...),
    // which would otherwise destroy the function while it runs.
    const auto run = [&handler, sender] { handler(sender); };
    if (Application != nullptr) {
        Application->Dispatch(run);
        return;
    }
    // A form outliving its application still gets the same box, titled as the
    // application would have been.
    Guarded(run, [](const std::exception& error) {
        ShowMessageBox(nullptr, ExceptionMessage(error), ProgramTitle(ExecutablePath()),
                       MessageBoxIcon::Error);
    });
}

int StartFailed(const std::exception& error) noexcept {
    try {
        // Declared outside the inner try, so that failing to find the title leaves it empty and
        // the reason is still shown.
        std::string title;
        try {
            title = detail::ProgramTitle(detail::ExecutablePath());
        } catch (...) {
            // a box without a caption still says why
        }
        ShowMessageBox(nullptr, "The window cannot be shown: " + ExceptionMessage(error), title,
                       MessageBoxIcon::Error);
    } catch (...) {
        // nothing left to say it with
    }
    return 1;
}

std::string detail::Utf8FromWindows1252(std::string_view text) {
    // Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five codes it
    // leaves undefined map to the C1 controls of the same value, as Windows
    // maps them.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string utf8;
    utf8.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The cast to unsigned comes first because char may be signed, and a negative value would
        // miss the range test. Byte 0x80 takes entry 0, 0x20AC; byte 0xE9 lies outside the range
        // and stands for itself.
        const char16_t unit = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
        if (unit < 0x80) {
            // Two bytes for 0x80 to 0x7FF: 0xE9 becomes C3 A9.
            utf8 += static_cast<char>(unit);
        } else if (unit < 0x800) {
            utf8 += static_cast<char>(0xC0 | (unit >> 6));
            utf8 += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            // Three bytes for the rest: 0x20AC becomes E2 82 AC. The table holds no surrogates and
            // nothing above 0xFFFF, so a four-byte form is not needed.
            utf8 += static_cast<char>(0xE0 | (unit >> 12));
            utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return utf8;
}

int detail::TitleBarWidthFor(int caption_width, int title_button_width) {
    constexpr int kIconAndButtons = 4;
    // A caption 200 wide with buttons 30 wide needs 200 + 4 * 30 = 320.
    return caption_width + kIconAndButtons * title_button_width;
}

std::string detail::ProgramTitle(const std::string& executable_path) {
    // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, so the whole string
    // is the name.
    std::string name = executable_path.substr(executable_path.find_last_of("\\/") + 1);
    // Only the last extension goes: "tool.v2.exe" becomes "tool.v2". A dot in first place is kept,
    // or ".tool" would be left with no name at all.
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

namespace {
MessageBoxHook& Hook() {
    // A local static is built on first use, so the hook can be set even while other globals are
    // still being initialised.
    static MessageBoxHook hook;
    return hook;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    // Passing an empty function removes the hook and brings the native box back.
    Hook() = std::move(hook);
}

void ShowMessageBox(NativeHandle owner, const std::string& text, const std::string& caption,
                    MessageBoxIcon icon) {
    MessageBoxRequest request{owner, text, caption, icon};
    if (Hook())
        Hook()(request);
    else
        detail::NativeMessageBox(request);
}

} // namespace ui
