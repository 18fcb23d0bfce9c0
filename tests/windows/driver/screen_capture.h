#pragma once

#include <string>

namespace kq::driver {

// Saves what the screen (the Wine desktop) shows as a 24-bit BMP file; false when it cannot.
bool CaptureScreen(const std::wstring& path);

}  // namespace kq::driver
