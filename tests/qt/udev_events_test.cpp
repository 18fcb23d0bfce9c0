#include <gtest/gtest.h>

#include <optional>

#include "platform/qt/udev_device_monitor.h"

namespace kq {
namespace {

constexpr const char* kUsbDevice = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
constexpr const char* kUsbReaderSg =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/scsi_generic/sg1";
constexpr const char* kUsbReaderDisk =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
constexpr const char* kSataDisk =
    "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
constexpr const char* kSataSg =
    "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/scsi_generic/sg0";

struct EventCase {
  UdevEvent event;
  std::optional<DeviceChange> change;
};

TEST(UdevEventsTest, UsbDevicesAndTheirStorageNodesCountOtherEventsDoNot) {
  const EventCase cases[] = {
      {{"add", "usb", "usb_device", kUsbDevice}, DeviceChange::kArrived},
      {{"remove", "usb", "usb_device", kUsbDevice}, DeviceChange::kRemoved},
      {{"bind", "usb", "usb_device", kUsbDevice}, std::nullopt},
      {{"change", "usb", "usb_device", kUsbDevice}, std::nullopt},
      {{"add", "usb", "usb_interface", kUsbDevice}, std::nullopt},
      // The reader's disk comes a while after its USB device.
      {{"add", "scsi_generic", "", kUsbReaderSg}, DeviceChange::kArrived},
      {{"remove", "scsi_generic", "", kUsbReaderSg}, DeviceChange::kRemoved},
      {{"add", "block", "disk", kUsbReaderDisk}, DeviceChange::kArrived},
      {{"add", "block", "partition", kUsbReaderDisk}, std::nullopt},
      {{"change", "block", "disk", kUsbReaderDisk}, std::nullopt},
      // Disks that are not on USB.
      {{"add", "block", "disk", kSataDisk}, std::nullopt},
      {{"add", "scsi_generic", "", kSataSg}, std::nullopt},
      {{"add", "block", "disk", "/devices/virtual/block/loop0"}, std::nullopt},
  };
  for (const EventCase& c : cases) {
    EXPECT_EQ(DeviceChangeFor(c.event), c.change)
        << c.event.action << " " << c.event.subsystem << "/" << c.event.devtype << " "
        << c.event.devpath;
  }
}

TEST(UdevEventsTest, OnlyAUsbControllerDirectoryMakesAPathUsb) {
  EXPECT_TRUE(DevicePathBelowUsb("/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1:1.0"));
  EXPECT_FALSE(DevicePathBelowUsb("/devices/virtual/usbmon/usbmon0"));
  EXPECT_FALSE(DevicePathBelowUsb("/devices/platform/usb/disk"));
  EXPECT_FALSE(DevicePathBelowUsb("/devices/pci0000:00/usb1"));
}

}  // namespace
}  // namespace kq
