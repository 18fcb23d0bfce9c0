#include "emulator/command_trace.h"

#include <gtest/gtest.h>

#include "emulator/usb_timing.h"
#include "emulator_test_support.h"

namespace kq::test {
namespace {

TEST(CommandTraceTest, FormatsOneEntryAsAJsonLine) {
  TraceEntry entry;
  entry.reader = 0;
  entry.cdb = SpiCdb(0xE7, {0x02, 0x00, 0x01, 0x00}, 256);
  entry.direction = DataDirection::kOut;
  entry.length = 256;
  entry.status = 0;
  entry.timeMs = 12.5;
  EXPECT_EQ(FormatTraceLine(entry),
            R"({"reader":0,"cdb":"e7 04 00 00 01 00 e6 1d 02 00 01 00 00 00 00 00",)"
            R"("dir":"out","length":256,"status":0,"t":12.5})");

  entry.reader = 1;
  entry.cdb = RestartCdb();
  entry.direction = DataDirection::kNone;
  entry.length = 0;
  entry.status.reset();
  entry.timeMs = 0.000571;
  EXPECT_EQ(FormatTraceLine(entry),
            R"({"reader":1,"cdb":"e2 52 53 54 43 e2 e6 1d","dir":"none","length":0,)"
            R"("status":null,"t":0.000571})");

  entry.direction = DataDirection::kIn;
  entry.status = 2;
  entry.timeMs = 3000;
  EXPECT_NE(FormatTraceLine(entry).find(R"("dir":"in","length":0,"status":2,"t":3000})"),
            std::string::npos);
}

// Each entry carries the time the command arrived; the command then costs its bus latency.
TEST(CommandTraceTest, ReaderRecordsArrivalTimesAndChargesUsbLatency) {
  VirtualClock clock;
  clock.SleepMs(10);
  CommandTrace trace;
  ReaderController reader(clock, 3, nullptr, nullptr);
  reader.AttachTrace(&trace, 2);
  Bytes reply(20);
  ASSERT_EQ(Send(reader, IdentifyCdb(), DataDirection::kIn, reply), 0);
  ASSERT_EQ(Send(reader, RestartCdb()), 0);
  ASSERT_EQ(Send(reader, {0x12}), 2);

  const auto entries = trace.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].reader, 2);
  EXPECT_EQ(entries[0].cdb, IdentifyCdb());
  EXPECT_EQ(entries[0].direction, DataDirection::kIn);
  EXPECT_EQ(entries[0].length, 20u);
  EXPECT_EQ(entries[0].status, 0);
  EXPECT_DOUBLE_EQ(entries[0].timeMs, 10.0);
  const double identifyMs = UsbCommandLatencyMs(20);
  EXPECT_NEAR(identifyMs, 0.125 + 20 / 35000.0, 1e-12);
  EXPECT_NEAR(entries[1].timeMs, 10.0 + identifyMs, 1e-6);
  EXPECT_NEAR(entries[2].timeMs, 10.0 + identifyMs + kUsbCommandOverheadMs, 1e-6);
  EXPECT_EQ(entries[2].status, 2);
  EXPECT_NEAR(clock.NowMs(), 10.0 + identifyMs + 2 * kUsbCommandOverheadMs, 1e-6);

  const std::string lines = trace.JsonLines();
  EXPECT_EQ(lines, FormatTraceLine(entries[0]) + "\n" + FormatTraceLine(entries[1]) + "\n" +
                       FormatTraceLine(entries[2]) + "\n");
}

TEST(VirtualClockTest, MovesOnlyForward) {
  VirtualClock clock;
  clock.SleepMs(5);
  clock.Advance(0.25);
  clock.Advance(-3);
  EXPECT_DOUBLE_EQ(clock.NowMs(), 5.25);
}

}  // namespace
}  // namespace kq::test
