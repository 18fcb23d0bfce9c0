#pragma once

#include "ports/resources.h"
#include "res/string_table.h"

namespace kq {

// The resources compiled into the program: the carried firmware image and the string tables,
// read in one interface language.
class EmbeddedResources : public Resources {
 public:
  explicit EmbeddedResources(LanguageId language = kLanguageEnglishUs) : language_(language) {}

  std::span<const uint8_t> FirmwareImageBytes() const override;
  std::optional<std::string> LoadString(MessageId id) const override;

 private:
  LanguageId language_;
};

}  // namespace kq
