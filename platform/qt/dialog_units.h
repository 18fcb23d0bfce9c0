#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace kq {

// Positions and sizes of a dialog template, in dialog units: a quarter of the dialog font's
// average character width across, an eighth of its height down.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct DialogSize {
  int width = 0;
  int height = 0;
};

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// The base units of a dialog in this font, measured as Windows measures them: the average width
// of the 52 Latin letters, rounded, and the font's line height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Dialog units to pixels, rounding each edge to the nearest pixel as Windows does.
QRect ToPixels(const DialogRect& rect, DialogBaseUnits units);
QSize ToPixels(const DialogSize& size, DialogBaseUnits units);

}  // namespace kq
