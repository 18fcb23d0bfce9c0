#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "vm/gadget/bulk_only_reader.h"

namespace kq::gadget {

// A file descriptor that closes itself.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
};

// What the server tells its owner.
struct ServerHooks {
  // After every command that reached the emulated controller.
  std::function<void()> afterVendorCommand;
  // The controller restarted and its status has been sent: leave the bus and come back.
  std::function<void()> restart;
  // A line for the log.
  std::function<void(const std::string&)> log;
};

// Serves the Bulk-Only Transport of the reader on a mounted FunctionFS: ep0 carries the
// function's descriptors and the class requests (Get Max LUN, Bulk-Only Mass Storage Reset),
// ep1/ep2 the command wrappers, data and status. One thread per side; I/O is blocking, and a
// transfer cut off by a bus reset or by the function being disabled simply starts the wait for
// the next command wrapper again.
class FunctionFsServer {
 public:
  FunctionFsServer(std::string mountPoint, BulkOnlyReader& reader, ServerHooks hooks);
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
  FileHandle ep0_;
  FileHandle bulkIn_;
  FileHandle bulkOut_;
  std::atomic<bool> stopping_{false};
  std::thread control_;
  std::thread bulk_;
};

}  // namespace kq::gadget
