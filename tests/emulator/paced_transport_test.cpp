#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "emulator/paced_transport.h"
#include "emulator_test_support.h"

namespace kq::test {
namespace {

// Every command costs the virtual time the test sets before it.
class TimedTransport final : public ScsiTransport {
 public:
  explicit TimedTransport(ManualClock& virtualClock) : clock_(virtualClock) {}
  OpenedDisk Open(std::u16string_view) override { return {std::make_unique<Device>(*this), {}}; }
  double nextCommandMs = 0;

 private:
  class Device final : public ScsiDevice {
   public:
    explicit Device(TimedTransport& transport) : transport_(transport) {}
    ScsiOutcome Execute(const ScsiCommand&) override {
      transport_.clock_.nowMs += transport_.nextCommandMs;
      return ScsiOutcome::Answered(0);
    }

   private:
    TimedTransport& transport_;
  };
  ManualClock& clock_;
};

TEST(PacedTransportTest, RealTimeCatchesUpWithTheEmulatedReaderButNotWithIdleTime) {
  ManualClock virtualClock;
  ManualClock realClock;
  TimedTransport emulated(virtualClock);
  PacedTransport paced(emulated, virtualClock, realClock);
  auto device = paced.Open(u"disk").device;
  ASSERT_TRUE(device);
  const auto command = [&](double virtualMs) {
    emulated.nextCommandMs = virtualMs;
    device->Execute(ScsiCommand{});
  };

  command(0.125);  // the first command only sets where the clocks meet
  EXPECT_TRUE(realClock.sleeps.empty());

  command(2000);  // a chip erase as the tool polls it
  EXPECT_EQ(realClock.sleeps, (std::vector<uint32_t>{2000}));

  command(0.4);  // fractions add up before they are slept
  command(0.4);
  command(0.4);
  EXPECT_EQ(realClock.sleeps, (std::vector<uint32_t>{2000, 1}));

  realClock.nowMs += 60'000;  // the user read a box for a minute
  command(5);
  command(5);
  EXPECT_EQ(realClock.sleeps, (std::vector<uint32_t>{2000, 1, 5}))
      << "time the user spent does not pay for the commands after it";
}

}  // namespace
}  // namespace kq::test
