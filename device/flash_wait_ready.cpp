#include <array>
#include <cstdint>
#include <limits>

#include "device/busy_poll_schedule.h"
#include "device/flash_geometry.h"
#include "device/flash_operations.h"

namespace kq {
namespace {

// Unreadable status reads in a row that the wait rides out; one more ends it.
constexpr uint32_t kToleratedStatusFailures = 10;

// Longest a busy wait may last. The slowest chip erase that the data sheets of large SPI NOR
// parts allow is about 200 s; a flash still busy after 300 s is not going to finish, and the
// caller must not sit on the reader's mutex for ever.
constexpr double kBusyWaitLimitMs = 300'000;

constexpr uint8_t kBusyBit = 0x01;

}  // namespace

int FlashWaitReady(const CommandChannel& channel, DeviceRecord record, uint32_t pollIntervalMs) {
  if (DeviceTextEmpty(record.diskPath) || record.flashPart == nullptr)
    return 0;

  // All ones until a read succeeds: an unreadable status counts as busy, never as ready.
  std::array<uint8_t, kMaxStatusBytes> status;
  status.fill(0xFF);
  uint32_t failuresInARow = 0;
  const double startMs = channel.clock.NowMs();

  for (uint32_t polls = 0; polls < std::numeric_limits<uint32_t>::max(); ++polls) {
    if (FlashReadStatus(channel, record, status.data())) {
      failuresInARow = 0;
    } else if (failuresInARow == kToleratedStatusFailures) {
      return 0;
    } else {
      ++failuresInARow;
    }
    if ((status[0] & kBusyBit) == 0)
      return 1;
    const double waitedMs = channel.clock.NowMs() - startMs;
    if (waitedMs >= kBusyWaitLimitMs)
      return 0;
    // Short pauses first, growing towards the part's interval (see BusyPollPauseUs).
    channel.clock.SleepUs(BusyPollPauseUs(pollIntervalMs, waitedMs));
  }
  return 0;
}

}  // namespace kq
