#pragma once

#include <cstdint>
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

}  // namespace kq
