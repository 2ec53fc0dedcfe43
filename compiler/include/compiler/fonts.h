#pragma once

#include <QFont>
#include <QString>

namespace lv::compiler {

// Loads the font aliases the program carries (Windows font names such as
// "Tahoma" and "宋体" to the fonts the set-up installs) into fontconfig, so that
// pages and glyphs come out the same on every machine. Call it once before the
// first text is drawn, before or right after the QGuiApplication is made; later
// calls do nothing. Returns false where fontconfig is not used (Windows has the
// fonts themselves) or the aliases could not be loaded.
bool installFontAliases();

// A font for drawing on LED pages: the stored family name, the size in points
// as the controllers' fonts were designed for (96 dots per inch), drawn
// without anti-aliasing so that every pixel is either lit or dark.
QFont ledFont(const QString& family, int pointSize, bool bold = false, bool italic = false,
              bool underline = false);

} // namespace lv::compiler
