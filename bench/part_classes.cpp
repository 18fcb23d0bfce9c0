#include "bench/part_classes.h"

#include <map>
#include <tuple>

#include "device/flash_id_answer.h"
#include "device/flash_part.h"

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

// Per combination, in the order of its first row: the first identifiable row, if any.
struct Combination {
  uint32_t firstRow = 0;
  bool identifiable = false;
  uint32_t benchedRow = 0;
};

std::vector<Combination> Combinations() {
  std::map<TimingKey, std::size_t> indexOf;
  std::vector<Combination> combinations;
  for (uint32_t row = 0; row < FlashPartTable.size(); ++row) {
    const auto [found, added] =
        indexOf.try_emplace(TimingOf(FlashPartTable[row]), combinations.size());
    if (added)
      combinations.push_back({row, false, row});
    Combination& combination = combinations[found->second];
    if (!combination.identifiable && RowIsIdentifiable(row)) {
      combination.identifiable = true;
      combination.benchedRow = row;
    }
  }
  return combinations;
}

}  // namespace

std::vector<PartClass> BenchedPartClasses() {
  std::vector<PartClass> classes;
  for (const Combination& combination : Combinations()) {
    if (combination.identifiable)
      classes.push_back({1, combination.benchedRow});
  }
  classes.push_back({2, 0});
  return classes;
}

std::vector<uint32_t> UnreachableCombinationRows() {
  std::vector<uint32_t> rows;
  for (const Combination& combination : Combinations()) {
    if (!combination.identifiable)
      rows.push_back(combination.firstRow);
  }
  return rows;
}

}  // namespace kq::bench
