/*
 * Reads the text of a form description into a tree of FormObject values and answers typed
 * questions about their properties. A recursive-descent parser goes forward through the text with
 * one position and one line count, and the first error ends it with an exception. Each value keeps
 * the line it began on, so a look-up made long after parsing can still name the place when the
 * kind or content is wrong.
 */
#include "ui/form_description.h"

#include <cctype>
#include <stdexcept>

namespace ui {
namespace {

[[noreturn]] void FailAt(int line, const std::string& what) {
    throw std::runtime_error("form description, line " + std::to_string(line) + ": " + what);
}

// Holds only a view, so the text must outlive the parser. The position is not reset, so one parser
// reads one document.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    FormObject Document() {
        // The form itself is level 1 and counts toward kFormMaxNesting.
        FormObject root = Object(1);
        SkipSpace();
        if (pos_ != text_.size())
            Fail("text after the final 'end'");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { FailAt(line_, what); }

    // The one place the reader passes a line break: names, numbers and quoted
    // strings end before one. So the line is counted as the reader goes, and
    // the text is read in one linear pass, whatever its size (a word may be
    // looked at twice, never the text before it).
    void SkipSpace() {
        // The cast is needed because std::isspace is undefined for negative values, which bytes
        // above 127 are where char is signed.
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            line_ += text_[pos_] == '\n';
            ++pos_;
        }
    }

    // Moves past white space but not past `c`, and is false at the end of the text. Quoted tests
    // its bytes directly after the opening quote, since skipping here would lose spaces inside the
    // string.
    bool Peek(char c) {
        SkipSpace();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    void Expect(char c) {
        if (!Peek(c))
            Fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    static bool IsWordChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    }

    // A dot counts as part of the word, so Font.Style is one property name.
    std::string Word() {
        SkipSpace();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsWordChar(text_[pos_]))
            ++pos_;
        if (start == pos_)
            Fail("expected a name");
        return std::string(text_.substr(start, pos_ - start));
    }

    std::string Quoted() {
        Expect('\'');
        std::string value;
        for (;;) {
            // Stops before the line break, leaving it for SkipSpace to count. A doubled quote goes
            // on as one: 'it''s' gives it's.
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                Fail("unterminated string");
            const char c = text_[pos_++];
            if (c != '\'') {
                value += c;
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                value += '\'';
                ++pos_;
            } else {
                return value;
            }
        }
    }

    FormValue Value() {
        FormValue value;
        SkipSpace();
        if (pos_ >= text_.size())
            Fail("expected a value");
        // Taken before the value is read, so a list over several lines is reported at its opening
        // bracket.
        value.line = line_;
        const char c = text_[pos_];
        if (c == '\'') {
            value.kind = FormValue::Kind::String;
            value.text = Quoted();
        } else if (c == '[') {
            ++pos_;
            value.kind = FormValue::Kind::Set;
            // At the end of the text Peek is false and Word fails, so an unclosed set ends in an
            // error and not in an endless loop. Quoted does the same for lists below.
            while (!Peek(']')) {
                value.items.push_back(Word());
                if (Peek(','))
                    ++pos_;
            }
            ++pos_;
        } else if (c == '(') {
            ++pos_;
            value.kind = FormValue::Kind::List;
            while (!Peek(')'))
                value.items.push_back(Quoted());
            ++pos_;
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            value.kind = FormValue::Kind::Integer;
            const std::size_t start = pos_++;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            const std::string digits(text_.substr(start, pos_ - start));
            // A lone minus must be caught here, as std::stoll would throw its own exception
            // without a line number.
            if (digits == "-")
                Fail("expected digits after '-'");
            // More significant digits than the limit has are out of range
            // however many there are, so the conversion itself cannot overflow.
            const std::size_t significant = digits.find_first_not_of("-0");
            // Leading zeros do not count: 00012 has two significant digits, and a text of zeros
            // alone has none. 100000 has six against the limit's five and is never converted;
            // 99999 is converted and then fails the range test below.
            const bool too_long =
                significant != std::string::npos &&
                digits.size() - significant > std::to_string(kFormMaxInteger).size();
            if (!too_long)
                value.integer = std::stoll(digits);
            // too_long is tested again because the integer is still 0 when the conversion was
            // skipped. The message quotes at most 24 characters of the number.
            if (too_long || value.integer < -kFormMaxInteger || value.integer > kFormMaxInteger)
                Fail("number out of range (-" + std::to_string(kFormMaxInteger) + " to " +
                     std::to_string(kFormMaxInteger) + "): " + digits.substr(0, 24));
        } else {
            value.kind = FormValue::Kind::Identifier;
            value.text = Word();
        }
        return value;
    }

