#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kq::gadget {

// The USB mass-storage Bulk-Only Transport as the device sees it: a 31-byte command block
// wrapper (CBW) arrives on the bulk OUT endpoint, the data phase follows in the direction the
// wrapper names, and a 13-byte command status wrapper (CSW) on the bulk IN endpoint ends the
// command. All numbers are little-endian.
inline constexpr uint32_t kCbwSignature = 0x43425355;  // "USBC"
inline constexpr uint32_t kCswSignature = 0x53425355;  // "USBS"
inline constexpr std::size_t kCbwLength = 31;
inline constexpr std::size_t kCswLength = 13;
inline constexpr std::size_t kMaxCdbLength = 16;

// Class requests on the control endpoint.
inline constexpr uint8_t kBulkOnlyResetRequest = 0xFF;
inline constexpr uint8_t kGetMaxLunRequest = 0xFE;

// The interface: mass storage, SCSI transparent command set, Bulk-Only Transport.
inline constexpr uint8_t kMassStorageClass = 0x08;
inline constexpr uint8_t kScsiTransparentSubclass = 0x06;
inline constexpr uint8_t kBulkOnlyProtocol = 0x50;

enum class CswStatus : uint8_t { kPassed = 0, kFailed = 1, kPhaseError = 2 };

struct CommandBlockWrapper {
  uint32_t tag = 0;
  uint32_t dataLength = 0;  // bytes the host expects to move in the data phase
  bool dataIn = false;      // direction of the data phase (device to host)
  uint8_t lun = 0;
  uint8_t cdbLength = 0;
  std::array<uint8_t, kMaxCdbLength> cdb{};

  std::span<const uint8_t> Cdb() const { return {cdb.data(), cdbLength}; }
};

// Nothing when the bytes are not a meaningful wrapper: wrong length or signature, reserved bits
// set, or a command block length outside 1..16. Such a wrapper gets no answer.
std::optional<CommandBlockWrapper> ParseCommandBlockWrapper(std::span<const uint8_t> bytes);

std::array<uint8_t, kCswLength> FormatCommandStatusWrapper(uint32_t tag, uint32_t residue,
                                                           CswStatus status);

}  // namespace kq::gadget
