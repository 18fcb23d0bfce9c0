/*
 * Converts dialog-template units to pixels. Base units are measured once from a font, and then
 * each edge is scaled with rounding, so a width is the difference of two rounded edges rather than
 * a rounded width.
 */
#include "platform/qt/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace kq {
namespace {

// value * numerator / denominator, rounded half away from zero (MulDiv).
int ScaleRounded(int value, int numerator, int denominator) {
  // Widened to 64 bits so the product of value and base unit cannot overflow int.
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // E.g. 7 units at base 9 over 4: 63 + 2 = 65, and 65 / 4 = 16, so 15.75 rounds to 16; -63 gives
  // -16.
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : -((-product + half) / denominator));
}

int HorizontalPixels(int units, DialogBaseUnits base) {
  return ScaleRounded(units, base.x, 4);
}

int VerticalPixels(int units, DialogBaseUnits base) {
  return ScaleRounded(units, base.y, 8);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The width of 52 letters divided by 26 is twice the average, so adding 1 and halving rounds it:
  // 364 / 26 = 14, (14 + 1) / 2 = 7.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect ToPixels(const DialogRect& rect, DialogBaseUnits units) {
  const int left = HorizontalPixels(rect.x, units);
  const int top = VerticalPixels(rect.y, units);
  const int right = HorizontalPixels(rect.x + rect.width, units);
  const int bottom = VerticalPixels(rect.y + rect.height, units);
  return QRect(left, top, right - left, bottom - top);
}

QSize ToPixels(const DialogSize& size, DialogBaseUnits units) {
  return QSize(HorizontalPixels(size.width, units), VerticalPixels(size.height, units));
}

}  // namespace kq
