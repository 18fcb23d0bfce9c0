#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows/protected_folder.h"
#include "ports/state_store.h"
#include "recovery/owned_records.h"

namespace kq {

// The tool's state on Windows: %LOCALAPPDATA%\kq4806-fwupdate (or the folder --state-dir names)
// with the folders "journals" and "backups". A write makes the missing folders with an access list
// of their own: the user, SYSTEM and Administrators, nobody else, nothing inherited from above. A
// folder that exists is used only when nobody else may change it and it is no reparse point; it is
// opened once per operation and held without sharing deletion, and its records are made, opened,
// renamed and removed through that handle, never by a path. A record that is a reparse point or
// has another name (a hard link) is neither read nor listed. Records are written to a temporary
// file of an unpredictable name, made new, flushed to the disk and renamed into place through a
// write-through handle, so that a record survives a power cut whole. A record's lock is a
// byte-range lock of a hidden file beside it (".NAME.lock"), which its holder removes when it lets
// go.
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
  RecordLocking Lock(StateFolder folder, std::string_view name) override;
  bool Locked(StateFolder folder, std::string_view name) const override;

 private:
  // The record folder, opened through the opened state folder; made when missing and asked for.
  OpenedFolder OpenFolder(StateFolder folder, FolderMissing missing) const;
  // Writes the bytes to a new temporary file in the folder and flushes it; its handle (with the
  // right to rename it), or none with `error`.
  UniqueHandle WriteTemporary(HANDLE directory, StateFolder folder, std::string_view name,
                              std::span<const uint8_t> bytes, std::string& error) const;

  const std::wstring root_;
};

// %LOCALAPPDATA%\kq4806-fwupdate; nothing when the variable is unset or not an absolute path.
std::optional<std::wstring> DefaultWindowsStateDirectory();

}  // namespace kq
