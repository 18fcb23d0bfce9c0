#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "device/flash_part.h"
#include "device_fakes.h"

namespace kq::test {

inline constexpr uint8_t kBusyStatus = 0x01;
// Bit 0 clear means ready; the other bits set show that only bit 0 decides.
inline constexpr uint8_t kReadyStatus = 0xFE;

// A part with distinct wait times, so that each busy wait shows which one it used.
FlashPartEntry TestPart(uint32_t pageSize = 256);

// Answers SPI transactions as a flash would: status reads, reads of its memory. A chosen run of
// one opcode's transactions fails with CHECK CONDITION.
struct FlashModel {
  std::vector<uint8_t> memory;            // from address 0; beyond it reads 0xFF
  std::map<uint8_t, int> busyPollsAfter;  // opcode -> status reads that show busy after it
  uint8_t failingOpcode = 0;
  int failFirst = 1;  // 1-based occurrence of failingOpcode that fails first
  int failCount = 0;

  Answer Respond(const SentCommand& command);

  int busyPollsLeft = 0;
  std::map<uint8_t, int> seen;
};

struct FlashBench : DeviceBench {
  explicit FlashBench(const FlashPartEntry& entry = TestPart());

  // The SPI transactions sent, as "out 02 00 01 00 +44" (direction, SPI command bytes, stated
  // data length when there is one).
  std::vector<std::string> Trace() const;

  FlashPartEntry part;
  FlashModel flash;
};

std::vector<std::string> Repeat(const std::string& line, int times);
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

}  // namespace kq::test
