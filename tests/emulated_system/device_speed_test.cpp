#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "emulator/emulator_test_support.h"
#include "reader_update.h"
#include "system_test_support.h"

namespace kq::test {
namespace {

struct ReaderKind {
  const char* name;
  uint8_t chipType;
  uint32_t flashRow;
};

class DeviceSpeedTest : public ::testing::TestWithParam<ReaderKind> {
 protected:
  EmulatorSetup OneReader() const {
    return OldReaders(1, GetParam().chipType, GetParam().flashRow);
  }
};

// At device speed a reader keeps the timing of virtual time to the command: the same commands
// with the same answers at the same times on its clock, and the same storage at the end. Real
// time follows its clock, but for the first command (which only sets where the two meet) and the
// fraction of a millisecond that the pacing leaves over.
TEST_P(DeviceSpeedTest, AReaderSeesTheSameCommandsAtTheSameTimesAsInVirtualTime) {
  const auto virtualTime = MakeSystem(OneReader());
  ManualClock realClock;
  auto created = EmulatedSystem::CreateAtDeviceSpeed(OneReader(), realClock);
  ASSERT_TRUE(created.system) << created.error;
  EmulatedSystem& deviceSpeed = *created.system;

  ASSERT_EQ(CheckAndUpdate(*virtualTime, 0), 0);
  ASSERT_EQ(CheckAndUpdate(deviceSpeed, 0), 0);

  EXPECT_EQ(deviceSpeed.TraceJsonLines(), virtualTime->TraceJsonLines());
  ExpectSameStorage(deviceSpeed, *virtualTime);
  const double readerMs = deviceSpeed.reader(0).Clock().NowMs();
  EXPECT_DOUBLE_EQ(readerMs, virtualTime->clock().NowMs());
  EXPECT_LE(realClock.nowMs, readerMs);
  EXPECT_GT(realClock.nowMs, readerMs - 2);
}

INSTANTIATE_TEST_SUITE_P(Readers, DeviceSpeedTest,
                         ::testing::Values(ReaderKind{"flash256BytePages", 1, 61},
                                           ReaderKind{"flash32BytePages", 1, 0},
                                           ReaderKind{"sectorStorage", 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader's clock counts its own commands and the pauses of the thread working on it, and no
// other reader's.
TEST(DeviceSpeed, EachReaderKeepsItsOwnTime) {
  ManualClock realClock;
  auto created = EmulatedSystem::CreateAtDeviceSpeed(OldReaders(2, 1), realClock);
  ASSERT_TRUE(created.system) << created.error;
  EmulatedSystem& computer = *created.system;
  const auto alone = MakeSystem(OldReaders(1, 1));

  ASSERT_EQ(CheckAndUpdate(computer, 0), 0);
  ASSERT_EQ(CheckAndUpdate(*alone, 0), 0);

  EXPECT_DOUBLE_EQ(computer.reader(0).Clock().NowMs(), alone->clock().NowMs());
  EXPECT_LT(computer.reader(1).Clock().NowMs(), 2) << "only its identification";
}

// Real time that a test moves, and that runs a call on the first real sleep.
class SleepHookClock final : public Clock {
 public:
  void SleepMs(uint32_t milliseconds) override {
    nowMs_ += milliseconds;
    if (onSleep_)
      std::exchange(onSleep_, nullptr)();
  }
  double NowMs() const override { return nowMs_; }
  void OnFirstSleep(std::function<void()> call) { onSleep_ = std::move(call); }

 private:
  double nowMs_ = 0;
  std::function<void()> onSleep_;
};

// While one reader's thread waits for real time to catch up with its reader, another thread
// checks and updates a second reader to the end: the wait holds no lock that the other reader's
// commands need. (Were one held, this test would never finish.)
TEST(DeviceSpeed, AThreadWaitingForItsReaderHoldsUpNoOtherReader) {
  SleepHookClock realClock;
  auto created = EmulatedSystem::CreateAtDeviceSpeed(OldReaders(2, 1), realClock);
  ASSERT_TRUE(created.system) << created.error;
  EmulatedSystem& computer = *created.system;
  MessageId secondReader = -1;
  realClock.OnFirstSleep(
      [&] { std::thread([&] { secondReader = CheckAndUpdate(computer, 1); }).join(); });

  EXPECT_EQ(CheckAndUpdate(computer, 0), 0);
  EXPECT_EQ(secondReader, 0);

  const auto oneAfterTheOther = MakeSystem(OldReaders(2, 1));
  ASSERT_EQ(CheckAndUpdate(*oneAfterTheOther, 0), 0);
  ASSERT_EQ(CheckAndUpdate(*oneAfterTheOther, 1), 0);
  ExpectSameStorage(computer, *oneAfterTheOther);
}

}  // namespace
}  // namespace kq::test
