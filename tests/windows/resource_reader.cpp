#include "resource_reader.h"

#include <cstring>

namespace kq::testing {
namespace {

// Reads the little-endian fields of a resource in order.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  template <typename T>
  T Read() {
    T value{};
    if (at_ + sizeof(T) > bytes_.size()) {
      ok_ = false;
      return value;
    }
    std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }
  std::wstring ReadText() {
    std::wstring text;
    for (wchar_t c = Read<wchar_t>(); ok_ && c != L'\0'; c = Read<wchar_t>())
      text += c;
    return text;
  }
  // A name or an ordinal: the name's text, empty for an ordinal.
  std::wstring NameOrOrdinal() {
    const uint16_t first = Read<uint16_t>();
    if (first == 0xFFFF)
      Read<uint16_t>();
    if (first == 0xFFFF || first == 0)
      return {};
    return static_cast<wchar_t>(first) + ReadText();
  }
  void SkipNameOrOrdinal() { NameOrOrdinal(); }
  void Skip(std::size_t count) {
    at_ += count;
    ok_ = ok_ && at_ <= bytes_.size();
  }
  void AlignTo(std::size_t boundary) { at_ = (at_ + boundary - 1) / boundary * boundary; }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::optional<std::span<const uint8_t>> ResourceIn(LPCWSTR type, int name, LANGID language) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(name), language);
  if (found == nullptr)
    return std::nullopt;
  const void* bytes = LockResource(LoadResource(module, found));
  if (bytes == nullptr)
    return std::nullopt;
  return std::span(static_cast<const uint8_t*>(bytes), SizeofResource(module, found));
}

std::vector<std::wstring> StringBlockTexts(std::span<const uint8_t> block) {
  Cursor cursor(block);
  std::vector<std::wstring> texts;
  for (int i = 0; i < 16 && cursor.ok(); ++i) {
    const uint16_t length = cursor.Read<uint16_t>();
    std::wstring text;
    for (uint16_t c = 0; c < length; ++c)
      text += cursor.Read<wchar_t>();
    texts.push_back(text);
  }
  return texts;
}

const DialogControl* DialogTemplate::Control(int id) const {
  for (const auto& control : controls) {
    if (control.id == id)
      return &control;
  }
  return nullptr;
}

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes) {
  Cursor cursor(bytes);
  DialogTemplate dialog;
  if (cursor.Read<uint16_t>() != 1 || cursor.Read<uint16_t>() != 0xFFFF)
    return std::nullopt;
  cursor.Read<uint32_t>();  // help id
  dialog.exStyle = cursor.Read<uint32_t>();
  dialog.style = cursor.Read<uint32_t>();
  const uint16_t count = cursor.Read<uint16_t>();
  cursor.Read<int16_t>();
  cursor.Read<int16_t>();
  dialog.cx = cursor.Read<int16_t>();
  dialog.cy = cursor.Read<int16_t>();
  cursor.SkipNameOrOrdinal();  // menu
  cursor.SkipNameOrOrdinal();  // window class
  dialog.caption = cursor.ReadText();
  if (dialog.style & DS_SETFONT) {
    dialog.pointSize = cursor.Read<uint16_t>();
    cursor.Read<uint16_t>();  // weight
    cursor.Read<uint8_t>();   // italic
    cursor.Read<uint8_t>();   // character set
    dialog.font = cursor.ReadText();
  }
  for (uint16_t i = 0; i < count && cursor.ok(); ++i) {
    cursor.AlignTo(4);
    DialogControl control;
    cursor.Read<uint32_t>();  // help id
    cursor.Read<uint32_t>();  // extended style
    control.style = cursor.Read<uint32_t>();
    control.x = cursor.Read<int16_t>();
    control.y = cursor.Read<int16_t>();
    control.cx = cursor.Read<int16_t>();
    control.cy = cursor.Read<int16_t>();
    control.id = static_cast<int>(cursor.Read<uint32_t>());
    cursor.SkipNameOrOrdinal();  // class
    control.text = cursor.NameOrOrdinal();
    cursor.Skip(cursor.Read<uint16_t>());
    dialog.controls.push_back(control);
  }
  if (!cursor.ok())
    return std::nullopt;
  return dialog;
}

std::vector<IconImage> GroupIconImages(std::span<const uint8_t> bytes) {
  Cursor cursor(bytes);
  cursor.Read<uint16_t>();  // reserved
  cursor.Read<uint16_t>();  // type
  const uint16_t count = cursor.Read<uint16_t>();
  std::vector<IconImage> images;
  for (uint16_t i = 0; i < count && cursor.ok(); ++i) {
    const uint8_t width = cursor.Read<uint8_t>();
    cursor.Skip(3);           // height, colour count, reserved
    cursor.Read<uint16_t>();  // planes
    const uint16_t bits = cursor.Read<uint16_t>();
    cursor.Read<uint32_t>();  // bytes in the resource
    cursor.Read<uint16_t>();  // icon id
    images.push_back({width == 0 ? 256 : width, bits});
  }
  return images;
}

}  // namespace kq::testing
