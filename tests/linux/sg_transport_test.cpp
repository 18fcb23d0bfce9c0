#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <string>

#include "platform/linux/sg_transport.h"
#include "ports/device_text.h"
#include "test_support.h"

namespace kq {
namespace {

// A request as the vendor commands build it: zero-filled, target 1, 32 bytes of sense, 5 s.
PassThroughRequest VendorRequest(uint8_t cdbLength = 16) {
  PassThroughRequest request{};
  request.Length = kScsiPassThroughDirectSize;
  request.TargetId = 1;
  request.CdbLength = cdbLength;
  request.SenseInfoLength = 32;
  request.TimeOutValue = 5;
  request.SenseInfoOffset = offsetof(PassThroughRequest, SenseInfo);
  for (uint8_t i = 0; i < cdbLength; ++i)
    request.Cdb[i] = static_cast<uint8_t>(0xE0 + i);
  return request;
}

TEST(SgIoHeaderTest, CarriesCommandBlockSenseAreaAndTimeout) {
  for (const uint8_t cdbLength : {uint8_t{8}, uint8_t{9}, uint8_t{16}}) {
    SCOPED_TRACE(cdbLength);
    auto request = VendorRequest(cdbLength);
    const auto header = MakeSgIoHeader(request);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->interface_id, 'S');
    EXPECT_EQ(header->cmdp, request.Cdb);
    EXPECT_EQ(header->cmd_len, cdbLength);
    EXPECT_EQ(header->sbp, request.SenseInfo);
    EXPECT_EQ(header->mx_sb_len, 32);
    EXPECT_EQ(header->timeout, 5000u);
  }
}

TEST(SgIoHeaderTest, DirectionFollowsDataInAndLength) {
  uint8_t buffer[512] = {};
  struct Case {
    const char* what;
    uint8_t dataIn;
    uint32_t length;
    void* data;
    int direction;
  };
  const Case cases[] = {
      {"read from the controller", kScsiIoctlDataIn, 20, buffer, SG_DXFER_FROM_DEV},
      {"two-byte read", kScsiIoctlDataIn, 2, buffer, SG_DXFER_FROM_DEV},
      {"write to the controller", kScsiIoctlDataOut, 512, buffer, SG_DXFER_TO_DEV},
      {"no data phase", kScsiIoctlDataOut, 0, nullptr, SG_DXFER_NONE},
      {"data in without data", kScsiIoctlDataIn, 0, nullptr, SG_DXFER_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto request = VendorRequest();
    request.DataIn = c.dataIn;
    request.DataTransferLength = c.length;
    request.DataBuffer = c.data;
    const auto header = MakeSgIoHeader(request);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->dxfer_direction, c.direction);
    EXPECT_EQ(header->dxfer_len, c.length);
    EXPECT_EQ(header->dxferp, c.data);
  }
}

TEST(SgIoHeaderTest, RefusesRequestsItCannotCarry) {
  uint8_t buffer[16] = {};
  struct Case {
    const char* what;
    void (*spoil)(PassThroughRequest&);
  };
  const Case cases[] = {
      {"empty command block", [](PassThroughRequest& r) { r.CdbLength = 0; }},
      {"command block longer than 16", [](PassThroughRequest& r) { r.CdbLength = 17; }},
      {"unspecified direction", [](PassThroughRequest& r) { r.DataIn = 2; }},
      {"data length without a buffer", [](PassThroughRequest& r) { r.DataBuffer = nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto request = VendorRequest();
    request.DataIn = kScsiIoctlDataIn;
    request.DataTransferLength = sizeof(buffer);
    request.DataBuffer = buffer;
    c.spoil(request);
    EXPECT_FALSE(MakeSgIoHeader(request).has_value());
  }
}

TEST(SgIoHeaderTest, SenseLengthAndTimeoutStayInRange) {
  struct Case {
    uint8_t senseLength;
    uint32_t seconds;
    unsigned char maxSense;
    uint32_t timeoutMs;
  };
  constexpr uint32_t kLongest = std::numeric_limits<uint32_t>::max();
  const Case cases[] = {
      {0, 0, 0, 0},
      {18, 1, 18, 1000},
      {255, 4294967, 32, 4294967000u},  // the sense area has room for 32 bytes only
      {32, 4294968, 32, kLongest},      // seconds beyond what fits in milliseconds saturate
      {32, kLongest, 32, kLongest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    auto request = VendorRequest();
    request.SenseInfoLength = c.senseLength;
    request.TimeOutValue = c.seconds;
    const auto header = MakeSgIoHeader(request);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->mx_sb_len, c.maxSense);
    EXPECT_EQ(header->timeout, c.timeoutMs);
  }
}

TEST(SgIoResultTest, HostAndDriverStatusDecideTheCallAndStatusByteIsKept) {
  struct Case {
    const char* what;
    uint16_t host;
    uint16_t driver;
    uint8_t status;
    bool succeeded;
  };
  const Case cases[] = {
      {"good", kSgHostOk, kSgDriverOk, 0x00, true},
      {"condition met", kSgHostOk, kSgDriverOk, 0x04, true},
      {"check condition with sense", kSgHostOk, kSgDriverSense, 0x02, true},
      {"sense with a retry suggestion", kSgHostOk, kSgDriverSense | 0x10, 0x02, true},
      {"busy", kSgHostOk, kSgDriverOk, 0x08, true},
      {"no connection", 0x01, kSgDriverOk, 0x00, false},
      {"host time-out", 0x03, kSgDriverOk, 0x00, false},
      {"bus reset", 0x08, kSgDriverOk, 0x00, false},
      {"driver error", kSgHostOk, 0x04, 0x00, false},
      {"driver time-out", kSgHostOk, 0x06, 0x00, false},
      {"host error despite sense", 0x07, kSgDriverSense, 0x02, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sg_io_hdr_t header{};
    header.host_status = c.host;
    header.driver_status = c.driver;
    header.status = c.status;
    header.masked_status = static_cast<unsigned char>(c.status >> 1);
    auto request = VendorRequest();
    request.ScsiStatus = 0xAA;
    EXPECT_EQ(ApplySgIoResult(header, request), c.succeeded);
    EXPECT_EQ(request.ScsiStatus, c.status);
  }
}

TEST(SgIoTransportTest, OpenOfAMissingNodeFailsAndIsRecorded) {
  SgIoTransport transport;
  EXPECT_EQ(transport.Open(u"/dev/kq-no-such-sg-node"), nullptr);
  const auto failure = transport.LastFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->step, SgIoStep::kOpen);
  EXPECT_EQ(failure->error, ENOENT);
  EXPECT_EQ(failure->path, "/dev/kq-no-such-sg-node");
  EXPECT_FALSE(transport.LastPermissionFailure().has_value());
}

TEST(SgIoTransportTest, PathWithAZeroInsideIsNotCutShort) {
  SgIoTransport transport;
  EXPECT_EQ(transport.Open(std::u16string(u"/dev/null\0/sg0", 14)), nullptr);
  EXPECT_EQ(transport.Open(u""), nullptr);
}

TEST(SgIoTransportTest, NodesThatAreNotScsiFailTheCall) {
  test::TempDirectory base;
  std::ofstream(base / "disk") << "not a disk";
  for (const std::string& path : {std::string("/dev/null"), base / "disk"}) {
    SCOPED_TRACE(path);
    SgIoTransport transport;
    const auto device = transport.Open(Utf8ToUtf16(path));
    ASSERT_NE(device, nullptr);
    uint8_t reply[20] = {};
    auto request = VendorRequest();
    request.DataIn = kScsiIoctlDataIn;
    request.DataTransferLength = sizeof(reply);
    request.DataBuffer = reply;
    request.ScsiStatus = 0xAA;
    EXPECT_FALSE(device->Execute(request));
    EXPECT_EQ(request.ScsiStatus, 0xAA);
    const auto failure = transport.LastFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, SgIoStep::kCommand);
    EXPECT_EQ(failure->path, path);
  }
}

TEST(SgIoTransportTest, PermissionFailureIsKeptForTheUser) {
  test::TempDirectory base;
  const std::string path = base / "sg9";
  std::ofstream(path) << "";
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // The node refuses the open; a later failure of another kind must not hide the reason.
  const auto openAsUnprivilegedUser = [&path] {
    SgIoTransport transport;
    if (transport.Open(Utf8ToUtf16(path)) != nullptr)
      return 1;
    if (transport.Open(u"/dev/kq-no-such-sg-node") != nullptr)
      return 2;
    const auto denied = transport.LastPermissionFailure();
    const auto last = transport.LastFailure();
    if (!denied || denied->step != SgIoStep::kOpen || denied->error != EACCES)
      return 3;
    if (denied->path != path)
      return 4;
    return last && last->error == ENOENT ? 0 : 5;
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
  EXPECT_TRUE(IsPermissionError(EPERM));
  EXPECT_FALSE(IsPermissionError(ENOTTY));
}

}  // namespace
}  // namespace kq
