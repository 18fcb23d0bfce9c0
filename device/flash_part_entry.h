#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kq {

// One SPI command of a flash part.
struct FlashCommand {
  uint32_t opcode = 0;         // only the low byte is sent; 0 = the part has no such command
  uint32_t commandLength = 0;  // opcode plus address, parameter or dummy bytes
  uint32_t dataCount = 0;      // bytes read for status and identification reads
  uint32_t waitMs = 0;         // status-poll interval after the command, where used
};

// Slots of a FlashPartEntry, in table order.
enum FlashSlot : std::size_t {
  kSlotWriteEnable = 0,
  kSlotWriteDisable = 1,
  kSlotReadStatus = 2,
  kSlotWriteStatus = 3,
  kSlotRead = 4,
  kSlotPageProgram = 5,
  kSlotReadId = 6,
  kSlotSectorErase = 7,
  kSlotChipErase = 8,
  kSlotBlockErase = 9,
  kSlotFastRead = 10,
  kSlotSecondReadId = 13,
  kSlotPowerDown = 14,
  kSlotReleasePowerDown = 15,
  kSlotReadSignature = 16,
  kSlotReadManufacturerId = 17,
  kSlotReadManufacturerId2 = 18,
  kSlotEnableWriteStatus = 20,
  kSlotProtection = 21,
  kSlotReadParameters = 26,
  kFlashSlotCount = 27,
};

// A flash part as the flash operations take it: a page size and its commands in fixed slots.
struct FlashPartEntry {
  uint32_t pageSize;
  std::array<FlashCommand, kFlashSlotCount> commands;

  constexpr const FlashCommand& operator[](FlashSlot slot) const { return commands[slot]; }
  // The status value that switches write protection on, and the one that switches it off.
  constexpr uint32_t protectValue() const { return commands[kSlotProtection].dataCount; }
  constexpr uint32_t unprotectValue() const { return commands[kSlotProtection].waitMs; }
};

}  // namespace kq
