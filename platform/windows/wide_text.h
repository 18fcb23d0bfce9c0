#pragma once

#include <string>
#include <string_view>

namespace kq {

// The ports speak UTF-8 and char16_t; the Windows API speaks wchar_t, which holds UTF-16 here.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromUtf16(std::u16string_view text);
std::u16string Utf16FromWide(std::wstring_view text);

}  // namespace kq
