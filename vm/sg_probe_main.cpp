// kq4806-sg-probe NODE: sends the controller's restart command to the generic SCSI node NODE
// with the request and sg header the tool builds for it, and prints as one JSON object what the
// SG_IO call gave back: the ioctl's result and errno, and the header's status, masked status,
// host status, driver status, info bits, residue, duration and sense length; "succeeded" is the
// tool's own verdict on the call. It shows what the tool meets when a controller leaves the bus
// before the restart command's status has reached the host.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/pass_through.h"
#include "device/vendor_command_blocks.h"
#include "platform/linux/sg_transport.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kq4806-sg-probe /dev/sgN\n");
    return 2;
  }
  const kq::CommandBlock block = kq::ResetCommandBlock();
  kq::ScsiCommand command;
  command.cdb = std::span(block.bytes).first(block.length);
  command.timeoutSeconds = kq::kCommandTimeoutSeconds;
  std::array<uint8_t, kq::kSenseBytes> sense{};
  auto header = kq::MakeSgIoHeader(command, sense);
  if (!header) {
    std::fprintf(stderr, "kq4806-sg-probe: the restart command cannot be carried\n");
    return 1;
  }
  const int fd = open(argv[1], O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "kq4806-sg-probe: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const int result = ioctl(fd, SG_IO, &*header);
  const int error = result != 0 ? errno : 0;
  close(fd);
  const kq::ScsiOutcome outcome = result == 0
                                      ? kq::SgIoOutcome(*header)
                                      : kq::ScsiOutcome::Failed(kq::FailureOfErrno(error), error);
  const bool succeeded = outcome.answered() && (outcome.scsiStatus == 0 || outcome.scsiStatus == 1);
  std::printf(
      "{\"ioctl\":%d,\"errno\":%d,\"status\":%u,\"maskedStatus\":%u,\"hostStatus\":%u,"
      "\"driverStatus\":%u,\"info\":%u,\"resid\":%d,\"durationMs\":%u,\"senseLength\":%u,"
      "\"failure\":\"%s\",\"succeeded\":%s}\n",
      result, error, header->status, header->masked_status, header->host_status,
      header->driver_status, header->info, header->resid, header->duration, header->sb_len_wr,
      kq::ScsiFailureName(outcome.failure), succeeded ? "true" : "false");
  return 0;
}
