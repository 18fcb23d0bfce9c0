#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kq {

// The file that keeps an emulated reader's whole storage between runs, byte for byte.
struct PersistedStorage {
  bool exists = false;
  std::vector<uint8_t> bytes;
  std::string error;  // empty when the file is missing or was read whole
};

// Reads the file when it exists; its size must be exactly storageBytes.
PersistedStorage ReadPersistFile(const std::string& path, uint64_t storageBytes);

// Replaces the file's contents as one step: the bytes go to a temporary file in the same
// directory, which then takes the file's place, so that a run that dies half-way leaves the old
// contents. Returns an error text, or empty.
std::string WritePersistFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Keeps a persist file equal to a reader's storage while it changes, and the status file beside it
// (status_file.h) equal to its flash's non-volatile status bits: every change is written at once,
// so that a tool that dies (killed, or the emulated power cut) leaves the files as the storage
// was after its last command, as a real flash would be.
class PersistWriter {
 public:
  // Opens the file for writing in place, first creating it with `contents` when it is missing.
  // Null, with the reason in `error`, when that cannot be done.
  static std::unique_ptr<PersistWriter> Open(const std::string& path,
                                             std::span<const uint8_t> contents, std::string& error);

  // Writes the changed bytes at their offset and hands them to the operating system, where they
  // outlive the process.
  void Write(uint64_t offset, std::span<const uint8_t> bytes);
  // Replaces the status file with the flash's non-volatile status bits.
  void WriteStatus(uint8_t nonVolatileBits);
  // The first write of either file that failed, or empty.
  const std::string& Error() const { return error_; }

 private:
  PersistWriter(std::string path, std::fstream file);

  std::string path_;
  std::fstream file_;
  std::string error_;
};

}  // namespace kq
