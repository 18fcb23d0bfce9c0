/*
 * Table tests for three name helpers: USB device names, USB interface names, and the flattening of
 * SCSI host and target levels in a path. Each case prints its input when it fails.
 */
#include "platform/linux/sysfs_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kq::sysfs {
namespace {

// An accepted name gives the bus and then each port, so "3-1.4.2" gives {3, 1, 4, 2}; a port
// written with leading zeros, an empty or doubled part, a sign, or a value past the uint32_t range
// gives nullopt.
TEST(SysfsNames, UsbDeviceNamesGiveBusAndPortsAndNothingElse) {
  const struct {
    const char* name;
    std::optional<std::vector<uint32_t>> numbers;
  } cases[] = {
      {"1-2", std::vector<uint32_t>{1, 2}},
      {"3-1.4.2", std::vector<uint32_t>{3, 1, 4, 2}},
      {"1-10", std::vector<uint32_t>{1, 10}},
      {"usb1", std::nullopt},
      {"1-2:1.0", std::nullopt},
      {"1-0050", std::nullopt},  // an I2C client, not a USB device
      {"1-", std::nullopt},
      {"-2", std::nullopt},
      {"1-2..3", std::nullopt},
      {"1-+2", std::nullopt},
      {"1-99999999999", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseUsbDeviceName(c.name), c.numbers) << c.name;
}

TEST(SysfsNames, InterfaceNamesNeedADeviceAndTwoNumbers) {
  // The result holds the two numbers after the colon, so "1-2:1.3" gives {1, 3}; port 0 is
  // accepted here.
  EXPECT_EQ(ParseUsbInterfaceName("1-2:1.3"), (UsbInterfaceName{1, 3}));
  EXPECT_EQ(ParseUsbInterfaceName("1-0:1.0"), (UsbInterfaceName{1, 0}));  // a root hub's
  for (const char* name : {"1-2", "usb1:1.0", "1-2:1", "1-2:1.0.0", "6:0:0:0"}) {
    EXPECT_EQ(ParseUsbInterfaceName(name), std::nullopt) << name;
  }
}

// hostN and targetN:C:T are dropped only when the host number equals the target's first number and
// the target's three numbers begin the LUN name below it. A mismatch at either level, or a target
// with no LUN below it, leaves the path unchanged.
TEST(SysfsNames, OnlyMatchingHostAndTargetLevelsAreFlattened) {
  const struct {
    const char* path;
    const char* flat;
  } cases[] = {
      {"usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:1", "usb1/1-2/1-2:1.0/6:0:0:1"},
      {"ata1/host0/target0:0:0/0:0:0:0", "ata1/0:0:0:0"},
      {"a/host6/target7:0:0/7:0:0:0", "a/host6/target7:0:0/7:0:0:0"},
      {"a/host6/target6:0:1/6:0:0:0", "a/host6/target6:0:1/6:0:0:0"},
      {"a/host6/target6:0:0", "a/host6/target6:0:0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FlattenScsiLevels(c.path), c.flat) << c.path;
}

}  // namespace
}  // namespace kq::sysfs
