#include "bench/part_classes.h"

#include <map>
#include <optional>
#include <tuple>

#include "device/flash_id_answer.h"
#include "device/flash_part.h"
#include "device/flash_part_rows.h"

namespace kq::bench {
namespace {

// What decides the timing of a check and an update on the emulated flash. A part without a
// status write (opcode 0) is not waited for after one, whatever its descriptor says.
using TimingKey = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool>;

TimingKey TimingOf(const FlashPartEntry& part) {
  const bool statusWrite = part[kSlotWriteStatus].opcode != 0;
  return {part.pageSize,
          part[kSlotPageProgram].waitMs,
          part[kSlotRead].waitMs,
          statusWrite ? part[kSlotWriteStatus].waitMs : 0,
          part[kSlotChipErase].waitMs,
          statusWrite};
}

bool HoldsTheImage(uint32_t row) {
  const uint32_t size = kFlashPartRows[row].sizeBytes;
  return size == kUnknownSize || size >= kBenchedWriteBytes;
}

// Per combination, in the order of its first row: the first identifiable row that holds the
// image, if any.
struct Combination {
  uint32_t firstRow = 0;
  bool identifiable = false;
  std::optional<uint32_t> benchedRow;
};

std::vector<Combination> Combinations() {
  std::map<TimingKey, std::size_t> indexOf;
  std::vector<Combination> combinations;
  for (uint32_t row = 0; row < FlashPartTable.size(); ++row) {
    const auto [found, added] =
        indexOf.try_emplace(TimingOf(FlashPartTable[row]), combinations.size());
    if (added)
      combinations.push_back({row, false, std::nullopt});
    Combination& combination = combinations[found->second];
    if (!RowIsIdentifiable(row))
      continue;
    combination.identifiable = true;
    if (!combination.benchedRow && HoldsTheImage(row))
      combination.benchedRow = row;
  }
  return combinations;
}

}  // namespace

std::vector<PartClass> BenchedPartClasses() {
  std::vector<PartClass> classes;
  for (const Combination& combination : Combinations()) {
    if (combination.benchedRow)
      classes.push_back({1, *combination.benchedRow});
  }
  classes.push_back({2, 0});
  return classes;
}

std::vector<UnbenchedCombination> UnbenchedCombinations() {
  std::vector<UnbenchedCombination> unbenched;
  for (const Combination& combination : Combinations()) {
    if (!combination.benchedRow)
      unbenched.push_back({combination.firstRow, !combination.identifiable});
  }
  return unbenched;
}

}  // namespace kq::bench
