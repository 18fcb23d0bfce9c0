#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "ports/state_store.h"

namespace kq {

// The tool's state kept in memory: for the demo, whose reader forgets everything when it ends,
// and for tests, which look at and damage the records directly. Thread-safe.
class MemoryStateStore final : public StateStore {
 public:
  explicit MemoryStateStore(std::string name = "memory", bool writable = true)
      : name_(std::move(name)), writable_(writable) {}

  bool Writable() const override { return writable_; }
  std::string PathOf(StateFolder folder, std::string_view name) const override;
  std::string Write(StateFolder folder, std::string_view name,
                    std::span<const uint8_t> bytes) override;
  RecordCreation Create(StateFolder folder, std::string_view name,
                        std::span<const uint8_t> bytes) override;
  std::optional<std::vector<uint8_t>> Read(StateFolder folder,
                                           std::string_view name) const override;
  bool ReadInPieces(StateFolder folder, std::string_view name,
                    const std::function<void(std::span<const uint8_t>)>& piece) const override;
  std::vector<RecordEntry> Entries(StateFolder folder) const override;
  bool Remove(StateFolder folder, std::string_view name) override;
  bool Rename(StateFolder folder, std::string_view name, std::string_view newName) override;
  void RemoveLeftovers(std::chrono::seconds) override {}
  RecordLocking Lock(StateFolder folder, std::string_view name) override;
  bool Locked(StateFolder folder, std::string_view name) const override;

  // Makes every later Write and Create fail with this reason (empty: writes work again).
  void FailWrites(std::string reason);
  // Puts a record in place directly, as another program (or a person) would, whatever the
  // store's writability; with the time it was last changed.
  void Plant(StateFolder folder, std::string_view name, std::span<const uint8_t> bytes,
             std::chrono::system_clock::time_point modified = std::chrono::system_clock::now());

 private:
  using Key = std::pair<StateFolder, std::string>;
  class HeldLock;
  struct Record {
    std::vector<uint8_t> bytes;
    std::chrono::system_clock::time_point modified;
  };

  std::string Refusal(StateFolder folder, std::string_view name) const;

  const std::string name_;
  const bool writable_;
  mutable std::mutex lock_;
  std::map<Key, Record> records_;
  // The names whose lock is held. A lock must not outlive its store.
  std::set<Key> locked_;
  std::string writeFailure_;
};

}  // namespace kq
