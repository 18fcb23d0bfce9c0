#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ports/message_id.h"

namespace kq {

// The program's own resources: the carried firmware image (type 132, name 131), the string
// table and the version resource.
class Resources {
 public:
  virtual ~Resources() = default;
  // The carried image's bytes; empty when the resource cannot be found. Read-only.
  virtual std::span<const uint8_t> FirmwareImageBytes() const = 0;
  // The text of a string resource in UTF-8, or nothing when the chosen language block lacks it.
  virtual std::optional<std::string> LoadString(MessageId id) const = 0;
};

}  // namespace kq
