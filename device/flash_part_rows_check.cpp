// Compile-time checks of the part rows: each row's identification selects that very row, no two
// rows claim the same answer, and makers and sizes agree with the identification bytes. Each
// check names the first row that breaks it (see first_offending_row.h).
#include <cstdint>

#include "device/first_offending_row.h"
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

static_assert(OffendingRow<FirstIndexBreaking(kRowCount, StatedAnswersSelectTheirRow)>::index ==
                  kRowCount,
              "identification picks another row for an answer this row states: another row of "
              "its maker claims the same answer");

// Answers are cut to what their opcode reads, so every part reads as many bytes with it.
constexpr bool ReadsAsManyIdBytesAsTheOtherRows(const FlashPartRow& row) {
  return row.readId.dataCount == IdentificationByteCount(static_cast<uint8_t>(row.readId.opcode));
}
static_assert(
    OffendingRow<FirstRowBreaking(kFlashPartRows, ReadsAsManyIdBytesAsTheOtherRows)>::index ==
        kRowCount,
    "this row reads another number of identification bytes with its opcode than the first "
    "row that reads with that opcode");

// One maker per maker byte: the first maker code that repeats an earlier one.
constexpr bool CodeOfNoEarlierMaker(std::size_t index) {
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (kFlashMakerCodes[earlier].code == kFlashMakerCodes[index].code)
      return false;
  }
  return true;
}
static_assert(
    OffendingRow<FirstIndexBreaking(kFlashMakerCodes.size(), CodeOfNoEarlierMaker)>::index ==
        kFlashMakerCodes.size(),
    "this entry of kFlashMakerCodes repeats the maker byte of an earlier one");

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

constexpr bool ClaimOneAnswer(const FlashPartRow& a, const FlashPartRow& b) {
  if (a.maker != b.maker)
    return false;
  if (a.id.anyOtherDevice && b.id.anyOtherDevice)
    return true;
  for (uint8_t opcode : kIdOpcodes) {
    const DeviceIdBytes answerA = a.id.For(opcode);
    const DeviceIdBytes answerB = b.id.For(opcode);
    if (answerA.Stated() && answerB.Stated() && Overlap(answerA, answerB))
      return true;
  }
  return false;
}

// The first earlier row that claims an answer the row claims too; the row itself when none does
// (and kRowCount for kRowCount, so that a check that passed names no row).
constexpr uint32_t EarlierRowClaimingAnAnswerOf(uint32_t index) {
  for (uint32_t earlier = 0; earlier < index && index < kRowCount; ++earlier) {
    if (ClaimOneAnswer(kFlashPartRows[earlier], kFlashPartRows[index]))
      return earlier;
  }
  return index;
}

constexpr bool ClaimsNoAnswerOfAnEarlierRow(uint32_t index) {
  return EarlierRowClaimingAnAnswerOf(index) == index;
}

// The decoder takes the first row that matches; with no overlaps the table's order does not
// matter. The first check names the later row of the first two that claim one answer, the
// second the earlier one.
constexpr uint32_t kFirstRowClaimingAnEarlierAnswer =
    FirstIndexBreaking(kRowCount, ClaimsNoAnswerOfAnEarlierRow);
static_assert(OffendingRow<kFirstRowClaimingAnEarlierAnswer>::index == kRowCount,
              "this row claims an identification answer that an earlier row of its maker claims "
              "already (or both are the maker's row for other devices)");
static_assert(OffendingRow<EarlierRowClaimingAnAnswerOf(kFirstRowClaimingAnEarlierAnswer)>::index ==
                  kRowCount,
              "this is the earlier row whose answer the row above claims too");

// Every maker, the unknown one too, has a row for the devices no other row names: the row an
// opcode without answers of its own gives.
constexpr bool HasRowForOtherDevices(uint8_t makerByte) {
  const FlashPartRow& row = kFlashPartRows[DecodeFlashId(makerByte, 0x00).index];
  return row.id.anyOtherDevice && row.maker == MakerOfByte(makerByte);
}

static_assert(OffendingRow<FirstRowBreaking(kFlashMakerCodes,
                                            [](const FlashMakerCode& code) {
                                              return HasRowForOtherDevices(code.code);
                                            })>::index == kFlashMakerCodes.size(),
              "the maker of this entry of kFlashMakerCodes has no row for its other devices "
              "(.id = kAnyOtherDevice)");
static_assert(HasRowForOtherDevices(0x00),
              "the unknown maker needs a row for every maker byte that no maker owns");

// A row that states any identification can be told apart by a probe: at least one of its
// answers fits in what its opcode reads.
constexpr bool ReachableIfIdentified(uint32_t index) {
  return kFlashPartRows[index].id.Identifies() == RowIsIdentifiable(index);
}
static_assert(OffendingRow<FirstIndexBreaking(kRowCount, ReachableIfIdentified)>::index ==
                  kRowCount,
              "this row states an identification that no probe can see: every answer it states "
              "is longer than its opcode reads");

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
static_assert(OffendingRow<FirstRowBreaking(kFlashPartRows, SizeAgreesWithIdentification)>::index ==
                  kRowCount,
              "this row's size contradicts its identification: a size for a row of other "
              "devices or an unknown maker, not whole KiB, or not the capacity its answers state");

static_assert(
    OffendingRow<FirstRowBreaking(
            kFlashPartRows, [](const FlashPartRow& row) { return !row.name.empty(); })>::index ==
        kRowCount,
    "this row has no name");

}  // namespace
}  // namespace kq
