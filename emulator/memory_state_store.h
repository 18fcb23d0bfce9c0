#pragma once

#include <map>
#include <mutex>
#include <string>

#include "ports/state_store.h"

namespace kq {

// The tool's state kept in memory: for the demo, whose reader forgets everything when it ends,
// and for tests, which look at and damage the records directly. Thread-safe.
class MemoryStateStore final : public StateStore {
 public:
  explicit MemoryStateStore(std::string name = "memory") : name_(std::move(name)) {}

  std::string PathOf(StateFolder folder, std::string_view name) const override;
  std::string Write(StateFolder folder, std::string_view name,
                    std::span<const uint8_t> bytes) override;
  std::optional<std::vector<uint8_t>> Read(StateFolder folder,
                                           std::string_view name) const override;
  std::vector<std::string> List(StateFolder folder) const override;
  bool Remove(StateFolder folder, std::string_view name) override;
  bool Rename(StateFolder folder, std::string_view name, std::string_view newName) override;

  // Makes every later Write fail with this reason (empty: writes work again).
  void FailWrites(std::string reason);

 private:
  using Key = std::pair<StateFolder, std::string>;

  const std::string name_;
  mutable std::mutex lock_;
  std::map<Key, std::vector<uint8_t>> records_;
  std::string writeFailure_;
};

}  // namespace kq
