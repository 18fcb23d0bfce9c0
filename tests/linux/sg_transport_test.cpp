#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/linux/sg_transport.h"
#include "ports/device_text.h"
#include "test_support.h"

namespace kq {
namespace {

// A command as the vendor commands build it: its block, its data phase, 5 s.
struct VendorCommand {
  explicit VendorCommand(std::size_t cdbLength = 16) : cdb(cdbLength) {
    for (std::size_t i = 0; i < cdbLength; ++i)
      cdb[i] = static_cast<uint8_t>(0xE0 + i);
    command.cdb = cdb;
    command.timeoutSeconds = 5;
  }
  std::vector<uint8_t> cdb;
  ScsiCommand command;
};

TEST(SgIoHeaderTest, CarriesCommandBlockSenseAreaAndTimeout) {
  for (const std::size_t cdbLength : {8u, 9u, 16u}) {
    SCOPED_TRACE(cdbLength);
    VendorCommand vendor(cdbLength);
    std::array<uint8_t, kSenseBytes> sense{};
    const auto header = MakeSgIoHeader(vendor.command, sense);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->interface_id, 'S');
    EXPECT_EQ(header->cmdp, vendor.cdb.data());
    EXPECT_EQ(header->cmd_len, cdbLength);
    EXPECT_EQ(header->sbp, sense.data());
    EXPECT_EQ(header->mx_sb_len, 32);
    EXPECT_EQ(header->timeout, 5000u);
  }
}

TEST(SgIoHeaderTest, DirectionFollowsTheDataPhase) {
  uint8_t buffer[512] = {};
  struct Case {
    const char* what;
    DataDirection direction;
    uint32_t length;
    int sgDirection;
  };
  const Case cases[] = {
      {"read from the controller", DataDirection::kIn, 20, SG_DXFER_FROM_DEV},
      {"two-byte read", DataDirection::kIn, 2, SG_DXFER_FROM_DEV},
      {"write to the controller", DataDirection::kOut, 512, SG_DXFER_TO_DEV},
      {"no data phase", DataDirection::kNone, 0, SG_DXFER_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VendorCommand vendor;
    vendor.command.direction = c.direction;
    vendor.command.data = std::span(buffer, c.length);
    std::array<uint8_t, kSenseBytes> sense{};
    const auto header = MakeSgIoHeader(vendor.command, sense);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->dxfer_direction, c.sgDirection);
    EXPECT_EQ(header->dxfer_len, c.length);
    EXPECT_EQ(header->dxferp, c.length > 0 ? buffer : nullptr);
  }
}

TEST(SgIoHeaderTest, RefusesCommandsItCannotCarry) {
  std::array<uint8_t, 16> buffer{};
  const std::vector<uint8_t> longBlock(17, 0xE0);
  struct Case {
    const char* what;
    void (*spoil)(ScsiCommand&, std::span<const uint8_t> longBlock);
  };
  const Case cases[] = {
      {"empty command block", [](ScsiCommand& c, std::span<const uint8_t>) { c.cdb = {}; }},
      {"command block longer than 16",
       [](ScsiCommand& c, std::span<const uint8_t> longer) { c.cdb = longer; }},
      {"a data phase without data", [](ScsiCommand& c, std::span<const uint8_t>) { c.data = {}; }},
      {"data without a data phase",
       [](ScsiCommand& c, std::span<const uint8_t>) { c.direction = DataDirection::kNone; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VendorCommand vendor;
    vendor.command.direction = DataDirection::kIn;
    vendor.command.data = buffer;
    c.spoil(vendor.command, longBlock);
    std::array<uint8_t, kSenseBytes> sense{};
    EXPECT_FALSE(MakeSgIoHeader(vendor.command, sense).has_value());
  }
}

TEST(SgIoHeaderTest, SenseLengthAndTimeoutStayInRange) {
  struct Case {
    uint32_t seconds;
    uint32_t timeoutMs;
  };
  constexpr uint32_t kLongest = std::numeric_limits<uint32_t>::max();
  const Case cases[] = {
      {0, 0},
      {1, 1000},
      {4294967, 4294967000u},
      {4294968, kLongest},  // seconds beyond what fits in milliseconds saturate
      {kLongest, kLongest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    VendorCommand vendor;
    vendor.command.timeoutSeconds = c.seconds;
    std::array<uint8_t, 18> shortSense{};
    const auto header = MakeSgIoHeader(vendor.command, shortSense);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->mx_sb_len, 18);  // never more than the sense area holds
    EXPECT_EQ(header->timeout, c.timeoutMs);
  }
}

TEST(SgIoResultTest, HostAndDriverStatusDecideWhetherTheDeviceAnswered) {
  struct Case {
    const char* what;
    uint16_t host;
    uint16_t driver;
    uint8_t status;
    ScsiFailure failure;
  };
  const Case cases[] = {
      {"good", kSgHostOk, kSgDriverOk, 0x00, ScsiFailure::kNone},
      {"condition met", kSgHostOk, kSgDriverOk, 0x04, ScsiFailure::kNone},
      {"check condition with sense", kSgHostOk, kSgDriverSense, 0x02, ScsiFailure::kNone},
      {"sense with a retry suggestion", kSgHostOk, kSgDriverSense | 0x10, 0x02, ScsiFailure::kNone},
      {"busy", kSgHostOk, kSgDriverOk, 0x08, ScsiFailure::kNone},
      {"no connection", 0x01, kSgDriverOk, 0x00, ScsiFailure::kGone},
      {"host time-out", 0x03, kSgDriverOk, 0x00, ScsiFailure::kTimeout},
      {"bus reset", 0x08, kSgDriverOk, 0x00, ScsiFailure::kIoError},
      {"driver error", kSgHostOk, 0x04, 0x00, ScsiFailure::kIoError},
      {"driver time-out", kSgHostOk, 0x06, 0x00, ScsiFailure::kIoError},
      // A controller that restarts before its status reached the host.
      {"host error despite sense", 0x07, kSgDriverSense, 0x02, ScsiFailure::kIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sg_io_hdr_t header{};
    header.host_status = c.host;
    header.driver_status = c.driver;
    header.status = c.status;
    header.masked_status = static_cast<unsigned char>(c.status >> 1);
    const ScsiOutcome outcome = SgIoOutcome(header);
    EXPECT_EQ(outcome.failure, c.failure);
    if (outcome.answered())
      EXPECT_EQ(outcome.scsiStatus, c.status);
    else
      EXPECT_EQ(outcome.nativeCode, c.host != 0 ? c.host : c.driver);
  }
}

TEST(SgIoTransportTest, OpenOfAMissingNodeSaysTheNodeIsGone) {
  SgIoTransport transport;
  const OpenedDisk disk = transport.Open(u"/dev/kq-no-such-sg-node");
  EXPECT_EQ(disk.device, nullptr);
  EXPECT_EQ(disk.failure.failure, ScsiFailure::kGone);
  EXPECT_EQ(disk.failure.nativeCode, ENOENT);
}

TEST(SgIoTransportTest, PathWithAZeroInsideIsNotCutShort) {
  SgIoTransport transport;
  EXPECT_EQ(transport.Open(std::u16string(u"/dev/null\0/sg0", 14)).device, nullptr);
  EXPECT_EQ(transport.Open(u"").device, nullptr);
}

TEST(SgIoTransportTest, NodesThatAreNotScsiFailTheCall) {
  test::TempDirectory base;
  std::ofstream(base / "disk") << "not a disk";
  for (const std::string& path : {std::string("/dev/null"), base / "disk"}) {
    SCOPED_TRACE(path);
    SgIoTransport transport;
    const OpenedDisk disk = transport.Open(Utf8ToUtf16(path));
    ASSERT_NE(disk.device, nullptr);
    uint8_t reply[20] = {};
    VendorCommand vendor;
    vendor.command.direction = DataDirection::kIn;
    vendor.command.data = reply;
    const ScsiOutcome outcome = disk.device->Execute(vendor.command);
    EXPECT_FALSE(outcome.answered());
    EXPECT_NE(outcome.nativeCode, 0);
  }
}

TEST(SgIoTransportTest, NoRightsToTheNodeAreToldAsSuch) {
  test::TempDirectory base;
  const std::string path = base / "sg9";
  std::ofstream(path) << "";
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const auto openAsUnprivilegedUser = [&path] {
    SgIoTransport transport;
    const OpenedDisk disk = transport.Open(Utf8ToUtf16(path));
    if (disk.device != nullptr)
      return 1;
    return disk.failure.failure == ScsiFailure::kNoAccess && disk.failure.nativeCode == EACCES ? 0
                                                                                               : 2;
  };
  if (geteuid() == 0) {
    // Root opens any file; a child that has given up root meets the refusal.
    const pid_t child =
        test::StartChild([&] { return setuid(65534) == 0 ? openAsUnprivilegedUser() : 6; });
    EXPECT_EQ(test::WaitForChild(child), 0);
  } else {
    EXPECT_EQ(openAsUnprivilegedUser(), 0);
  }
  // Vendor commands without CAP_SYS_RAWIO come back from SG_IO with EPERM.
  EXPECT_EQ(FailureOfErrno(EPERM), ScsiFailure::kNoAccess);
  EXPECT_EQ(FailureOfErrno(EACCES), ScsiFailure::kNoAccess);
  EXPECT_EQ(FailureOfErrno(ENODEV), ScsiFailure::kGone);
  EXPECT_EQ(FailureOfErrno(ENOTTY), ScsiFailure::kIoError);
}

}  // namespace
}  // namespace kq
