#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kq {

// A fixed UTF-16 text of 260 code units, terminating zero included, as the device records keep
// their identifiers and paths.
inline constexpr std::size_t kDeviceTextLength = 260;
using DeviceText = std::array<char16_t, kDeviceTextLength>;

// Stores text with its terminating zero; false (and an empty text) when it does not fit.
bool SetDeviceText(DeviceText& target, std::u16string_view text);
std::u16string_view DeviceTextView(const DeviceText& text);
bool DeviceTextEmpty(const DeviceText& text);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Case-insensitive comparison of instance IDs (ASCII letters only; IDs are ASCII).
bool SameInstanceId(std::u16string_view a, std::u16string_view b);

}  // namespace kq
