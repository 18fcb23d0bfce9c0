#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ports/message_id.h"

namespace kq {

// Why nothing was written to a reader although a write was asked for: kept as what it is, with
// its facts, so that each host says it in the person's words.
enum class RefusalReason : uint8_t {
  // No check of this very reader read its storage far enough to tell whose it is.
  kNotTheCheckedReader,
  // The check could not read the reader's storage: what it holds could not be kept.
  kStorageUnreadable,
  // The image is larger than the flash part: {image} bytes, the part {part}.
  kImageTooLarge,
  // The image would give the reader another identity: {serial} instead of its own {own}.
  kAnotherIdentity,
  // The reader's storage names no reader (blank, or nothing the tool knows): the image would
  // give it the identity {serial}.
  kNoIdentity,
  // The journal that would be finished belongs to an update that is running: {journal}.
  kJournalInUse,
  // The reader's interrupted job is a restore whose image is not in the records whole.
  kRestoreImageMissing,
};

struct WriteRefusal {
  RefusalReason reason = RefusalReason::kNotTheCheckedReader;
  std::string serial{};   // the identity the image gives
  std::string own{};      // the reader's own identity
  std::string journal{};  // a journal's file
  uint64_t imageBytes = 0;
  uint64_t partBytes = 0;
};

// The message that says a refusal.
MessageId RefusalMessage(RefusalReason reason);

// The refusal said in that message's text (its {serial}, {own}, {journal}, {image}, {part}
// filled in).
std::string RefusalText(const WriteRefusal& refusal, std::string_view message);

// The reason as a word for scripts (the JSON "reason" key): never translated.
std::string_view RefusalName(RefusalReason reason);

}  // namespace kq
