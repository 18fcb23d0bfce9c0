#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/windows/win32_api.h"

namespace kq::testing {

// The bytes of one resource of this program in exactly this language; nothing when it lacks it.
std::optional<std::span<const uint8_t>> ResourceIn(LPCWSTR type, int name, LANGID language);

// The 16 texts of a string-table block; an empty entry is no text.
std::vector<std::wstring> StringBlockTexts(std::span<const uint8_t> block);

struct DialogControl {
  int id = 0;
  uint32_t style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::wstring text;
};

struct DialogTemplate {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int cx = 0, cy = 0;
  std::wstring caption;
  int pointSize = 0;
  std::wstring font;
  std::vector<DialogControl> controls;
  const DialogControl* Control(int id) const;
};

// An extended dialog template (DIALOGEX); nothing when the bytes are not one.
std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes);

struct IconImage {
  int size = 0;  // width and height in pixels
  int bitsPerPixel = 0;
  bool operator==(const IconImage&) const = default;
};

// The images that a group-icon resource lists.
std::vector<IconImage> GroupIconImages(std::span<const uint8_t> bytes);

}  // namespace kq::testing
