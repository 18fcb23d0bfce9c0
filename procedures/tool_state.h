#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/device_list.h"
#include "image/firmware_image.h"
#include "procedures/journal_candidate.h"
#include "procedures/write_gate.h"
#include "recovery/record_note.h"
#include "recovery/update_records.h"

namespace kq {

// The reader whose own configuration block and trailer an update may write, and the blocks:
// those the last check read from it, or those the journal of its interrupted job kept.
struct CheckedReader {
  ReaderIdentity identity;
  ReaderHardware hardware;
  ReaderKnownBy knownBy = ReaderKnownBy::kSignedBlock;
  ConfigBlock config{};
  TrailerBlock trailer{};
  // The interrupted job this check found and the next update finishes; nothing when the check
  // read the reader's blocks itself.
  std::optional<FoundJournal> journal{};
  // The image of the interrupted restore that journal records, as the records keep it; empty
  // for an update's journal, or when the image is not there whole.
  std::vector<uint8_t> journalImage{};
  // The reader's code carries the versions of the carried firmware but not its bytes: damaged.
  bool damaged = false;

  // An interrupted job: known from a journal, or from the reader's own configuration block,
  // which its storage still holds unsigned (no journal of it is here: it stopped elsewhere).
  bool interrupted() const {
    return journal.has_value() || knownBy == ReaderKnownBy::kOwnUnsignedBlock;
  }
};

// The reader the last check could not name: its storage could not be read, or it is blank, or
// it holds nothing that names a reader (and no journal fits it).
struct UnnamedReader {
  ReaderIdentity identity;
  ReaderKnownBy knownBy = ReaderKnownBy::kNothing;
};

// The state that the main window owns and the procedures share. One procedure at a time uses
// it; `busy` marks the holder and is changed only by atomic exchange.
struct ToolState {
  DeviceList devices;
  std::atomic<int32_t> busy{0};
  FirmwareImage deviceImage;
  FirmwareImage programImage;
  std::string deviceFw1Version;
  std::string deviceFw2Version;
  std::string imageFw1Version;
  std::string imageFw2Version;
  // Nothing after a check that did not read a configuration block of its reader: no update may
  // then write the blocks an earlier check kept, which may be another reader's.
  std::optional<CheckedReader> checked;
  std::optional<UnnamedReader> unnamed;
  // Why the last write wrote nothing although it was asked for; nothing after any other end.
  std::optional<WriteRefusal> refusal;
  // What the last check had to say about the tool's records (journals refused as damaged or
  // foreign, a reader several journals may be), for hosts that can show it.
  std::vector<RecordNote> recoveryNotes;
  // The journals that may be the last checked reader's when none could be chosen: the check
  // ended with kJournalNotChosen, and a host may offer them to choose from (by id).
  std::vector<JournalCandidate> journalCandidates;
  // The program that had the reader when the last procedure found it busy, where the platform
  // could tell; 0 when it could not.
  int64_t busyHolderPid = 0;
};

}  // namespace kq
