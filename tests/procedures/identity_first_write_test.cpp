// The order an update writes a reader in: its configuration block (unsigned) first, the rest,
// the signature alone last.
#include <gtest/gtest.h>

#include <algorithm>

#include "tool_on_emulator.h"

namespace kq::testing {
namespace {

constexpr uint8_t kPageProgram = 0x02;

bool IsPageProgram(const TraceEntry& entry) {
  return entry.cdb[0] == 0xE7 && entry.cdb[8] == kPageProgram;
}

// The SPI command travels in the command block behind its opcode; the data phase is the page.
uint32_t AddressOf(const TraceEntry& entry) {
  return uint32_t{entry.cdb[9]} << 16 | uint32_t{entry.cdb[10]} << 8 | entry.cdb[11];
}

// The page programs of one update, from the first check on: their addresses and data.
std::vector<TraceEntry> UpdatePrograms(ToolOnEmulator& tool) {
  tool.system->trace().KeepData(true);
  EXPECT_EQ(tool.Check(), 0);
  const std::size_t before = tool.system->trace().Size();
  EXPECT_EQ(tool.Update(), 0);
  const auto entries = tool.system->trace().Entries();
  std::vector<TraceEntry> programs;
  std::copy_if(entries.begin() + before, entries.end(), std::back_inserter(programs),
               IsPageProgram);
  return programs;
}

TEST(IdentityFirstWrite, TheConfigurationBlockGoesFirstUnsignedAndTheSignatureAloneLast) {
  ToolOnEmulator tool(Reader(1, 61));  // 256-byte pages: the block takes two
  const std::vector<TraceEntry> programs = UpdatePrograms(tool);
  ASSERT_EQ(programs.size(), 265u);
  EXPECT_EQ(AddressOf(programs[0]), 0u);
  EXPECT_EQ(AddressOf(programs[1]), 256u);
  EXPECT_EQ(AddressOf(programs[2]), 512u);
  EXPECT_EQ(AddressOf(programs.back()), 0u);
  const std::vector<uint8_t>& first = *programs[0].data;
  EXPECT_EQ(first[0], 0xFF);
  EXPECT_EQ(first[1], 0xFF);

  const std::vector<uint8_t>& last = *programs.back().data;
  EXPECT_EQ(last[0], 0x1D);
  EXPECT_EQ(last[1], 0xE6);
  EXPECT_TRUE(std::all_of(last.begin() + 2, last.end(), [](uint8_t b) { return b == 0xFF; }))
      << "the signature's program programs no other bit";
  EXPECT_EQ(tool.Storage()[0], 0x1D);
}

// Cut off before its last program, the reader holds the whole image but the signature: its own
// configuration block, unsigned, which no check takes for a whole one.
TEST(IdentityFirstWrite, ACutBeforeTheSignatureLeavesAllButTheSignature) {
  ToolOnEmulator probe(Reader(1, 61));
  UpdatePrograms(probe);
  const std::vector<uint8_t> whole = probe.Storage();

  // The signature's program is the last page program; failing it for good stops the write there.
  std::size_t lastProgram = 0;
  {
    ToolOnEmulator count(Reader(1, 61));
    ASSERT_EQ(count.Check(), 0);
    const std::size_t start = count.system->trace().Size();
    ASSERT_EQ(count.Update(), 0);
    const auto entries = count.system->trace().Entries();
    for (std::size_t i = start; i < entries.size(); ++i) {
      if (IsPageProgram(entries[i]))
        lastProgram = i - start;
    }
  }
  ToolOnEmulator tool(Reader(1, 61));
  ASSERT_EQ(tool.Check(), 0);
  tool.system->reader(0).AddCommandFault(
      {std::nullopt, lastProgram, 100000, FaultEffect::kCheckCondition});
  EXPECT_EQ(tool.Update(), msg::kWriteFailed);
  std::vector<uint8_t> expected = whole;
  expected[0] = expected[1] = 0xFF;
  EXPECT_EQ(tool.Storage(), expected);
}

}  // namespace
}  // namespace kq::testing
