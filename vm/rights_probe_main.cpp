// kq4806-rights-probe NODE [--user UID:GID] [--lock-dir DIR]: what a process may do with the
// generic SCSI node NODE of a reader, as one JSON object. For each way of opening NODE, for
// reading and writing and for reading only: the open's errno, and when it opened, the outcome of
// two commands sent through SG_IO: INQUIRY, a standard command, and the controller's identify
// command, a vendor command. Neither command changes the reader. With --lock-dir, also whether
// the process may open the lock directory DIR, create a lock file in it, and make a directory of
// its own beside it (what it creates, it removes again). Started as root, --user first becomes
// that user, with no supplementary groups.
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// The errno of a call that returned a descriptor, 0 when it succeeded; the descriptor is closed.
int ErrnoClosing(int fd) {
  if (fd < 0)
    return errno;
  close(fd);
  return 0;
}

// The lock directory DIR: its open, a lock file created in it, and a directory made beside it.
std::string TryLockDirectory(const std::string& directory) {
  const int opened = ErrnoClosing(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::string lockFile = directory + "/rights-probe.lock";
  const int created =
      ErrnoClosing(open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (created == 0)
    unlink(lockFile.c_str());
  const std::string beside =
      directory.substr(0, directory.find_last_of('/') + 1) + "kq4806-rights-probe";
  const int made = mkdir(beside.c_str(), 0700) == 0 ? 0 : errno;
  if (made == 0)
    rmdir(beside.c_str());
  return "{\"open\":" + std::to_string(opened) + ",\"createLockFile\":" + std::to_string(created) +
         ",\"makeDirectoryBeside\":" + std::to_string(made) + "}";
}

struct ProbeOptions {
  const char* node = nullptr;
  bool asUser = false;
  unsigned uid = 0;
  unsigned gid = 0;
  const char* lockDirectory = nullptr;
};

bool ParseOptions(int argc, char** argv, ProbeOptions& options) {
  if (argc < 2)
    return false;
  options.node = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--user") == 0) {
      options.asUser = std::sscanf(argv[i + 1], "%u:%u", &options.uid, &options.gid) == 2;
      if (!options.asUser)
        return false;
    } else if (std::strcmp(argv[i], "--lock-dir") == 0) {
      options.lockDirectory = argv[i + 1];
    } else {
      return false;
    }
  }
  return argc % 2 == 0;
}

}  // namespace

int main(int argc, char** argv) {
  ProbeOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: kq4806-rights-probe /dev/sgN [--user UID:GID] [--lock-dir DIR]\n");
    return 2;
  }
  if (options.asUser &&
      (setgroups(0, nullptr) != 0 || setresgid(options.gid, options.gid, options.gid) != 0 ||
       setresuid(options.uid, options.uid, options.uid) != 0)) {
    std::fprintf(stderr, "kq4806-rights-probe: cannot become %u:%u: %s\n", options.uid, options.gid,
                 std::strerror(errno));
    return 1;
  }
  std::string lockDirectory;
  if (options.lockDirectory != nullptr)
    lockDirectory = ",\"lockDirectory\":" + TryLockDirectory(options.lockDirectory);
  std::printf("{\"uid\":%u,\"readWrite\":%s,\"readOnly\":%s%s}\n", static_cast<unsigned>(geteuid()),
              TryAccess(options.node, O_RDWR).c_str(), TryAccess(options.node, O_RDONLY).c_str(),
              lockDirectory.c_str());
  return 0;
}
