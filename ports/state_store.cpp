#include "ports/state_store.h"

#include <algorithm>

namespace kq {
namespace {

// Long enough for an escaped serial number and location, short enough for every file system.
constexpr std::size_t kMaxRecordNameLength = 200;

bool PlainCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '@';
}

}  // namespace

std::vector<std::string> StateStore::List(StateFolder folder) const {
  std::vector<std::string> names;
  for (RecordEntry& entry : Entries(folder)) {
    if (entry.usable)
      names.push_back(std::move(entry.name));
  }
  return names;
}

bool IsPlainRecordName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxRecordNameLength && name.front() != '.' &&
         std::all_of(name.begin(), name.end(), PlainCharacter);
}

std::string NotWritableText(const std::string& path) {
  return path + " belongs to another user: this run only reads it";
}

}  // namespace kq
