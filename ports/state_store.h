#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq {

// The folders of the tool's state: the journals of updates in progress, and copies of what
// readers held before the tool wrote them.
enum class StateFolder { kJournals, kBackups };

// Records that must outlive the process, in a directory that belongs to the tool and its user
// alone. Record names are plain file names (letters, digits, '-', '_', '.', '@'; not starting
// with '.'); a store refuses any other name. Texts are UTF-8.
class StateStore {
 public:
  virtual ~StateStore() = default;

  // Where a record is (or would be) kept, for messages.
  virtual std::string PathOf(StateFolder folder, std::string_view name) const = 0;

  // Replaces the record in one durable step: whenever the process or the computer stops, the
  // record is afterwards either the old one or the new one, whole, and a written record survives
  // a power cut. Empty on success, else why it failed (a sentence for the user).
  virtual std::string Write(StateFolder folder, std::string_view name,
                            std::span<const uint8_t> bytes) = 0;
  // The record's bytes; nothing when it is missing or cannot be read.
  virtual std::optional<std::vector<uint8_t>> Read(StateFolder folder,
                                                   std::string_view name) const = 0;
  // The names of the records in the folder, in no particular order.
  virtual std::vector<std::string> List(StateFolder folder) const = 0;
  virtual bool Remove(StateFolder folder, std::string_view name) = 0;
  // Gives the record another name in the same folder (a damaged record is kept aside so).
  virtual bool Rename(StateFolder folder, std::string_view name, std::string_view newName) = 0;
};

// Whether a name is one a store accepts.
bool IsPlainRecordName(std::string_view name);

}  // namespace kq
