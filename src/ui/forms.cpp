// The platform-free half of the form layer.
#include "ui/forms.h"

#include "capture/lines.h"

#include <new>
#include <utility>

namespace ui {

TApplication* Application = nullptr;

void TStringList::LoadFromBytes(std::string_view bytes) {
    lines_.clear();
    capture::SplitLines(bytes, lines_);
}

std::string TStringList::JoinedWithBreaks(std::string_view line_break) const {
    std::size_t size = 0;
    for (const std::string& line : lines_)
        size += line.size() + line_break.size();
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines_) {
        text += line;
        text += line_break;
    }
    return text;
}

void TForm::CreateFromDescription(const PublishedTable& published) {
    const FormObject description = ParseFormDescription(LoadFormDescription(published.class_name));
    if (description.class_name != published.class_name)
        throw std::runtime_error("form description of " + published.class_name + " describes " +
                                 description.class_name);
    SetName(description.name);
    NativeCreateWindow(description);
    for (const FormObject& child : description.children) {
        std::unique_ptr<TControl> control = NativeCreateControl(child);
        control->SetName(child.name);
        control->SetTabOrder(static_cast<int>(child.IntegerOr("TabOrder", 0)));
        for (const PublishedTable::Field& field : published.fields) {
            if (field.name == child.name && !field.assign(control.get()))
                throw std::runtime_error("form description: " + child.name + " is a " +
                                         child.class_name + ", which its field cannot hold");
        }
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
    NativeFinishCreate(description);
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    forms_.push_back(std::move(form));
}

void TApplication::Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error("Unknown exception"));
    }
}

void TApplication::ShowException(const std::exception& error) {
    std::string message = dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                              ? std::string("Out of memory")
                              : std::string(error.what());
    if (!message.empty() && message.back() != '.')
        message += '.';
    const TForm* main = MainForm();
    MessageBox(main != nullptr ? main->Handle() : nullptr, message, title_, kMbIconError);
}

std::string detail::ProgramTitle(const std::string& executable_path) {
    std::string name = executable_path.substr(executable_path.find_last_of("\\/") + 1);
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

namespace {
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    Hook() = std::move(hook);
}

void MessageBox(NativeHandle owner, const std::string& text, const std::string& caption,
                unsigned style) {
    MessageBoxRequest request{owner, text, caption, style};
    if (Hook())
        Hook()(request);
    else
        detail::NativeMessageBox(request);
}

} // namespace ui
