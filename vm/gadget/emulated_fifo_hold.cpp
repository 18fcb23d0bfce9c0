#include "vm/gadget/emulated_fifo_hold.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kq::gadget {
namespace {

// Each hold ends (its event arrives) before the next one is asked for; a few slots spare.
constexpr unsigned kEventSlots = 4;

}  // namespace

EmulatedFifoHold::~EmulatedFifoHold() {
  Close();
}

bool EmulatedFifoHold::Open(const std::string& endpointPath, std::string& error) {
  // Non-blocking: a hold asked for while the function is disabled fails instead of waiting for
  // the next enable.
  endpoint_ = FileHandle(open(endpointPath.c_str(), O_RDWR | O_NONBLOCK));
  if (!endpoint_.valid()) {
    error = "cannot open " + endpointPath + ": " + std::strerror(errno);
    return false;
  }
  if (syscall(SYS_io_setup, kEventSlots, &context_) != 0) {
    error = std::string("cannot set up asynchronous I/O: ") + std::strerror(errno);
    context_ = 0;
    return false;
  }
  return true;
}

bool EmulatedFifoHold::Hold(std::string& error) {
  CollectFinished();
  request_ = iocb{};
  request_.aio_fildes = static_cast<uint32_t>(endpoint_.get());
  request_.aio_lio_opcode = IOCB_CMD_PWRITE;
  request_.aio_buf = reinterpret_cast<uint64_t>(byte_.data());
  request_.aio_nbytes = byte_.size();
  iocb* requests[] = {&request_};
  if (syscall(SYS_io_submit, context_, 1, requests) != 1) {
    error = std::string("cannot hold the IN FIFO: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void EmulatedFifoHold::CollectFinished() {
  io_event events[kEventSlots];
  timespec none{};
  while (syscall(SYS_io_getevents, context_, 0, kEventSlots, events, &none) > 0) {
  }
}

void EmulatedFifoHold::Close() {
  if (context_ != 0)
    syscall(SYS_io_destroy, context_);
  context_ = 0;
  endpoint_.Close();
}

}  // namespace kq::gadget
