#pragma once

#include <cstdint>
#include <string>

namespace kq {

// The file beside a persist file that keeps the non-volatile bits (2-7) of an SPI flash's status
// register between runs, so that a flash a run left unprotected is still unprotected in the next:
// "<persist>.status", holding the bits as two lowercase hex digits and a line break ("9c\n").
// A flash whose file is missing starts as its setup says.
std::string StatusFilePath(const std::string& persistPath);

struct PersistedStatus {
  bool exists = false;
  uint8_t nonVolatileBits = 0;
  std::string error;  // empty when the file is missing or holds what WriteStatusFile writes
};

PersistedStatus ReadStatusFile(const std::string& path);

// Replaces the file as one step, as WritePersistFile does. Returns an error text, or empty.
std::string WriteStatusFile(const std::string& path, uint8_t nonVolatileBits);

}  // namespace kq
