/*
 * Maps each refusal reason to a translated message id and to a fixed name for scripts, and fills a
 * message's placeholders from a refusal's facts.
 */
#include "procedures/write_refusal.h"

#include "texts/words.h"

namespace kq {

MessageId RefusalMessage(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::kNotTheCheckedReader:
      return msg::kNotTheCheckedReader;
    case RefusalReason::kStorageUnreadable:
      return msg::kStorageUnreadableRefusal;
    case RefusalReason::kImageTooLarge:
      return msg::kImageTooLargeRefusal;
    case RefusalReason::kAnotherIdentity:
      return msg::kAnotherIdentityRefusal;
    case RefusalReason::kNoIdentity:
      return msg::kNoIdentityRefusal;
    case RefusalReason::kJournalInUse:
      return msg::kJournalInUseRefusal;
    case RefusalReason::kRestoreImageMissing:
      // The last reason breaks out to the return after the switch. That return also catches any
      // value outside the listed ones, so a message is always returned.
      break;
  }
  return msg::kRestoreImageMissingRefusal;
}

std::string RefusalText(const WriteRefusal& refusal, std::string_view message) {
  // Every placeholder is offered whatever the reason; facts the reason does not set stay empty
  // strings or "0".
  const std::string image = std::to_string(refusal.imageBytes);
  const std::string part = std::to_string(refusal.partBytes);
  return Fill(message, {{"serial", refusal.serial},
                        {"own", refusal.own},
                        {"journal", refusal.journal},
                        {"image", image},
                        {"part", part}});
}

std::string_view RefusalName(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::kNotTheCheckedReader:
      return "not-the-checked-reader";
    case RefusalReason::kStorageUnreadable:
      return "storage-unreadable";
    case RefusalReason::kImageTooLarge:
      return "image-too-large";
    case RefusalReason::kAnotherIdentity:
      return "another-identity";
    case RefusalReason::kNoIdentity:
      return "no-identity";
    case RefusalReason::kJournalInUse:
      return "journal-in-use";
    case RefusalReason::kRestoreImageMissing:
      // As in RefusalMessage, any value past the listed ones also gets this name.
      break;
  }
  return "restore-image-missing";
}

}  // namespace kq
