#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/firmware_image.h"
#include "recovery/reader_identity.h"

namespace kq {

// What an update that changes a reader's flash writes down before its first change, so that any
// later run can finish it: the reader's own configuration block and trailer as the check read
// them, who the reader is (where it was plugged in, what its controller and flash answered),
// what was being written and how far the write got.
inline constexpr std::string_view kJournalKindUpdate = "update";
inline constexpr std::string_view kJournalKindRestore = "restore";

// A journal's id: eight lowercase hex digits.
inline constexpr std::size_t kJournalIdLength = 8;
bool IsJournalId(std::string_view text);

// How far the write got when the journal was last written.
enum class JournalStage : uint8_t {
  kUnknown,   // a journal of an earlier version of the tool, which kept no stage
  kPrepared,  // written before the first change: the storage may be anything from untouched to
              // erased
  kIdentity,  // the units holding the configuration block are written (unsigned): from then on
              // the storage names its reader
};

struct UpdateJournal {
  // Tells journals apart wherever they are kept; eight hex digits, unique among a run's journals.
  std::string id;
  // "update": the carried firmware with the reader's blocks; "restore": a file the user named,
  // whose blocks these are.
  std::string kind{kJournalKindUpdate};
  JournalStage stage = JournalStage::kPrepared;
  std::string created;  // UTC, ISO 8601: when the write started (or was last resumed)
  ReaderIdentity reader;
  ReaderHardware hardware;
  ConfigBlock config{};
  TrailerBlock trailer{};
  uint32_t writeLength = 0;
  // The SHA-256 of the image being written, hex; empty in journals of earlier versions.
  std::string imageSha256;
  std::string imageFw1Version;
  std::string imageFw2Version;
  std::string deviceFw1Version;  // what the reader held before
  std::string deviceFw2Version;

  bool operator==(const UpdateJournal&) const = default;
};

// The journal as text: a first line naming the format, one "key value" line per field, and a
// last line with the CRC-32 of everything before it.
std::string FormatJournal(const UpdateJournal& journal);

struct ParsedJournal {
  std::optional<UpdateJournal> journal;
  std::string problem;  // why the text is not a journal of this tool: damaged or foreign
};

// Reads a journal back. Anything but a whole, unchanged journal of this format (or of the
// earlier one, without id, stage and hardware) is refused: a journal is applied whole or not at
// all. So is one whose configuration block is not a reader's own (unsigned, or its string
// descriptors broken): finishing with it would leave the reader as blank as it is.
ParsedJournal ParseJournal(std::string_view text);

// The words for a stage, as the journal and messages give it.
std::string_view StageName(JournalStage stage);

}  // namespace kq
