#pragma once

namespace kq {

struct IconOrigin {
  int x = 0;
  int y = 0;
  bool operator==(const IconOrigin&) const = default;
};

// Where a minimised window draws its icon: centred in the client area, rounding half a pixel
// towards the bottom right (integer division truncates toward zero, as the platform's does).
IconOrigin CentredIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight);

}  // namespace kq
