#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/flash_maker.h"
#include "device/flash_part_entry.h"

namespace kq {

inline constexpr uint32_t kKiB = 1024;
inline constexpr uint32_t kMiB = 1024 * kKiB;
// The size of a part whose identification does not tell it.
inline constexpr uint32_t kUnknownSize = 0;

// The read-identification opcodes the parts are probed with.
namespace id_opcode {
inline constexpr uint8_t kJedec = 0x9F;
inline constexpr uint8_t kManufacturerDevice = 0x90;
inline constexpr uint8_t kSignature = 0xAB;
inline constexpr uint8_t kLegacy = 0x15;  // older Atmel parts
}  // namespace id_opcode
inline constexpr std::array<uint8_t, 4> kIdOpcodes = {
    id_opcode::kJedec, id_opcode::kManufacturerDevice, id_opcode::kSignature, id_opcode::kLegacy};

// The read-identification commands: opcode, the bytes sent with it, the bytes read back.
inline constexpr FlashCommand kReadJedecId{.opcode = 0x9F, .commandLength = 1, .dataCount = 3};
inline constexpr FlashCommand kReadManufacturerDeviceId{
    .opcode = 0x90, .commandLength = 4, .dataCount = 4};
inline constexpr FlashCommand kReadSignature{.opcode = 0xAB, .commandLength = 4, .dataCount = 3};
inline constexpr FlashCommand kReadLegacyId{.opcode = 0x15, .commandLength = 1, .dataCount = 2};

// A device byte of an identification answer as a row states it: a value that identification
// compares, or kAnyByte where it compares nothing.
struct StatedByte {
  // Implicit, so that rows state plain byte values.
  constexpr StatedByte(uint8_t byteValue) : value(byteValue), compared(true) {}
  static constexpr StatedByte Any() {
    StatedByte any(0);
    any.compared = false;
    return any;
  }
  uint8_t value;
  bool compared;
};
inline constexpr StatedByte kAnyByte = StatedByte::Any();

// The device bytes a part sends after its maker byte in answer to one read-identification opcode,
// as far as identification compares them. Bytes it does not compare are 0 here.
struct DeviceIdBytes {
  std::array<uint8_t, 3> bytes{};  // the second, third and fourth byte of the answer
  std::array<bool, 3> compared{};  // none: the row states no answer to that opcode

  constexpr bool Stated() const { return compared[0] || compared[1] || compared[2]; }
  constexpr bool Matches(const std::array<uint8_t, 3>& deviceBytes) const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (compared[i] && deviceBytes[i] != bytes[i])
        return false;
    }
    return true;
  }
  // The answer's bytes up to the last one compared, the maker byte included.
  constexpr uint32_t Length() const {
    for (std::size_t i = compared.size(); i-- > 0;) {
      if (compared[i])
        return static_cast<uint32_t>(i) + 2;
    }
    return 1;
  }
};

constexpr DeviceIdBytes Id(StatedByte second, StatedByte third = kAnyByte,
                           StatedByte fourth = kAnyByte) {
  return {{second.value, third.value, fourth.value},
          {second.compared, third.compared, fourth.compared}};
}

// What identification knows of a part: the answers that tell it apart, per read-identification
// opcode.
struct FlashIdentification {
  DeviceIdBytes jedec{};               // 0x9F
  DeviceIdBytes manufacturerDevice{};  // 0x90
  DeviceIdBytes signature{};           // 0xAB
  DeviceIdBytes legacy{};              // 0x15
  // The maker's row for device bytes that no other row of the maker states, read with any
  // opcode; with an unknown maker, the row of every maker byte that no maker owns.
  bool anyOtherDevice = false;

  // What the part answers to the opcode; nothing stated for an opcode outside the table. (A copy,
  // not a pointer: a null check on a member's address is no constant expression to a compiler
  // that instruments pointer checks.)
  constexpr DeviceIdBytes For(uint8_t opcode) const {
    switch (opcode) {
      case id_opcode::kJedec:
        return jedec;
      case id_opcode::kManufacturerDevice:
        return manufacturerDevice;
      case id_opcode::kSignature:
        return signature;
      case id_opcode::kLegacy:
        return legacy;
      default:
        return DeviceIdBytes{};
    }
  }
  constexpr bool Identifies() const {
    return anyOtherDevice || jedec.Stated() || manufacturerDevice.Stated() || signature.Stated() ||
           legacy.Stated();
  }
};

inline constexpr FlashIdentification kAnyOtherDevice{.anyOtherDevice = true};
// A part that identification never picks; its read-identification command takes part in the
// probing all the same.
inline constexpr FlashIdentification kNeverIdentified{};

// One supported flash part: what it is, how it identifies itself, and its commands, each with the
// interval at which its status is polled afterwards (waitMs) where the tool waits for it.
struct FlashPartRow {
  FlashMaker maker = FlashMaker::kUnknown;
  // The part family, or the maker and size where the identification names no family.
  std::string_view name{};
  uint32_t sizeBytes = kUnknownSize;
  FlashIdentification id{};
  uint32_t pageSize = 0;  // bytes per page program
  FlashCommand readId{};
  // The same in every part: commands without any address, parameter or wait of their own.
  FlashCommand writeEnable{.opcode = 0x06, .commandLength = 1};
  FlashCommand writeDisable{.opcode = 0x04, .commandLength = 1};
  FlashCommand readStatus{.opcode = 0x05, .commandLength = 1, .dataCount = 1};
  FlashCommand writeStatus{};  // opcode 0: the part has no status write
  FlashCommand enableWriteStatus{};
  FlashCommand read{};
  FlashCommand pageProgram{};
  FlashCommand chipErase{};
  uint32_t protectValue = 0;    // status value that protects the whole chip
  uint32_t unprotectValue = 0;  // status value that removes the protection
  // Commands the part knows that this tool never sends, where the part's description has them.
  FlashCommand sectorErase{};
  FlashCommand blockErase{};
  FlashCommand fastRead{};
  FlashCommand powerDown{};
  FlashCommand releasePowerDown{};
  FlashCommand readSignature{};
  FlashCommand readManufacturerId{};
  FlashCommand readManufacturerId2{};
  FlashCommand readParameters{};
};

}  // namespace kq
