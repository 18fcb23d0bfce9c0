#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "emulator/memory_state_store.h"
#include "recovery/owned_records.h"

namespace kq {
namespace {

// A program opens its records once; that is when what has been kept past its time goes, and
// only that: a young set-aside journal and every live record stay.
TEST(OwnedRecordsTest, OpeningTheRecordsTidiesOnlyWhatIsPastItsTime) {
  auto own = std::make_unique<MemoryStateStore>("own");
  MemoryStateStore& store = *own;
  const auto longAgo = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
  const std::vector<uint8_t> bytes = {'x'};
  store.Plant(StateFolder::kJournals, "20250101T000000Z-old.journal.retired", bytes, longAgo);
  store.Plant(StateFolder::kJournals, "20261201T000000Z-young.journal.retired", bytes);
  store.Plant(StateFolder::kJournals, "20250101T000000Z-live.journal", bytes, longAgo);
  store.Plant(StateFolder::kBackups, "20250101T000000Z-0123abcd.bin", bytes, longAgo);

  const OwnedRecords records(std::move(own), {});

  EXPECT_EQ(store.List(StateFolder::kJournals),
            (std::vector<std::string>{"20250101T000000Z-live.journal",
                                      "20261201T000000Z-young.journal.retired"}));
  EXPECT_TRUE(store.List(StateFolder::kBackups).empty()) << "a backup never described";
}

}  // namespace
}  // namespace kq
