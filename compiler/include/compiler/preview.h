#pragma once

#include "document/json.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace lv::compiler {

// What an area looks like on the LED screen, for the editor's layout surface:
// one picture pixel per LED, drawn by the same renderers the program file is
// compiled with, in the colours the screen can show. Nothing here writes to a
// document; the editor decides what to do with sizes.

// The first page of one file at w x h: rich text (.RTF, .TXTF, .TXTS) and
// pictures (.BMP, .JPG, .JPEG, by content) as the compiler draws them; plain
// text (.TXT, which the controller draws with its own fonts) in red Tahoma 9
// as the controller's default font shows it. A null picture for kinds that
// have no preview (.GIF, others): the surface keeps what it showed.
QImage filePreview(const doc::Json& file, int width, int height);

// The sample reading of a temperature or humidity area: the caption in the
// caption colour, then " +25" (" +25.0" with one decimal) and the unit in the
// normal colour; humidity " 25" and "%RH". Drawn in the area's caption font.
QString sensorSampleText(const doc::Json& area, bool chineseUnits);
QSize sensorSampleSize(const doc::Json& area, bool chineseUnits);
QImage sensorSample(const doc::Json& area, bool chineseUnits);

// The area's own border drawn over its picture: per side that is on, as many
// one-pixel lines as its width, from the edge inwards, in its colour.
void drawAreaBorders(QImage& picture, const doc::Json& area);

// The whole preview of an area at its stored size: its selected file's first
// page (fileIndex, or the first file when that is not one; a plain text file
// compiled as a send carries it and drawn by the player, in the player's
// stand-in for the controller's font, as the screen will show it), its name when it
// has no file (the page the compiler sends then), the sensor sample, the
// area's border, in the screen's colours and pixel order (showInScreenColors of
// pixelplanes.h: a two-colour screen wired green first shows red as green).
// A temperature or humidity area is the player's drawing of the record the
// compiler makes of it (the reading laid out from its glyphs, its rims), as
// the screen will show it; the sample above only when it cannot be compiled.
// Null when the selected file has no preview.
QImage areaPreview(const doc::Json& area, int screenColors, int pixelOrder, int fileIndex, bool chineseUnits);

// The program's border at rest, as the screen shows it: the program compiled
// as a send carries it (without its areas) and drawn by the player, in the
// screen's colours. Null when it cannot be compiled or has no border.
QImage playedBorder(const doc::Json& screen, const doc::Json& program);

} // namespace lv::compiler
