#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "vm/gadget/bulk_only_reader.h"
#include "vm/gadget/emulated_fifo_hold.h"
#include "vm/gadget/file_handle.h"
#include "vm/gadget/reply_sender.h"

namespace kq::gadget {

// What the server tells its owner.
struct ServerHooks {
  // After every command that reached the emulated controller.
  std::function<void()> afterVendorCommand;
  // The host has configured the function: after each arrival on the bus, and after each reset.
  std::function<void()> configured;
  // The controller restarted (after the host read its status, or before it went out, as the
  // server's RestartOrder says): leave the bus and come back.
  std::function<void()> restart;
  // A line for the log.
  std::function<void(const std::string&)> log;
};

// Serves the Bulk-Only Transport of the reader on a mounted FunctionFS: ep0 carries the
// function's descriptors and the class requests (Get Max LUN, Bulk-Only Mass Storage Reset),
// ep1/ep2 the command wrappers, data and status; ep3 only holds the device controller's IN FIFO
// before a restart. One thread per side; I/O is blocking, and a transfer cut off by a bus reset
// or by the function being disabled simply starts the wait for the next command wrapper again.
class FunctionFsServer {
 public:
  FunctionFsServer(std::string mountPoint, BulkOnlyReader& reader, ServerHooks hooks,
                   RestartOrder restartOrder);
  ~FunctionFsServer();

  // Writes the descriptors and strings and opens the endpoints; the gadget may be bound after.
  bool Open(std::string& error);
  void Start();
  // Ends both threads and closes the files; the gadget should be unbound first.
  void Stop();

 private:
  void ControlLoop();
  void BulkLoop();
  void HandleSetup(const void* request);
  bool ServeOneCommand();
  bool ReadExactly(int fd, uint8_t* data, std::size_t length);
  bool WriteAll(int fd, const uint8_t* data, std::size_t length);

  std::string mountPoint_;
  BulkOnlyReader& reader_;
  ServerHooks hooks_;
  RestartOrder restartOrder_;
  ReplySteps replySteps_;
  FileHandle ep0_;
  FileHandle bulkIn_;
  FileHandle bulkOut_;
  EmulatedFifoHold fifoHold_;
  std::atomic<bool> stopping_{false};
  std::thread control_;
  std::thread bulk_;
};

}  // namespace kq::gadget
