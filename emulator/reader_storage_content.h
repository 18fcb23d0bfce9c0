#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/emulator_setup.h"
#include "image/firmware_image.h"

namespace kq {

// The FW2 build that makes the tool offer its update.
inline constexpr std::string_view kOldFw2Date = "20171207";
inline constexpr std::string_view kOldFw2Build = "0001";

// The longest serial number, in UTF-16 units, that the string descriptor area of the default
// configuration block has room for.
std::size_t MaxSerialLength();

// The configuration block of a factory-fresh reader: the default block with its serial number
// descriptor (the fourth of the chain) holding `serial`. Nothing when the serial does not fit
// the descriptor area.
std::optional<ConfigBlock> ConfigBlockWithSerial(std::u16string_view serial);

// A copy of an image whose FW2 identification text carries the given date and build fields
// instead of its own. Nothing when the image has no such text or its fields differ in length
// from the new ones (the code around the text must not move).
std::optional<std::vector<uint8_t>> WithFw2Version(std::span<const uint8_t> image,
                                                   std::string_view date, std::string_view build);

// The carried image as an older build: FW2 version text 201712070001. Nothing when the carried
// image has no FW2 identification text of the usual form.
std::optional<std::vector<uint8_t>> OldCarriedImage();

// The bytes a reader's storage holds from address 0 (the rest is 0xFF), or why they cannot be
// made. Errors begin with the name of the setting at fault ("serial: ...", "firmware: ...").
struct StorageContent {
  std::vector<uint8_t> bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};

// What the update would have left in a reader with that configuration block: the block with the
// image's page counts, the image's sections, and a trailer with the block's checksum and the
// sections' version records. Only the sections and page counts of the image are used.
StorageContent StorageAfterUpdate(std::span<const uint8_t> image, const ConfigBlock& config);

// The content of a reader with this firmware and serial number. A blank reader holds nothing.
StorageContent MakeStorageContent(const FirmwareChoice& firmware, std::string_view serialUtf8);

}  // namespace kq