    // Nested objects recurse; the depth is bounded so that no text can run the
    // stack out.
    FormObject Object(int depth) {
        if (Word() != "object")
            Fail("expected 'object'");
        if (depth > kFormMaxNesting)
            Fail("objects nested deeper than " + std::to_string(kFormMaxNesting) + " levels");
        FormObject object;
        object.name = Word();
        Expect(':');
        object.class_name = Word();
        for (;;) {
            // White space goes first so that `before` lies past any line break. Stepping back to
            // it for a nested object then counts no line twice.
            SkipSpace();
            const std::size_t before = pos_;
            const std::string word = Word();
            if (word == "end")
                return object;
            if (word == "object") {
                pos_ = before;
                object.children.push_back(Object(depth + 1));
                continue;
            }
            Expect('=');
            // emplace leaves an existing entry alone and reports false, which is how a repeated
            // property is noticed.
            if (!object.properties.emplace(word, Value()).second)
                Fail("property '" + word + "' given twice");
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1; // of the text at pos_
};

// Null means the property is absent; a value of another kind throws, so a caller's fallback never
// hides it. The pointer leads into the object's own map.
const FormValue* Find(const FormObject& object, const std::string& property, FormValue::Kind kind) {
    const auto it = object.properties.find(property);
    if (it == object.properties.end())
        return nullptr;
    if (it->second.kind != kind)
        FailAt(it->second.line, object.name + "." + property + " has the wrong kind of value");
    return &it->second;
}

} // namespace

FormObject ParseFormDescription(std::string_view text) {
    return Parser(text).Document();
}

std::optional<long long> FormObject::Integer(const std::string& property) const {
    if (const FormValue* v = Find(*this, property, FormValue::Kind::Integer))
        return v->integer;
    return std::nullopt;
}

std::optional<std::string> FormObject::String(const std::string& property) const {
    if (const FormValue* v = Find(*this, property, FormValue::Kind::String))
        return v->text;
    return std::nullopt;
}

std::optional<std::string> FormObject::Identifier(const std::string& property) const {
    if (const FormValue* v = Find(*this, property, FormValue::Kind::Identifier))
        return v->text;
    return std::nullopt;
}

std::optional<bool> FormObject::Boolean(const std::string& property) const {
    const std::optional<std::string> word = Identifier(property);
    if (!word)
        return std::nullopt;
    // Case matters: true or TRUE is rejected. Absence has returned by now, so Reject finds the
    // property it needs.
    if (*word == "True")
        return true;
    if (*word == "False")
        return false;
    Reject(property, "must be True or False");
}

void FormObject::Reject(const std::string& property, const std::string& what) const {
    // The property must be present, or at() throws std::out_of_range in place of the reader's
    // error.
    FailAt(properties.at(property).line, name + "." + property + " " + what);
}

std::optional<std::vector<std::string>> FormObject::List(const std::string& property) const {
    if (const FormValue* v = Find(*this, property, FormValue::Kind::List))
        return v->items;
    return std::nullopt;
}

// An empty set such as Font.Style = [] gives an empty vector, distinct from the nullopt of an
// absent property.
std::optional<std::vector<std::string>> FormObject::Set(const std::string& property) const {
    if (const FormValue* v = Find(*this, property, FormValue::Kind::Set))
        return v->items;
    return std::nullopt;
}

} // namespace ui
