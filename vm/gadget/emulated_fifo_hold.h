#pragma once

#include <linux/aio_abi.h>

#include <array>
#include <cstdint>
#include <string>

#include "vm/gadget/file_handle.h"

namespace kq::gadget {

// Makes the reader's IN writes return only once the host has read them.
//
// dummy_hcd, the device controller of the test machine, emulates a one-request IN FIFO: a
// request of at most 64 bytes queued on an idle IN endpoint completes at once, while its bytes
// wait in the FIFO for the host. A command status (13 bytes) written through FunctionFS
// therefore comes back before the host has asked for it. The FIFO is one for the whole
// controller, and requests queued while it is taken wait on their endpoint until the host reads
// them. Hold() takes the FIFO with a byte on an interrupt endpoint that the host never polls; it
// stays taken until the function is disabled (the reader leaves the bus or is reset), when the
// controller drops the byte.
//
// The byte goes out by asynchronous I/O, so that Hold() returns at once on a controller without
// the FIFO too, where the byte waits on its endpoint until the function is disabled.
class EmulatedFifoHold {
 public:
  EmulatedFifoHold() = default;
  ~EmulatedFifoHold();
  EmulatedFifoHold(const EmulatedFifoHold&) = delete;
  EmulatedFifoHold& operator=(const EmulatedFifoHold&) = delete;

  // Opens the holding endpoint's file; call it once the function's descriptors are written.
  bool Open(const std::string& endpointPath, std::string& error);
  // Takes the FIFO; only while the function is enabled and no IN data waits for the host, as
  // between a command's arrival and its first IN write. False when the byte could not be queued.
  bool Hold(std::string& error);
  // Cancels a hold still queued on its endpoint, then closes; call it once the gadget is
  // unbound.
  void Close();

 private:
  void CollectFinished();

  FileHandle endpoint_;
  aio_context_t context_ = 0;
  iocb request_{};
  std::array<uint8_t, 1> byte_{};
};

}  // namespace kq::gadget
