#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/flash_part.h"

namespace kq::gadget {

// Watches the vendor commands a chip-type-1 reader receives for a flash procedure that another
// command broke into. The tool runs each flash procedure under the reader's mutex, so from the
// reader's side a procedure is one unbroken run of commands:
//   - after a write enable (or enable-write-status) comes the status write or a write disable;
//   - after a status write, page program or erase come only status reads, until one of them
//     finds the flash ready (or a write disable that cleans up).
// Any other command inside such a run came from somewhere else: a second tool process whose
// commands interleave with the first one's. Identification commands (identify, reading the
// flash's identification) are told apart from the rest: another process's discovery waits for
// the tool's discovery mutex, not for the reader's, so they say something else than a procedure
// command from another process, which would mean the reader's mutex failed.
class FlashProcedureMonitor {
 public:
  // part null: a reader without SPI flash, where nothing is watched.
  explicit FlashProcedureMonitor(const FlashPartEntry* part) : part_(part) {}

  // One vendor command as the reader answered it: the command block, the data it returned (for
  // data-in commands) and its status (nothing when it got no answer). True when the command
  // broke into a running procedure.
  bool Observe(std::span<const uint8_t> cdb, std::span<const uint8_t> dataIn,
               std::optional<uint8_t> status);

  // Status writes, page programs and erases carried out so far.
  uint64_t FlashChanges() const { return flashChanges_; }
  // Commands other than identification that broke into a procedure, and the first of them.
  uint64_t Interleavings() const { return interleavings_; }
  const std::string& FirstInterleaving() const { return first_; }
  // Identification commands that broke into a procedure, and the first of them.
  uint64_t IdentificationInterleavings() const { return identificationInterleavings_; }
  const std::string& FirstIdentificationInterleaving() const { return firstIdentification_; }

 private:
  enum class State : uint8_t { kIdle, kAwaitingStatusWrite, kBusy };
  enum class Kind : uint8_t {
    kWriteDisable,
    kWriteEnableStep,
    kFlashChange,
    kStatusRead,
    kIdentification,
    kOther
  };

  Kind Classify(std::span<const uint8_t> cdb) const;
  bool Allowed(Kind kind) const;
  void Advance(Kind kind, std::span<const uint8_t> dataIn);
  std::string Describe(std::span<const uint8_t> cdb) const;

  const FlashPartEntry* part_;
  State state_ = State::kIdle;
  uint64_t commands_ = 0;
  uint64_t flashChanges_ = 0;
  uint64_t interleavings_ = 0;
  std::string first_;
  uint64_t identificationInterleavings_ = 0;
  std::string firstIdentification_;
};

}  // namespace kq::gadget
