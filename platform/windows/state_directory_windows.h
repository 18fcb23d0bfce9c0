#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/state_store.h"
#include "recovery/owned_records.h"

namespace kq {

// The tool's state on Windows: %LOCALAPPDATA%\kq4806-fwupdate with the folders "journals" and
// "backups", which only the user may reach, created when missing. A folder or record that is a
// reparse point (a link) is refused. Records are replaced through a temporary file that is
// flushed to the disk and moved into place with a write-through move, so that a record survives
// a power cut whole.
class WindowsStateDirectory final : public StateStore {
 public:
  explicit WindowsStateDirectory(std::wstring root);

  bool Writable() const override { return true; }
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
  void RemoveLeftovers(std::chrono::seconds age) override;

 private:
  std::optional<std::wstring> Folder(StateFolder folder) const;
  // Writes the bytes to a new temporary file in the folder; its path, or empty with `error`.
  std::wstring WriteTemporary(const std::wstring& directory, StateFolder folder,
                              std::string_view name, std::span<const uint8_t> bytes,
                              std::string& error) const;

  const std::wstring root_;
};

// %LOCALAPPDATA%\kq4806-fwupdate; nothing when the variable is unset or not an absolute path.
std::optional<std::wstring> DefaultWindowsStateDirectory();

}  // namespace kq
