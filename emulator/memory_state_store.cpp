#include "emulator/memory_state_store.h"

namespace kq {
namespace {

std::string FolderName(StateFolder folder) {
  return folder == StateFolder::kJournals ? "journals" : "backups";
}

}  // namespace

std::string MemoryStateStore::PathOf(StateFolder folder, std::string_view name) const {
  return name_ + ":" + FolderName(folder) + "/" + std::string(name);
}

std::string MemoryStateStore::Write(StateFolder folder, std::string_view name,
                                    std::span<const uint8_t> bytes) {
  if (!IsPlainRecordName(name))
    return "not a record name: " + std::string(name);
  std::lock_guard hold(lock_);
  if (!writeFailure_.empty())
    return writeFailure_;
  records_[{folder, std::string(name)}].assign(bytes.begin(), bytes.end());
  return {};
}

std::optional<std::vector<uint8_t>> MemoryStateStore::Read(StateFolder folder,
                                                           std::string_view name) const {
  std::lock_guard hold(lock_);
  const auto found = records_.find({folder, std::string(name)});
  if (found == records_.end())
    return std::nullopt;
  return found->second;
}

std::vector<std::string> MemoryStateStore::List(StateFolder folder) const {
  std::lock_guard hold(lock_);
  std::vector<std::string> names;
  for (const auto& [key, bytes] : records_) {
    if (key.first == folder)
      names.push_back(key.second);
  }
  return names;
}

bool MemoryStateStore::Remove(StateFolder folder, std::string_view name) {
  std::lock_guard hold(lock_);
  return records_.erase({folder, std::string(name)}) == 1;
}

bool MemoryStateStore::Rename(StateFolder folder, std::string_view name, std::string_view newName) {
  if (!IsPlainRecordName(newName))
    return false;
  std::lock_guard hold(lock_);
  const auto found = records_.find({folder, std::string(name)});
  if (found == records_.end())
    return false;
  records_[{folder, std::string(newName)}] = std::move(found->second);
  records_.erase(found);
  return true;
}

void MemoryStateStore::FailWrites(std::string reason) {
  std::lock_guard hold(lock_);
  writeFailure_ = std::move(reason);
}

}  // namespace kq
