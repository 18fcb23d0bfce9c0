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
#include <string>

#include "device/pass_through.h"
#include "device/vendor_command_blocks.h"
#include "device/vendor_commands.h"
#include "platform/linux/sg_transport.h"

namespace {

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kInquiryLength = 36;

// One command with data in; its outcome as a JSON object.
std::string Send(int fd, const uint8_t* cdb, uint8_t cdbLength, uint32_t dataLength) {
  kq::PassThroughRequest request = kq::MakePassThroughRequest();
  std::memcpy(request.Cdb, cdb, cdbLength);
  request.CdbLength = cdbLength;
  request.DataIn = kq::kScsiIoctlDataIn;
  std::array<uint8_t, 256> data{};
  request.DataBuffer = data.data();
  request.DataTransferLength = dataLength;
  auto header = kq::MakeSgIoHeader(request);
  if (!header)
    return "null";
  const int result = ioctl(fd, SG_IO, &*header);
  const int error = result != 0 ? errno : 0;
  const bool succeeded =
      result == 0 && kq::ApplySgIoResult(*header, request) && header->status == 0;
  char text[128];
  std::snprintf(text, sizeof text, "{\"ioctl\":%d,\"errno\":%d,\"status\":%u,\"succeeded\":%s}",
                result, error, header->status, succeeded ? "true" : "false");
  return text;
}

// The open of NODE with ACCESS (O_RDWR or O_RDONLY) and the two commands through it.
std::string TryAccess(const char* node, int access) {
  const int fd = open(node, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return "{\"open\":" + std::to_string(errno) + "}";
  const uint8_t inquiry[6] = {kInquiry, 0, 0, 0, kInquiryLength, 0};
  const kq::CommandBlock identify = kq::IdentifyCommandBlock();
  std::string outcome =
      "{\"open\":0,\"inquiry\":" + Send(fd, inquiry, sizeof inquiry, kInquiryLength) +
      ",\"identify\":" +
      Send(fd, identify.bytes.data(), identify.length,
           static_cast<uint32_t>(kq::IdentifyReply{}.bytes.size())) +
      "}";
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
