// What the Qt backend's files share: text between the form layer's strings, a
// command's output and Qt's strings. The backend's jobs, one file each:
//   forms.qt.cpp        the form and its controls
//   autoscroll.qt.cpp   the form's window and its own scroll bars (autoscroll.qt.h)
//   text.qt.cpp         the locale's encoding, characters that shape lines
//   font_bound.qt.cpp   how far a character can advance, from the fonts' tables
//   application.qt.cpp  the application, a start without a desktop, message boxes
//   standard_streams.qt.cpp  /dev/null on the standard descriptors a launcher closed
#pragma once

#include <QFont>
#include <QString>

#include <string>
#include <string_view>

namespace ui::qt {

// A command's output (bytes in the encoding of the locale the program was
// started in) to Qt's strings. The program's own texts are UTF-8, whatever the
// locale.
QString FromLocal(std::string_view bytes);

// The form layer's UTF-8 strings and Qt's.
QString FromUtf8(std::string_view text);
std::string ToUtf8(const QString& text);

// Shows the characters that would break or reorder a line in Qt's text box,
// where the line rule does not, as replacement characters.
void ReplaceLineShapingCharacters(QString& text);

// The furthest one UTF-16 unit can advance in `font`'s size and style, with
// any installed font as its fallback, by the fonts' own tables (their widest
// glyph, what their positioning adds, how many glyphs their substitution
// makes of one). Read once for each set of fonts.
qreal WidestAdvance(const QFont& font);

// Puts /dev/null on any of the descriptors 0, 1 and 2 that is closed. Runs
// before the libraries' constructors already; the application calls it too.
void OpenClosedStandardDescriptors();

} // namespace ui::qt
