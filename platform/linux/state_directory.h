#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/scoped_fd.h"
#include "ports/state_store.h"
#include "recovery/owned_records.h"

namespace kq {

// The tool's state on Linux: a directory of its own with the folders "journals" and "backups",
// each private (mode 0700) to its owner, created when missing. Symbolic links are never
// followed, neither for the folders nor for the records; a folder that is not private, or a
// record that is not a plain file of the owner's, is refused. Records are written through a
// temporary file of an unpredictable name, created exclusively, synced, then renamed (or, for a
// new record, linked) into place and followed by a sync of the folder, so that a record survives
// a power cut whole. A record's lock is an flock() on a hidden file beside it (".NAME.lock"),
// which its holder removes when it lets go. A store of another user's (`own` false) is only read:
// it is never created, written, renamed or cleaned.
class StateDirectory final : public StateStore {
 public:
  // `root` belongs to `owner`: the running user, or the user whose records a run as root reads.
  // Only a run's own state directory is made when it is missing; another user's is never
  // created on their behalf.
  StateDirectory(std::string root, uid_t owner, bool own);

  bool Writable() const override { return own_; }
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

  const std::string& Root() const { return root_; }

 private:
  // Writes the bytes to a new temporary file in the folder; its name, or empty with `error`.
  std::string WriteTemporary(int directory, StateFolder folder, std::string_view name,
                             std::span<const uint8_t> bytes, std::string& error) const;
  // Opens a record for reading: a plain file of the owner's, not a link.
  ScopedFd OpenRecord(StateFolder folder, std::string_view name, uint64_t& size) const;

  const std::string root_;
  const uid_t owner_;
  const bool own_;
};

// Where a run keeps its state: /var/lib/kq4806-fwupdate for root; for a user
// $XDG_STATE_HOME/kq4806-fwupdate, or ~/.local/state/kq4806-fwupdate when that is unset or not
// an absolute path. Nothing when a user has no home directory.
std::optional<std::string> DefaultStateDirectory(uid_t effectiveUid, const char* xdgStateHome,
                                                 const char* home);

// A run as root that a user started through pkexec or sudo also searches that user's state
// directory (~/.local/state/kq4806-fwupdate of the user's home), so that an update the user ran
// with rights of their own is found and finished. The user and the directory, or nothing.
struct InvokingUserState {
  uid_t uid;
  std::string directory;
};
std::optional<InvokingUserState> InvokingUserStateDirectory(uid_t effectiveUid,
                                                            const char* pkexecUid,
                                                            const char* sudoUid);

}  // namespace kq
