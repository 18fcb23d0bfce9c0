// Compile-time checks of the part rows: each row's identification selects that very row, no two
// rows claim the same answer, and makers and sizes agree with the identification bytes.
#include <algorithm>
#include <cstdint>

#include "device/flash_id_answer.h"
#include "device/flash_id_decoding.h"
#include "device/flash_part_rows.h"

namespace kq {
namespace {

constexpr uint32_t kRowCount = static_cast<uint32_t>(kFlashPartRows.size());

constexpr uint32_t ValueOf(uint8_t maker, const DeviceIdBytes& device) {
  return IdentificationValue({maker, device.bytes[0], device.bytes[1], device.bytes[2]});
}

// Whatever maker byte of its maker the part sends, with any opcode its row states an answer to.
constexpr bool StatedAnswersSelectTheirRow(uint32_t index) {
  const FlashPartRow& row = kFlashPartRows[index];
  for (const FlashMakerCode& code : kFlashMakerCodes) {
    if (code.maker != row.maker)
      continue;
    for (uint8_t opcode : kIdOpcodes) {
      const DeviceIdBytes device = row.id.For(opcode);
      if (row.id.anyOtherDevice && DecodeFlashId(code.code, opcode).index != index)
        return false;
      if (device.Stated() && DecodeFlashId(ValueOf(code.code, device), opcode).index != index)
        return false;
    }
  }
  return true;
}

constexpr bool StatedAnswersSelectTheirRows() {
  for (uint32_t index = 0; index < kRowCount; ++index) {
    if (!StatedAnswersSelectTheirRow(index))
      return false;
  }
  return true;
}
static_assert(StatedAnswersSelectTheirRows());

// Answers are cut to what their opcode reads, so every part reads as many bytes with it.
constexpr bool EveryOpcodeReadsOneCount() {
  for (const FlashPartRow& row : kFlashPartRows) {
    if (row.readId.dataCount != IdentificationByteCount(static_cast<uint8_t>(row.readId.opcode)))
      return false;
  }
  return true;
}
static_assert(EveryOpcodeReadsOneCount());

// One maker per maker byte.
constexpr bool MakerCodesDistinct() {
  for (std::size_t first = 0; first < kFlashMakerCodes.size(); ++first) {
    for (std::size_t second = first + 1; second < kFlashMakerCodes.size(); ++second) {
      if (kFlashMakerCodes[first].code == kFlashMakerCodes[second].code)
        return false;
    }
  }
  return true;
}
static_assert(MakerCodesDistinct());

// A maker byte that no maker owns, as a missing flash answers, selects the unknown maker's row.
static_assert(MakerOfByte(0x00) == FlashMaker::kUnknown &&
              MakerOfByte(0xFF) == FlashMaker::kUnknown);
static_assert(DecodeFlashId(0x00000000, id_opcode::kJedec).index == 0);
static_assert(DecodeFlashId(0xFFFFFFFF, id_opcode::kJedec).index == 0);

// Two answers overlap when every byte both compare is the same: one value would match both.
constexpr bool Overlap(const DeviceIdBytes& a, const DeviceIdBytes& b) {
  for (std::size_t i = 0; i < a.bytes.size(); ++i) {
    if (a.compared[i] && b.compared[i] && a.bytes[i] != b.bytes[i])
      return false;
  }
  return true;
}

// The decoder takes the first row that matches; with no overlaps the table's order does not
// matter.
constexpr bool NoTwoRowsClaimOneAnswer() {
  for (uint32_t first = 0; first < kRowCount; ++first) {
    for (uint32_t second = first + 1; second < kRowCount; ++second) {
      const FlashPartRow& a = kFlashPartRows[first];
      const FlashPartRow& b = kFlashPartRows[second];
      if (a.maker != b.maker)
        continue;
      if (a.id.anyOtherDevice && b.id.anyOtherDevice)
        return false;
      for (uint8_t opcode : kIdOpcodes) {
        const DeviceIdBytes answerA = a.id.For(opcode);
        const DeviceIdBytes answerB = b.id.For(opcode);
        if (answerA.Stated() && answerB.Stated() && Overlap(answerA, answerB))
          return false;
      }
    }
  }
  return true;
}
static_assert(NoTwoRowsClaimOneAnswer());

// Every maker, the unknown one too, has a row for the devices no other row names: the row an
// opcode without answers of its own gives.
constexpr bool HasRowForOtherDevices(uint8_t makerByte) {
  const FlashPartRow& row = kFlashPartRows[DecodeFlashId(makerByte, 0x00).index];
  return row.id.anyOtherDevice && row.maker == MakerOfByte(makerByte);
}

constexpr bool EveryMakerHasARowForOtherDevices() {
  for (const FlashMakerCode& code : kFlashMakerCodes) {
    if (!HasRowForOtherDevices(code.code))
      return false;
  }
  return HasRowForOtherDevices(0x00);
}
static_assert(EveryMakerHasARowForOtherDevices());

// A row that states any identification can be told apart by a probe: at least one of its
// answers fits in what its opcode reads.
constexpr bool IdentifiedRowsAreReachable() {
  for (uint32_t index = 0; index < kRowCount; ++index) {
    if (kFlashPartRows[index].id.Identifies() != RowIsIdentifiable(index))
      return false;
  }
  return true;
}
static_assert(IdentifiedRowsAreReachable());

// Makers whose parts state their capacity: the third byte of a 0x9F answer is log2 of the size
// in bytes, a lone device byte read with 0x90 or 0xAB that capacity less one (0x05 for 64 KiB).
constexpr bool StatesCapacity(FlashMaker maker) {
  return maker != FlashMaker::kUnknown && maker != FlashMaker::kAtmel &&
         maker != FlashMaker::kPmc && maker != FlashMaker::kSst;
}

constexpr uint64_t PowerOfTwo(uint32_t exponent) {
  return exponent < 64 ? uint64_t{1} << exponent : 0;
}

constexpr uint64_t StatedCapacity(const DeviceIdBytes& device) {
  if (device.compared[1])
    return PowerOfTwo(device.bytes[1]);
  return device.bytes[0] == 0x05 ? 64 * kKiB : PowerOfTwo(device.bytes[0] + 1u);
}

// A size is known only from a row's own identification, never for a maker's row of other
// devices or an unknown maker, and agrees with every capacity the identification states.
constexpr bool SizeAgreesWithIdentification(const FlashPartRow& row) {
  if (row.sizeBytes == kUnknownSize)
    return true;
  const bool ownIdentification = !row.id.anyOtherDevice && row.id.Identifies();
  if (row.maker == FlashMaker::kUnknown || !ownIdentification || row.sizeBytes % kKiB != 0)
    return false;
  if (!StatesCapacity(row.maker))
    return true;
  for (uint8_t opcode : kIdOpcodes) {
    const DeviceIdBytes device = row.id.For(opcode);
    if (device.Stated() && StatedCapacity(device) != row.sizeBytes)
      return false;
  }
  return true;
}
static_assert(std::all_of(kFlashPartRows.begin(), kFlashPartRows.end(),
                          SizeAgreesWithIdentification));

static_assert(std::none_of(kFlashPartRows.begin(), kFlashPartRows.end(),
                           [](const FlashPartRow& row) { return row.name.empty(); }));

}  // namespace
}  // namespace kq
