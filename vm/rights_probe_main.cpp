// kq4806-rights-probe NODE [--user UID:GID]: what a process may do with the generic SCSI node
// NODE of a reader, as one JSON object. For each way of opening NODE, for reading and writing
// and for reading only: the open's errno, and when it opened, the outcome of two commands sent
// through SG_IO: INQUIRY, a standard command, and the controller's identify command, a vendor
// command. Neither command changes the reader. Started as root, --user first becomes that user,
// with no supplementary groups.
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "device/pass_through.h"
#include "device/vendor_command_blocks.h"
#include "device/vendor_commands.h"
#include "platform/linux/sg_transport.h"

namespace {

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kInquiryLength = 36;

// One command with data in; its outcome as a JSON object.
std::string Send(int fd, std::span<const uint8_t> cdb, std::span<uint8_t> data) {
  kq::ScsiCommand command;
  command.cdb = cdb;
  command.direction = kq::DataDirection::kIn;
  command.data = data;
  command.timeoutSeconds = kq::kCommandTimeoutSeconds;
  std::array<uint8_t, kq::kSenseBytes> sense{};
  auto header = kq::MakeSgIoHeader(command, sense);
  if (!header)
    return "null";
  const int result = ioctl(fd, SG_IO, &*header);
  const int error = result != 0 ? errno : 0;
  const kq::ScsiOutcome outcome = result == 0
                                      ? kq::SgIoOutcome(*header)
                                      : kq::ScsiOutcome::Failed(kq::FailureOfErrno(error), error);
  const bool succeeded = outcome.answered() && outcome.scsiStatus == kq::kScsiStatusGood;
  char text[160];
  std::snprintf(text, sizeof text,
                "{\"ioctl\":%d,\"errno\":%d,\"status\":%u,\"failure\":\"%s\",\"succeeded\":%s}",
                result, error, header->status, kq::ScsiFailureName(outcome.failure),
                succeeded ? "true" : "false");
  return text;
}

// The open of NODE with ACCESS (O_RDWR or O_RDONLY) and the two commands through it.
std::string TryAccess(const char* node, int access) {
  const int fd = open(node, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return "{\"open\":" + std::to_string(errno) + "}";
  const std::array<uint8_t, 6> inquiry = {kInquiry, 0, 0, 0, kInquiryLength, 0};
  std::array<uint8_t, kInquiryLength> inquiryData{};
  const kq::CommandBlock identify = kq::IdentifyCommandBlock();
  kq::IdentifyReply identifyData{};
  std::string outcome =
      "{\"open\":0,\"inquiry\":" + Send(fd, inquiry, inquiryData) + ",\"identify\":" +
      Send(fd, std::span(identify.bytes).first(identify.length), identifyData.bytes) + "}";
  close(fd);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned uid = 0;
  unsigned gid = 0;
  const bool asUser = argc == 4 && std::strcmp(argv[2], "--user") == 0 &&
                      std::sscanf(argv[3], "%u:%u", &uid, &gid) == 2;
  if (argc != 2 && !asUser) {
    std::fprintf(stderr, "usage: kq4806-rights-probe /dev/sgN [--user UID:GID]\n");
    return 2;
  }
  if (asUser && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                 setresuid(uid, uid, uid) != 0)) {
    std::fprintf(stderr, "kq4806-rights-probe: cannot become %u:%u: %s\n", uid, gid,
                 std::strerror(errno));
    return 1;
  }
  std::printf("{\"uid\":%u,\"readWrite\":%s,\"readOnly\":%s}\n", static_cast<unsigned>(geteuid()),
              TryAccess(argv[1], O_RDWR).c_str(), TryAccess(argv[1], O_RDONLY).c_str());
  return 0;
}
