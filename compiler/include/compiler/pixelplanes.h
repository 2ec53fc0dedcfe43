#pragma once

#include "compiler/bytes.h"

#include <QImage>

namespace lv::compiler {

// Pixel order of a two-colour screen: which colour the first plane carries.
enum PixelOrder { RedFirst = 1, GreenFirst = 2 };

// The number of columns a packed row covers when a picture w columns wide is
// placed at screen column x: from the alignment boundary at or left of x to the
// next boundary at or right of x + w. Always a multiple of alignment.
int AlignedRowWidth(int x, int w, int alignment);

// Packs a page picture into LED colour planes as the controller reads them:
// rows top to bottom, each row AlignedRowWidth(x, w, alignment) columns with the
// picture starting at x mod alignment and black around it. A channel of 128 or
// more is lit; a lit LED is a 0 bit (the panels drive active low), eight
// columns to a byte, leftmost in the most significant bit. The planes are
// interleaved byte by byte: red, green, blue, or for pixel order GreenFirst on
// a two-colour screen green, red; one plane (red) on a one-colour screen.
//
// The picture may be smaller than w x h; what it does not cover is black.
// alignment must be a positive multiple of 8, colors 1 to 3, and x, w and h not
// negative; otherwise the result is empty.
Bytes PackPixelPlanes(const QImage& picture, int x, int w, int h, int alignment, int colors,
                      int pixelOrder);

// A picture as a screen of 1, 2 or 3 colours shows it, by the same rule the
// packer lights LEDs: each channel of 128 or more becomes 255, the others 0;
// a one-colour screen keeps red only, a two-colour screen red and green, with
// the two exchanged for pixel order GreenFirst (its first plane carries the
// green channel, and the panel shows that plane in red). Any other colour
// count gives a black picture. The picture becomes RGB32.
void showInScreenColors(QImage& picture, int colors, int pixelOrder);

} // namespace lv::compiler
