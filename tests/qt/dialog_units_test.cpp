#include <gtest/gtest.h>

#include "platform/qt/dialog_units.h"

namespace kq {
namespace {

// With the base units of the tool's platform font (6 x 13 pixels) the main window's controls land
// where that platform puts them; every edge is rounded on its own, as MapDialogRect does.
TEST(DialogUnitsTest, EdgesAreScaledAndRoundedEachOnItsOwn) {
  const DialogBaseUnits units{6, 13};
  EXPECT_EQ(ToPixels(DialogSize{299, 113}, units), QSize(449, 184));
  EXPECT_EQ(ToPixels(DialogRect{234, 17, 55, 14}, units), QRect(351, 28, 83, 22));
  EXPECT_EQ(ToPixels(DialogRect{14, 38, 271, 11}, units), QRect(21, 62, 407, 18));
  EXPECT_EQ(ToPixels(DialogRect{15, 56, 269, 50}, units), QRect(23, 91, 403, 81));
}

TEST(DialogUnitsTest, BaseUnitsGrowWithTheFont) {
  QFont small;
  small.setPixelSize(10);
  QFont large;
  large.setPixelSize(20);
  const DialogBaseUnits smallUnits = BaseUnitsOf(small);
  const DialogBaseUnits largeUnits = BaseUnitsOf(large);
  EXPECT_GT(smallUnits.x, 0);
  EXPECT_GT(largeUnits.x, smallUnits.x);
  EXPECT_GT(largeUnits.y, smallUnits.y);
}

}  // namespace
}  // namespace kq
