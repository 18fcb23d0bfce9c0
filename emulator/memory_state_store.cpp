#include "emulator/memory_state_store.h"

namespace kq {
namespace {

std::string FolderName(StateFolder folder) {
  return folder == StateFolder::kJournals ? "journals" : "backups";
}

}  // namespace

class MemoryStateStore::HeldLock final : public RecordLock {
 public:
  HeldLock(MemoryStateStore& store, Key key) : store_(store), key_(std::move(key)) {}
  ~HeldLock() override {
    std::lock_guard hold(store_.lock_);
    store_.locked_.erase(key_);
  }

 private:
  MemoryStateStore& store_;
  Key key_;
};

std::string MemoryStateStore::PathOf(StateFolder folder, std::string_view name) const {
  return name_ + ":" + FolderName(folder) + "/" + std::string(name);
}

std::string MemoryStateStore::Refusal(StateFolder folder, std::string_view name) const {
  if (!IsPlainRecordName(name))
    return "not a record name: " + std::string(name);
  if (!writable_)
    return NotWritableText(PathOf(folder, name));
  return writeFailure_;
}

std::string MemoryStateStore::Write(StateFolder folder, std::string_view name,
                                    std::span<const uint8_t> bytes) {
  std::lock_guard hold(lock_);
  if (std::string refusal = Refusal(folder, name); !refusal.empty())
    return refusal;
  records_[{folder, std::string(name)}] = {{bytes.begin(), bytes.end()},
                                           std::chrono::system_clock::now()};
  return {};
}

RecordCreation MemoryStateStore::Create(StateFolder folder, std::string_view name,
                                        std::span<const uint8_t> bytes) {
  std::lock_guard hold(lock_);
  if (std::string refusal = Refusal(folder, name); !refusal.empty())
    return {false, false, std::move(refusal)};
  const auto [at, inserted] =
      records_.try_emplace({folder, std::string(name)},
                           Record{{bytes.begin(), bytes.end()}, std::chrono::system_clock::now()});
  return {inserted, !inserted, {}};
}

std::optional<std::vector<uint8_t>> MemoryStateStore::Read(StateFolder folder,
                                                           std::string_view name) const {
  std::lock_guard hold(lock_);
  const auto found = records_.find({folder, std::string(name)});
  if (found == records_.end())
    return std::nullopt;
  return found->second.bytes;
}

bool MemoryStateStore::ReadInPieces(
    StateFolder folder, std::string_view name,
    const std::function<void(std::span<const uint8_t>)>& piece) const {
  const auto bytes = Read(folder, name);
  if (!bytes)
    return false;
  piece(*bytes);
  return true;
}

std::vector<RecordEntry> MemoryStateStore::Entries(StateFolder folder) const {
  std::lock_guard hold(lock_);
  std::vector<RecordEntry> entries;
  for (const auto& [key, record] : records_) {
    if (key.first == folder)
      entries.push_back({key.second, record.modified, record.bytes.size()});
  }
  return entries;
}

bool MemoryStateStore::Remove(StateFolder folder, std::string_view name) {
  std::lock_guard hold(lock_);
  return writable_ && records_.erase({folder, std::string(name)}) == 1;
}

bool MemoryStateStore::Rename(StateFolder folder, std::string_view name, std::string_view newName) {
  if (!IsPlainRecordName(newName))
    return false;
  std::lock_guard hold(lock_);
  const auto found = records_.find({folder, std::string(name)});
  if (!writable_ || found == records_.end() || records_.contains({folder, std::string(newName)}))
    return false;
  records_[{folder, std::string(newName)}] = std::move(found->second);
  records_.erase(found);
  return true;
}

RecordLocking MemoryStateStore::Lock(StateFolder folder, std::string_view name) {
  std::lock_guard hold(lock_);
  if (std::string refusal = Refusal(folder, name); !refusal.empty())
    return {nullptr, false, std::move(refusal)};
  Key key{folder, std::string(name)};
  if (!locked_.insert(key).second)
    return {nullptr, true, {}};
  return {std::make_unique<HeldLock>(*this, std::move(key)), false, {}};
}

bool MemoryStateStore::Locked(StateFolder folder, std::string_view name) const {
  std::lock_guard hold(lock_);
  return locked_.contains({folder, std::string(name)});
}

void MemoryStateStore::FailWrites(std::string reason) {
  std::lock_guard hold(lock_);
  writeFailure_ = std::move(reason);
}

void MemoryStateStore::Plant(StateFolder folder, std::string_view name,
                             std::span<const uint8_t> bytes,
                             std::chrono::system_clock::time_point modified) {
  std::lock_guard hold(lock_);
  records_[{folder, std::string(name)}] = {{bytes.begin(), bytes.end()}, modified};
}

}  // namespace kq
