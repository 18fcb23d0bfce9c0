#include "platform/windows/module_resources.h"

#include "platform/windows/wide_text.h"

namespace kq {

std::span<const uint8_t> ModuleResources::FirmwareImageBytes() const {
  HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(kFirmwareResourceName),
                              MAKEINTRESOURCEW(kFirmwareResourceType));
  if (found == nullptr)
    return {};
  HGLOBAL loaded = LoadResource(module_, found);
  const DWORD size = SizeofResource(module_, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0)
    return {};
  // Resources stay mapped as long as the module is loaded: for the program, its whole run.
  return {static_cast<const uint8_t*>(bytes), size};
}

std::optional<std::string> ModuleResources::LoadString(MessageId id) const {
  return LoadModuleString(module_, id);
}

std::optional<std::string> LoadModuleString(HMODULE module, MessageId id) {
  if (id < 0 || id > 0xFFFF)
    return std::nullopt;
  // With no buffer length the loader hands out where the text lies in the mapped resource; it is
  // not zero-terminated there.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr)
    return std::nullopt;
  return Utf8FromWide(std::wstring_view(text, static_cast<std::size_t>(length)));
}

}  // namespace kq
