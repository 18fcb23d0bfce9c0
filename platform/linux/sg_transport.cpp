#include "platform/linux/sg_transport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "platform/linux/device_holder.h"
#include "ports/device_text.h"

namespace kq {
namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;

uint32_t TimeoutMs(uint32_t seconds) {
  constexpr uint32_t kLongest = std::numeric_limits<uint32_t>::max();
  return seconds > kLongest / kMillisecondsPerSecond ? kLongest : seconds * kMillisecondsPerSecond;
}

int Direction(const ScsiCommand& command) {
  switch (command.direction) {
    case DataDirection::kIn:
      return SG_DXFER_FROM_DEV;
    case DataDirection::kOut:
      return SG_DXFER_TO_DEV;
    case DataDirection::kNone:
      break;
  }
  return SG_DXFER_NONE;
}

// The descriptors of the nodes this process has claimed, by path: its own commands to a claimed
// node must go through that descriptor (any other open of the node fails while it is held).
class ClaimedNodes {
 public:
  static ClaimedNodes& Instance() {
    // Never destroyed: a detached worker may still end a claim while the process exits.
    static auto* nodes = new ClaimedNodes;
    return *nodes;
  }
  void Add(const std::string& path, int fd) {
    std::lock_guard hold(lock_);
    fds_[path] = fd;
  }
  void Remove(const std::string& path) {
    std::lock_guard hold(lock_);
    fds_.erase(path);
  }
  // A descriptor of its own onto the claimed node, or -1 when this process has not claimed it.
  int Duplicate(const std::string& path) {
    std::lock_guard hold(lock_);
    const auto found = fds_.find(path);
    return found == fds_.end() ? -1 : fcntl(found->second, F_DUPFD_CLOEXEC, 0);
  }

 private:
  std::mutex lock_;
  std::map<std::string, int> fds_;
};

class SgClaim final : public DiskClaim {
 public:
  SgClaim(std::string path, int fd) : path_(std::move(path)), fd_(fd) {
    ClaimedNodes::Instance().Add(path_, fd_);
  }
  ~SgClaim() override {
    ClaimedNodes::Instance().Remove(path_);
    close(fd_);
  }
  SgClaim(const SgClaim&) = delete;
  SgClaim& operator=(const SgClaim&) = delete;

 private:
  const std::string path_;
  const int fd_;
};

class SgIoDevice final : public ScsiDevice {
 public:
  explicit SgIoDevice(int fd) : fd_(fd) {}
  SgIoDevice(const SgIoDevice&) = delete;
  SgIoDevice& operator=(const SgIoDevice&) = delete;
  ~SgIoDevice() override { close(fd_); }

  ScsiOutcome Execute(const ScsiCommand& command) override {
    std::array<uint8_t, kSenseBytes> sense{};
    auto header = MakeSgIoHeader(command, sense);
    if (!header)
      return ScsiOutcome::Failed(ScsiFailure::kRefused);
    // No retry on EINTR: the command may already have reached the controller, and sending a
    // flash write or erase twice is not harmless.
    if (ioctl(fd_, SG_IO, &*header) != 0) {
      const int error = errno;
      return ScsiOutcome::Failed(FailureOfErrno(error), error);
    }
    return SgIoOutcome(*header);
  }

 private:
  const int fd_;
};

}  // namespace

std::optional<sg_io_hdr_t> MakeSgIoHeader(const ScsiCommand& command, std::span<uint8_t> sense) {
  if (command.cdb.empty() || command.cdb.size() > 16)
    return std::nullopt;
  const bool hasData = command.direction != DataDirection::kNone;
  if (hasData == command.data.empty())
    return std::nullopt;

  sg_io_hdr_t header;
  std::memset(&header, 0, sizeof(header));
  header.interface_id = 'S';
  // The driver only reads the command block.
  header.cmdp = const_cast<unsigned char*>(command.cdb.data());
  header.cmd_len = static_cast<unsigned char>(command.cdb.size());
  header.dxfer_direction = Direction(command);
  header.dxferp = hasData ? command.data.data() : nullptr;
  header.dxfer_len = static_cast<unsigned int>(command.data.size());
  header.sbp = sense.data();
  header.mx_sb_len = static_cast<unsigned char>(std::min<std::size_t>(sense.size(), 255));
  header.timeout = TimeoutMs(command.timeoutSeconds);
  return header;
}

ScsiOutcome SgIoOutcome(const sg_io_hdr_t& header) {
  const uint16_t driver = header.driver_status & kSgDriverStatusMask;
  if (header.host_status == kSgHostOk && (driver == kSgDriverOk || driver == kSgDriverSense))
    return ScsiOutcome::Answered(header.status);
  switch (header.host_status) {
    case kSgHostTimeOut:
      return ScsiOutcome::Failed(ScsiFailure::kTimeout, header.host_status);
    case kSgHostNoConnect:
    case kSgHostBadTarget:
      return ScsiOutcome::Failed(ScsiFailure::kGone, header.host_status);
    default:
      return ScsiOutcome::Failed(ScsiFailure::kIoError, header.host_status != 0
                                                            ? header.host_status
                                                            : header.driver_status);
  }
}

ScsiFailure FailureOfErrno(int error) {
  switch (error) {
    case EBUSY:
      return ScsiFailure::kBusy;
    case EACCES:
    case EPERM:
      return ScsiFailure::kNoAccess;
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return ScsiFailure::kGone;
    default:
      return ScsiFailure::kIoError;
  }
}

OpenedDisk SgIoTransport::Open(std::u16string_view diskPath) {
  const std::string path = Utf16ToUtf8(diskPath);
  // A zero inside the path would make open() use only the part before it.
  if (path.empty() || path.find('\0') != std::string::npos)
    return {nullptr, ScsiOutcome::Failed(ScsiFailure::kGone, path.empty() ? ENOENT : EINVAL)};
  if (const int claimed = ClaimedNodes::Instance().Duplicate(path); claimed >= 0)
    return {std::make_unique<SgIoDevice>(claimed), {}};
  // O_NONBLOCK keeps the open from waiting for a busy sg node (another program's claim): it fails
  // with EBUSY at once. SG_IO itself still waits for the command to complete.
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return {nullptr, ScsiOutcome::Failed(FailureOfErrno(error), error)};
  }
  return {std::make_unique<SgIoDevice>(fd), {}};
}

bool IsGenericScsiNode(std::string_view path) {
  constexpr std::string_view kPrefix = "/dev/sg";
  return path.size() > kPrefix.size() && path.starts_with(kPrefix) &&
         path.find_first_not_of("0123456789", kPrefix.size()) == std::string_view::npos;
}

std::unique_ptr<DiskClaim> SgIoTransport::Claim(std::u16string_view diskPath,
                                                ClaimRefusal& refusal) {
  const std::string path = Utf16ToUtf8(diskPath);
  if (!IsGenericScsiNode(path))
    return std::make_unique<DiskClaim>();
  // The sg driver grants O_EXCL only to a writer, and only while nobody else has the node open.
  const int fd = open(path.c_str(), O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    refusal.outcome = ScsiOutcome::Failed(FailureOfErrno(error), error);
    refusal.busy = error == EBUSY;
    if (refusal.busy)
      refusal.holderPid = OtherProcessHolding(path).value_or(0);
    return nullptr;
  }
  return std::make_unique<SgClaim>(path, fd);
}

}  // namespace kq
