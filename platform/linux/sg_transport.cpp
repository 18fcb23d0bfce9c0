#include "platform/linux/sg_transport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

#include "ports/device_text.h"

namespace kq {

class SgIoFailureLog {
 public:
  void Record(SgIoStep step, int error, const std::string& path) {
    const std::lock_guard guard(mutex_);
    last_ = SgIoFailure{step, error, path};
    if (IsPermissionError(error))
      lastPermission_ = last_;
  }

  std::optional<SgIoFailure> Last() const {
    const std::lock_guard guard(mutex_);
    return last_;
  }

  std::optional<SgIoFailure> LastPermission() const {
    const std::lock_guard guard(mutex_);
    return lastPermission_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<SgIoFailure> last_;
  std::optional<SgIoFailure> lastPermission_;
};

namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;

uint32_t TimeoutMs(uint32_t seconds) {
  constexpr uint32_t kLongest = std::numeric_limits<uint32_t>::max();
  return seconds > kLongest / kMillisecondsPerSecond ? kLongest : seconds * kMillisecondsPerSecond;
}

class SgIoDevice final : public ScsiDevice {
 public:
  SgIoDevice(int fd, std::string path, std::shared_ptr<SgIoFailureLog> failures)
      : fd_(fd), path_(std::move(path)), failures_(std::move(failures)) {}
  SgIoDevice(const SgIoDevice&) = delete;
  SgIoDevice& operator=(const SgIoDevice&) = delete;
  ~SgIoDevice() override { close(fd_); }

  bool Execute(PassThroughRequest& request) override {
    auto header = MakeSgIoHeader(request);
    if (!header)
      return false;
    // No retry on EINTR: the command may already have reached the controller, and sending a
    // flash write or erase twice is not harmless.
    if (ioctl(fd_, SG_IO, &*header) != 0) {
      failures_->Record(SgIoStep::kCommand, errno, path_);
      return false;
    }
    return ApplySgIoResult(*header, request);
  }

 private:
  const int fd_;
  const std::string path_;
  const std::shared_ptr<SgIoFailureLog> failures_;
};

}  // namespace

std::optional<sg_io_hdr_t> MakeSgIoHeader(PassThroughRequest& request) {
  if (request.CdbLength == 0 || request.CdbLength > sizeof(request.Cdb))
    return std::nullopt;
  if (request.DataIn != kScsiIoctlDataIn && request.DataIn != kScsiIoctlDataOut) {
    return std::nullopt;
  }
  const bool hasData = request.DataTransferLength != 0;
  if (hasData && request.DataBuffer == nullptr)
    return std::nullopt;

  sg_io_hdr_t header;
  std::memset(&header, 0, sizeof(header));
  header.interface_id = 'S';
  header.cmdp = request.Cdb;
  header.cmd_len = request.CdbLength;
  header.dxfer_direction = !hasData                             ? SG_DXFER_NONE
                           : request.DataIn == kScsiIoctlDataIn ? SG_DXFER_FROM_DEV
                                                                : SG_DXFER_TO_DEV;
  header.dxferp = hasData ? request.DataBuffer : nullptr;
  header.dxfer_len = request.DataTransferLength;
  header.sbp = request.SenseInfo;
  header.mx_sb_len = static_cast<unsigned char>(
      std::min<size_t>(request.SenseInfoLength, sizeof(request.SenseInfo)));
  header.timeout = TimeoutMs(request.TimeOutValue);
  return header;
}

bool ApplySgIoResult(const sg_io_hdr_t& header, PassThroughRequest& request) {
  request.ScsiStatus = header.status;
  const uint16_t driver = header.driver_status & kSgDriverStatusMask;
  return header.host_status == kSgHostOk && (driver == kSgDriverOk || driver == kSgDriverSense);
}

bool IsPermissionError(int error) {
  return error == EACCES || error == EPERM;
}

SgIoTransport::SgIoTransport() : failures_(std::make_shared<SgIoFailureLog>()) {}

SgIoTransport::~SgIoTransport() = default;

std::unique_ptr<ScsiDevice> SgIoTransport::Open(std::u16string_view diskPath) {
  std::string path = Utf16ToUtf8(diskPath);
  // A zero inside the path would make open() use only the part before it.
  if (path.empty() || path.find('\0') != std::string::npos) {
    failures_->Record(SgIoStep::kOpen, path.empty() ? ENOENT : EINVAL, path);
    return nullptr;
  }
  // O_NONBLOCK keeps the open from waiting for a busy sg node; SG_IO itself still waits for the
  // command to complete.
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    failures_->Record(SgIoStep::kOpen, errno, path);
    return nullptr;
  }
  return std::make_unique<SgIoDevice>(fd, std::move(path), failures_);
}

std::optional<SgIoFailure> SgIoTransport::LastFailure() const {
  return failures_->Last();
}

std::optional<SgIoFailure> SgIoTransport::LastPermissionFailure() const {
  return failures_->LastPermission();
}

}  // namespace kq
