#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/windows/win32_api.h"
#include "ports/resources.h"

namespace kq {

// Where the program keeps the firmware image it carries.
inline constexpr WORD kFirmwareResourceType = 132;
inline constexpr WORD kFirmwareResourceName = 131;

// The resources of a module's file (by default the program's): the carried firmware image and
// the string tables, in the language the system's resource loader picks.
class ModuleResources final : public Resources {
 public:
  explicit ModuleResources(HMODULE module = nullptr)
      : module_(module != nullptr ? module : GetModuleHandleW(nullptr)) {}
  std::span<const uint8_t> FirmwareImageBytes() const override;
  std::optional<std::string> LoadString(MessageId id) const override;

 private:
  HMODULE module_;
};

// A string resource of the module in UTF-8; nothing when the block the loader picks lacks the id
// or holds an empty text for it.
std::optional<std::string> LoadModuleString(HMODULE module, MessageId id);

}  // namespace kq
