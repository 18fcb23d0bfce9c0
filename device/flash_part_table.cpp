#include <algorithm>
#include <cstdint>

#include "device/first_offending_row.h"
#include "device/flash_geometry.h"
#include "device/flash_part.h"
#include "device/flash_part_rows.h"

namespace kq {
namespace {

// Where the flash operations find a part's commands. Slots not listed stay empty in every part.
struct CommandSlot {
  FlashSlot slot;
  FlashCommand FlashPartRow::*command;
};
constexpr CommandSlot kCommandSlots[] = {
    {kSlotWriteEnable, &FlashPartRow::writeEnable},
    {kSlotWriteDisable, &FlashPartRow::writeDisable},
    {kSlotReadStatus, &FlashPartRow::readStatus},
    {kSlotWriteStatus, &FlashPartRow::writeStatus},
    {kSlotRead, &FlashPartRow::read},
    {kSlotPageProgram, &FlashPartRow::pageProgram},
    {kSlotReadId, &FlashPartRow::readId},
    {kSlotChipErase, &FlashPartRow::chipErase},
    {kSlotEnableWriteStatus, &FlashPartRow::enableWriteStatus},
    {kSlotSectorErase, &FlashPartRow::sectorErase},
    {kSlotBlockErase, &FlashPartRow::blockErase},
    {kSlotFastRead, &FlashPartRow::fastRead},
    {kSlotPowerDown, &FlashPartRow::powerDown},
    {kSlotReleasePowerDown, &FlashPartRow::releasePowerDown},
    {kSlotReadSignature, &FlashPartRow::readSignature},
    {kSlotReadManufacturerId, &FlashPartRow::readManufacturerId},
    {kSlotReadManufacturerId2, &FlashPartRow::readManufacturerId2},
    {kSlotReadParameters, &FlashPartRow::readParameters},
};

constexpr FlashPartEntry EntryOf(const FlashPartRow& row) {
  FlashPartEntry entry{};
  entry.pageSize = row.pageSize;
  for (const CommandSlot& mapping : kCommandSlots)
    entry.commands[mapping.slot] = row.*mapping.command;
  // The protection values travel in the count and wait words of their slot.
  entry.commands[kSlotProtection] = {.dataCount = row.protectValue, .waitMs = row.unprotectValue};
  return entry;
}

// An entry is a page size and the command slots in their fixed order, four words each.
static_assert(sizeof(FlashCommand) == 4 * sizeof(uint32_t));
static_assert(sizeof(FlashPartEntry) == sizeof(uint32_t) + kFlashSlotCount * sizeof(FlashCommand));

// Each slot holds one command of the row.
constexpr bool SlotsDistinct() {
  std::array<int, kFlashSlotCount> uses{};
  ++uses[kSlotProtection];
  for (const CommandSlot& mapping : kCommandSlots)
    ++uses[mapping.slot];
  return std::all_of(uses.begin(), uses.end(), [](int count) { return count <= 1; });
}
static_assert(SlotsDistinct());

constexpr std::array<FlashPartEntry, kFlashPartCount> EntriesOf(
    const std::array<FlashPartRow, kFlashPartCount>& rows) {
  std::array<FlashPartEntry, kFlashPartCount> entries{};
  std::transform(rows.begin(), rows.end(), entries.begin(), EntryOf);
  return entries;
}

}  // namespace

constexpr std::array<FlashPartEntry, kFlashPartCount> FlashPartTable = EntriesOf(kFlashPartRows);

namespace {

// What the flash operations rely on in every entry they are handed.

constexpr bool Sends(const FlashCommand& command, uint32_t length) {
  return command.opcode != 0 && command.opcode <= 0xFF && command.commandLength == length;
}

// Ranges go in pieces of at most a page: a page size of 0 would never finish one.
constexpr bool PagesFit(const FlashPartEntry& part) {
  return part.pageSize == 256 || part.pageSize == 128 || part.pageSize == 32;
}

// Write enable and disable go without data; the status read fills at most the busy wait's
// buffer; reads and page programs carry three address bytes, the chip erase none.
constexpr bool CommandsFit(const FlashPartEntry& part) {
  return Sends(part[kSlotWriteEnable], 1) && part[kSlotWriteEnable].dataCount == 0 &&
         Sends(part[kSlotWriteDisable], 1) && part[kSlotWriteDisable].dataCount == 0 &&
         Sends(part[kSlotReadStatus], 1) && part[kSlotReadStatus].dataCount >= 1 &&
         part[kSlotReadStatus].dataCount <= kMaxStatusBytes && Sends(part[kSlotRead], 4) &&
         Sends(part[kSlotPageProgram], 4) && Sends(part[kSlotChipErase], 1);
}

// The status write carries one or two status bytes, taken from the protection values.
constexpr bool ProtectionFits(const FlashPartEntry& part) {
  const FlashCommand& writeStatus = part[kSlotWriteStatus];
  const bool statusWrite =
      writeStatus.opcode == 0 || Sends(writeStatus, 2) || Sends(writeStatus, 3);
  return statusWrite && writeStatus.dataCount == 0 && part[kSlotEnableWriteStatus].opcode <= 0xFF &&
         part.protectValue() <= 0xFFFF && part.unprotectValue() <= 0xFFFF;
}

// The identification reads into a four-byte buffer; a part asking for more would overrun it.
constexpr bool IdentificationFits(const FlashPartEntry& part) {
  const FlashCommand& readId = part[kSlotReadId];
  return Sends(readId, readId.commandLength) && readId.dataCount >= 1 && readId.dataCount <= 4;
}

static_assert(OffendingRow<FirstRowBreaking(FlashPartTable, PagesFit)>::index == kFlashPartCount,
              "this row's page size is none of 256, 128 or 32");
static_assert(OffendingRow<FirstRowBreaking(FlashPartTable, CommandsFit)>::index == kFlashPartCount,
              "a command of this row does not fit what the flash operations send: write "
              "enable, write disable, status read, read, page program or chip erase");
static_assert(OffendingRow<FirstRowBreaking(FlashPartTable, ProtectionFits)>::index ==
                  kFlashPartCount,
              "this row's status write, or its protection values, do not fit in the status "
              "write the tool sends");
static_assert(OffendingRow<FirstRowBreaking(FlashPartTable, IdentificationFits)>::index ==
                  kFlashPartCount,
              "this row's read-identification command reads more than the four bytes of the "
              "identification's buffer, or nothing");

}  // namespace

}  // namespace kq
