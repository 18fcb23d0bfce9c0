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
// them, who the reader is, and what was being written.
inline constexpr std::string_view kJournalKindUpdate = "update";
inline constexpr std::string_view kJournalKindRestore = "restore";

struct UpdateJournal {
  // "update": the carried firmware with the reader's blocks; "restore": a file the user named,
  // whose blocks these are.
  std::string kind{kJournalKindUpdate};
  std::string created;  // UTC, ISO 8601
  ReaderIdentity reader;
  ConfigBlock config{};
  TrailerBlock trailer{};
  uint32_t writeLength = 0;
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

// Reads a journal back. Anything but a whole, unchanged journal of this format is refused: a
// journal is applied whole or not at all.
ParsedJournal ParseJournal(std::string_view text);

}  // namespace kq
