#pragma once

#include <QIcon>

namespace kq {

// The program's icon, drawn here rather than shipped as a picture: an SD card with an arrow that
// points up, for the update. Images of 16, 24, 32, 48 and 256 pixels, as the program's icon
// resource carries.
QIcon DrawProgramIcon();

}  // namespace kq
