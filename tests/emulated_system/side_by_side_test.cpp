#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/enumerate_devices.h"
#include "platform/common/steady_clock.h"
#include "reader_update.h"
#include "system_test_support.h"

namespace kq::test {
namespace {

struct SideBySideCase {
  const char* name;
  std::size_t readers;
  uint8_t chipType;
  bool atDeviceSpeed;  // real time: only for updates that take milliseconds
};

// Each reader checked and updated on a thread of its own, as `update --all` does, while another
// thread keeps looking for readers: every reader ends with exactly the storage it has after the
// same updates one after the other, and nothing races (the ThreadSanitizer build runs this).
class SideBySideTest : public ::testing::TestWithParam<SideBySideCase> {};

TEST_P(SideBySideTest, EveryReaderEndsAsAfterUpdatesOneAfterTheOther) {
  const SideBySideCase& param = GetParam();
  const EmulatorSetup setup = OldReaders(param.readers, param.chipType);
  const auto oneAfterTheOther = MakeSystem(setup);
  for (std::size_t reader = 0; reader < param.readers; ++reader)
    ASSERT_EQ(CheckAndUpdate(*oneAfterTheOther, reader), 0) << "reader " << reader;

  SteadyClock realClock;
  auto created = param.atDeviceSpeed ? EmulatedSystem::CreateAtDeviceSpeed(setup, realClock)
                                     : EmulatedSystem::Create(setup);
  ASSERT_TRUE(created.system) << created.error;
  EmulatedSystem& computer = *created.system;
  const auto before = AllStorage(computer);

  std::atomic<bool> updating{true};
  std::thread discovery([&] {
    do {
      DeviceList found;
      EnumerateDevices(computer.ports(), found);
      FreeDeviceList(found);
      std::this_thread::yield();
    } while (updating.load());
  });
  std::vector<MessageId> results(param.readers, -1);
  std::vector<std::thread> updates;
  for (std::size_t reader = 0; reader < param.readers; ++reader)
    updates.emplace_back([&, reader] { results[reader] = CheckAndUpdate(computer, reader); });
  for (std::thread& update : updates)
    update.join();
  updating.store(false);
  discovery.join();

  EXPECT_EQ(results, std::vector<MessageId>(param.readers, 0));
  ExpectSameStorage(computer, *oneAfterTheOther);
  const auto after = AllStorage(computer);
  for (std::size_t reader = 0; reader < param.readers; ++reader)
    EXPECT_TRUE(after[reader] != before[reader]) << "reader " << reader << " was not written";
}

INSTANTIATE_TEST_SUITE_P(Readers, SideBySideTest,
                         ::testing::Values(SideBySideCase{"fourFlashReaders", 4, 1, false},
                                           SideBySideCase{"twoSectorReaders", 2, 2, false},
                                           SideBySideCase{"fourSectorReadersAtDeviceSpeed", 4, 2,
                                                          true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kq::test
