#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/firmware_image.h"
#include "ports/message_box.h"
#include "ports/resources.h"

namespace kq::test {

struct ShownMessageBox {
  std::string text;
  std::string caption;
  MessageBoxIcon icon;
};

class RecordingMessageBoxes : public MessageBoxHost {
 public:
  void ShowMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override {
    shown.push_back({std::string(text), std::string(caption), icon});
  }
  std::vector<ShownMessageBox> shown;
};

// Resources that serve a given byte array as the carried image.
class ImageBytesResources : public Resources {
 public:
  explicit ImageBytesResources(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::span<const uint8_t> FirmwareImageBytes() const override { return bytes_; }
  std::optional<std::string> LoadString(MessageId) const override { return std::nullopt; }

 private:
  std::span<const uint8_t> bytes_;
};

inline void SetPageCount(ConfigBlock& config, int section, uint16_t pages) {
  const std::size_t offset = section == kSectionFw1 ? 10 : 12;
  config[offset] = static_cast<uint8_t>(pages >> 8);
  config[offset + 1] = static_cast<uint8_t>(pages & 0xFF);
}

// A recognisable byte for every position, so that misplaced copies show.
inline uint8_t PatternByte(std::size_t position, uint8_t salt) {
  return static_cast<uint8_t>((position * 31 + salt) & 0xFF);
}

inline std::vector<uint8_t> PatternBytes(std::size_t length, uint8_t salt) {
  std::vector<uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = PatternByte(i, salt);
  return bytes;
}

inline TrailerBlock ErasedBlock() {
  TrailerBlock block;
  block.fill(0xFF);
  return block;
}

// Puts text (and nothing after it) into a section at the given offset.
inline void PutText(std::vector<uint8_t>& section, std::size_t offset, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    section.at(offset + i) = static_cast<uint8_t>(text[i]);
}

}  // namespace kq::test
