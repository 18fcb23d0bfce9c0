#include "platform/windows/wide_text.h"

#include "ports/device_text.h"

namespace kq {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t must hold UTF-16 code units");

std::wstring WideFromUtf8(std::string_view text) {
  return WideFromUtf16(Utf8ToUtf16(text));
}

std::string Utf8FromWide(std::wstring_view text) {
  return Utf16ToUtf8(Utf16FromWide(text));
}

std::wstring WideFromUtf16(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

std::u16string Utf16FromWide(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace kq
