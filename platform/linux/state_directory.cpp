/*
 * Keeps the tool's records as files under a root directory, in the folders "journals" and
 * "backups", and picks that root for a run. Each folder is opened fresh through the
 * private-directory helpers, and records are reached by name relative to the folder descriptor
 * with links never followed. A write goes to an exclusively created temporary file that is synced,
 * moved into place and then followed by a sync of the folder. Locks are flock() calls on hidden
 * lock files beside the records, and RemoveLeftovers deletes old temporary files and unheld lock
 * files. The free functions choose the root from the effective uid and the environment, and
 * MakeStateRecords pairs the run's own store with a read-only store of a pkexec or sudo caller.
 */
#include "platform/linux/state_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/linux/private_directory.h"
#include "platform/linux/scoped_fd.h"

namespace kq {
namespace {

// The last component of every state root built below, whether for root, for a user or for the user
// behind a run as root.
constexpr const char* kStateDirectoryName = "kq4806-fwupdate";
// No record of the tool comes near this; a larger file is not one of its records.
constexpr off_t kLargestRecord = 64 * 1024 * 1024;

// Any value other than kJournals maps to "backups".
const char* FolderName(StateFolder folder) {
  return folder == StateFolder::kJournals ? "journals" : "backups";
}

// Temporary files of writes in progress: hidden, so that no listing takes them for records.
constexpr std::string_view kTemporaryPrefix = ".tmp-";
// The files whose flock() is a record's lock, ".NAME.lock": hidden too, and never read.
constexpr std::string_view kLockSuffix = ".lock";
// The buffer size of ReadInPieces, so no piece handed to the callback is longer than 65,536 bytes.
constexpr std::size_t kReadPiece = 64 * 1024;

// Turns an errno value into the text that ends every message below.
std::string Reason(int error) {
  return std::strerror(error);
}

// Reads errno when it is called, so it must come straight after the failing OpenFolder, before any
// other call can change errno.
std::string UnusableFolderText(const std::string& root, StateFolder folder) {
  return "cannot use " + root + "/" + FolderName(folder) +
         ": it must be a directory of this user's alone (mode 0700), not a link (" + Reason(errno) +
         ")";
}

// Sixteen hex digits from the kernel's random source.
std::string RandomHex() {
  // When getrandom fails or returns fewer than 8 bytes, the pid goes into the upper 32 bits and
  // the current time is XORed into the lower ones; `<<` binds tighter than `^`.
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
    value = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr));
  // Sixteen digits plus the terminating NUL. `%016llx` pads with zeros, so a value of 255 gives
  // "00000000000000ff" and every name has the same length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Callers pass results of fstat on a descriptor opened with O_NOFOLLOW, or of fstatat with
// AT_SYMLINK_NOFOLLOW, so a symbolic link is never taken for a regular file here.
bool IsOwnersPlainFile(const struct stat& info, uid_t owner) {
  // One link only: a hard link planted in the folder would make another file look like a record.
  return S_ISREG(info.st_mode) && info.st_uid == owner && info.st_nlink == 1;
}

// Adds seconds and nanoseconds, then converts to the clock's own tick, truncating anything finer
// than that tick.
std::chrono::system_clock::time_point ModifiedTime(const struct stat& info) {
  using namespace std::chrono;
  return system_clock::time_point(duration_cast<system_clock::duration>(
      seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec)));
}

// Moves `from` to `to` in the folder unless `to` exists (errno EEXIST then).
bool MoveWithoutReplacing(int directory, const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the check and the move one atomic step, failing with EEXIST when `to`
  // is taken.
  if (renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // EINVAL is returned by a file system that lacks the flag and ENOSYS by a kernel without
  // renameat2. Any other errno, EEXIST included, is left for the caller to read.
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // A file system without the flag: a link fails on an existing name just as well.
  if (linkat(directory, from.c_str(), directory, to.c_str(), 0) != 0)
    return false;
  // Both names now point to the same file. A failure to drop the old name is ignored, because the
  // record already stands under `to`.
  unlinkat(directory, from.c_str(), 0);
  return true;
}

// Returns false on a read error and also when end of file comes before the span is full, so a file
// that shrank after its fstat counts as unreadable.
bool ReadAll(int fd, std::span<uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Calls `visit` with every entry of the folder but "." and "..", as it stands (links not
// followed).
template <typename Visit>
void ForEachEntry(const ScopedFd& directory, Visit visit) {
  if (!directory)
    return;
  // The descriptor is duplicated because closedir closes the one it was given, and `directory`
  // must stay open for the fstatat calls and for its own owner. If dup fails, fdopendir gets -1
  // and fails, and nothing is visited.
  DIR* listing = fdopendir(dup(directory.get()));
  if (listing == nullptr)
    return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    struct stat info {};
    // An entry removed between readdir and fstatat is skipped. Entries come in whatever order
    // readdir returns them.
    if (name != "." && name != ".." &&
        fstatat(directory.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      visit(directory.get(), entry->d_name, info);
    }
  }
  closedir(listing);
}

// Only a write makes the folders: reading, listing or removing needs none, so a run that finds
// no reader leaves no trace in the user's home.
ScopedFd OpenFolder(const std::string& root, uid_t owner, bool create, StateFolder folder) {
  const WhenMissing missing = create ? WhenMissing::kCreate : WhenMissing::kFail;
  // Ancestors of the root are made only when creating. The root is then opened, and the folder is
  // opened relative to the root's descriptor, with `missing` deciding at both steps whether a
  // missing directory is created.
  if (create && !MakeParentDirectories(root))
    return ScopedFd();
  const ScopedFd directory = OpenPrivateDirectory(root, owner, missing);
  if (!directory)
    return ScopedFd();
  return OpenPrivateDirectoryAt(directory.get(), FolderName(folder), owner, missing);
}

// For example, "backup1" gives ".backup1.lock".
std::string LockFileName(std::string_view record) {
  return "." + std::string(record) + std::string(kLockSuffix);
}

bool IsLockFileName(std::string_view name) {
  return name.starts_with('.') && name.ends_with(kLockSuffix);
}

// Retries a call interrupted by a signal. After a failure, errno is the one from the last attempt,
// so callers can test it for EWOULDBLOCK.
bool Flock(int fd, int operation) {
  int result = 0;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Whether someone holds the flock() of a lock file in the folder (a missing one is free).
bool LockHeld(int directory, const char* lockName) {
  // Opened without O_CREAT, so checking a lock never creates its file.
  const ScopedFd file(openat(directory, lockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!file)
    return false;
  // A shared non-blocking lock fails with EWOULDBLOCK only while someone holds the exclusive lock
  // taken by Lock. Any other failure counts as free.
  if (!Flock(file.get(), LOCK_SH | LOCK_NB))
    return errno == EWOULDBLOCK;
  // Released at once so that the probe itself never makes a concurrent Lock fail.
  Flock(file.get(), LOCK_UN);
  return false;
}

// The flock() of a lock file, held until destruction. Its holder removes the file before it lets
// go, so that a later lock meets no stale file; a waiting locker notices the removal (see Lock).
class FlockRecordLock final : public RecordLock {
 public:
  FlockRecordLock(ScopedFd directory, std::string name, ScopedFd file)
      : directory_(std::move(directory)), name_(std::move(name)), file_(std::move(file)) {}
  // The destructor body runs before any member is destroyed, so the file is unlinked while file_
  // still holds the flock. A locker that opened the old file sees it gone afterwards (see Lock).
  ~FlockRecordLock() override { unlinkat(directory_.get(), name_.c_str(), 0); }

 private:
  ScopedFd directory_;
  std::string name_;
  ScopedFd file_;  // closed last: the lock goes with it
};

// Loops over partial writes and retries EINTR. A zero or negative result fails the whole write.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// getpwuid returns static storage, so the home is copied at once. An empty or relative home yields
// nothing.
std::optional<std::string> HomeOf(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/')
    return std::nullopt;
  return std::string(entry->pw_dir);
}

// The whole string must be decimal digits. "1000" gives 1000, while "", "1000x", " 1000", "-1" and
// values beyond uid_t's range give nothing.
std::optional<uid_t> UidFrom(const char* text) {
  if (text == nullptr || *text == '\0')
    return std::nullopt;
  uid_t uid = 0;
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, uid);
  if (error != std::errc() || at != end)
    return std::nullopt;
  return uid;
}

}  // namespace

// With trailing slashes stripped, PathOf and the messages never contain "//".
StateDirectory::StateDirectory(std::string root, uid_t owner, bool own)
    : root_(WithoutTrailingSlashes(std::move(root))), owner_(owner), own_(own) {}

std::string StateDirectory::PathOf(StateFolder folder, std::string_view name) const {
  return root_ + "/" + FolderName(folder) + "/" + std::string(name);
}

std::string StateDirectory::WriteTemporary(int directory, StateFolder folder, std::string_view name,
                                           std::span<const uint8_t> bytes,
                                           std::string& error) const {
  // Created exclusively under a name nobody can guess: nothing planted in the folder beforehand
  // (a link, a file of the same name) is ever opened.
  const std::string temporary =
      std::string(kTemporaryPrefix) + RandomHex() + "." + std::string(name);
  // O_CREAT with O_EXCL fails if the name exists, and there is no retry with another name. The
  // mode is 0600.
  ScopedFd file(openat(directory, temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) {
    error =
        "cannot create a file in " + root_ + "/" + FolderName(folder) + " (" + Reason(errno) + ")";
    return {};
  }
  // The data is synced before the file gets its record name, so a crash leaves either the old
  // record or the new one. On failure the temporary file is removed and `error` carries the errno
  // of the failing step.
  if (!WriteAll(file.get(), bytes) || fsync(file.get()) != 0) {
    error = "cannot write " + PathOf(folder, name) + " (" + Reason(errno) + ")";
    unlinkat(directory, temporary.c_str(), 0);
    return {};
  }
  return temporary;
}

// Replaces any existing record, and an empty return means success.
std::string StateDirectory::Write(StateFolder folder, std::string_view name,
                                  std::span<const uint8_t> bytes) {
  if (!IsPlainRecordName(name))
    return "not a record name: " + std::string(name);
  if (!own_)
    return NotWritableText(PathOf(folder, name));
  const ScopedFd directory = OpenFolder(root_, owner_, true, folder);
  if (!directory)
    return UnusableFolderText(root_, folder);
  std::string error;
  const std::string temporary = WriteTemporary(directory.get(), folder, name, bytes, error);
  if (temporary.empty())
    return error;
  // renameat replaces an existing record atomically, so a reader sees either the whole old record
  // or the whole new one.
  if (renameat(directory.get(), temporary.c_str(), directory.get(), std::string(name).c_str()) !=
      0) {
    // Saved before unlinkat can overwrite errno.
    const int failure = errno;
    unlinkat(directory.get(), temporary.c_str(), 0);
    return "cannot write " + PathOf(folder, name) + " (" + Reason(failure) + ")";
  }
  // The rename itself is only durable once the folder is.
  if (fsync(directory.get()) != 0)
    return "cannot write " + PathOf(folder, name) + " (" + Reason(errno) + ")";
  return {};
}

// Unlike Write, it never replaces anything. The second flag reports that the name was already
// taken, which comes back with no error text.
RecordCreation StateDirectory::Create(StateFolder folder, std::string_view name,
                                      std::span<const uint8_t> bytes) {
  if (!IsPlainRecordName(name))
    return {false, false, "not a record name: " + std::string(name)};
  if (!own_)
    return {false, false, NotWritableText(PathOf(folder, name))};
  const ScopedFd directory = OpenFolder(root_, owner_, true, folder);
  if (!directory)
    return {false, false, UnusableFolderText(root_, folder)};
  std::string error;
  const std::string temporary = WriteTemporary(directory.get(), folder, name, bytes, error);
  if (temporary.empty())
    return {false, false, error};
  const bool moved = MoveWithoutReplacing(directory.get(), temporary, std::string(name));
  // errno is captured before unlinkat can change it. It only matters when the move failed.
  const int failure = errno;
  // After a failed move this removes the temporary file, so no temporary file is left either way.
  unlinkat(directory.get(), temporary.c_str(), 0);  // gone already after a rename
  if (!moved) {
    if (failure == EEXIST)
      return {false, true, {}};
    return {false, false, "cannot write " + PathOf(folder, name) + " (" + Reason(failure) + ")"};
  }
  if (fsync(directory.get()) != 0)
    return {false, false, "cannot write " + PathOf(folder, name) + " (" + Reason(errno) + ")"};
  return {true, false, {}};
}

// Never creates the folder. O_NOFOLLOW makes a link fail to open, and the checks run on the open
// descriptor, so the file checked is the file read. `size` is set only on success.
ScopedFd StateDirectory::OpenRecord(StateFolder folder, std::string_view name,
                                    uint64_t& size) const {
  if (!IsPlainRecordName(name))
    return ScopedFd();
  const ScopedFd directory = OpenFolder(root_, owner_, false, folder);
  if (!directory)
    return ScopedFd();
  ScopedFd file(
      openat(directory.get(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!file || fstat(file.get(), &info) != 0 || !IsOwnersPlainFile(info, owner_) ||
      info.st_size > kLargestRecord) {
    return ScopedFd();
  }
  size = static_cast<uint64_t>(info.st_size);
  return file;
}

// A file that shrinks after the fstat fails the read. Bytes appended after the fstat are not read.
std::optional<std::vector<uint8_t>> StateDirectory::Read(StateFolder folder,
                                                         std::string_view name) const {
  uint64_t size = 0;
  const ScopedFd file = OpenRecord(folder, name, size);
  if (!file)
    return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  if (!ReadAll(file.get(), bytes))
    return std::nullopt;
  return bytes;
}

// Reads to end of file whatever the fstat size was. An empty record returns true without calling
// `piece`, and a read error after some pieces returns false, so callers must discard what they
// already received.
bool StateDirectory::ReadInPieces(
    StateFolder folder, std::string_view name,
    const std::function<void(std::span<const uint8_t>)>& piece) const {
  uint64_t size = 0;
  const ScopedFd file = OpenRecord(folder, name, size);
  if (!file)
    return false;
  std::vector<uint8_t> buffer(kReadPiece);
  for (;;) {
    const ssize_t got = read(file.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    // The span points into `buffer`, which the next read overwrites, so `piece` must copy whatever
    // it keeps.
    piece(std::span(buffer).first(static_cast<std::size_t>(got)));
  }
}

// A missing folder gives an empty list. Names that IsPlainRecordName rejects are left out, while
// entries that fail the ownership check stay in the list, flagged by the last field.
std::vector<RecordEntry> StateDirectory::Entries(StateFolder folder) const {
  std::vector<RecordEntry> entries;
  ForEachEntry(OpenFolder(root_, owner_, false, folder),
               [&](int directory, const char* name, const struct stat& info) {
                 if (IsPlainRecordName(name)) {
                   entries.push_back({name, ModifiedTime(info), static_cast<uint64_t>(info.st_size),
                                      IsOwnersPlainFile(info, owner_)});
                 }
                 (void)directory;
               });
  return entries;
}

bool StateDirectory::Remove(StateFolder folder, std::string_view name) {
  if (!IsPlainRecordName(name) || !own_)
    return false;
  const ScopedFd directory = OpenFolder(root_, owner_, false, folder);
  if (!directory || unlinkat(directory.get(), std::string(name).c_str(), 0) != 0)
    return false;
  // The unlink has already happened, so a failed sync of the folder does not change the result.
  fsync(directory.get());
  return true;
}

// Fails when `newName` already exists, because MoveWithoutReplacing never overwrites.
bool StateDirectory::Rename(StateFolder folder, std::string_view name, std::string_view newName) {
  if (!IsPlainRecordName(name) || !IsPlainRecordName(newName) || !own_)
    return false;
  const ScopedFd directory = OpenFolder(root_, owner_, false, folder);
  if (!directory ||
      !MoveWithoutReplacing(directory.get(), std::string(name), std::string(newName))) {
    return false;
  }
  fsync(directory.get());
  return true;
}

void StateDirectory::RemoveLeftovers(std::chrono::seconds age) {
  if (!own_)
    return;
  const auto before = std::chrono::system_clock::now() - age;
  for (const StateFolder folder : {StateFolder::kJournals, StateFolder::kBackups}) {
    ForEachEntry(OpenFolder(root_, owner_, false, folder),
                 [&](int directory, const char* name, const struct stat& info) {
                   // Only files of the owner older than `age` are considered. With an hour as the
                   // age, a temporary file modified two hours ago is removed, and one modified ten
                   // minutes ago is kept because its write may still be running.
                   if (!IsOwnersPlainFile(info, owner_) || ModifiedTime(info) >= before)
                     return;
                   const std::string_view entry = name;
                   if (entry.starts_with(kTemporaryPrefix) ||
                       (IsLockFileName(entry) && !LockHeld(directory, name))) {
                     unlinkat(directory, name, 0);
                   }
                 });
  }
}

RecordLocking StateDirectory::Lock(StateFolder folder, std::string_view name) {
  if (!IsPlainRecordName(name))
    return {nullptr, false, "not a record name: " + std::string(name)};
  if (!own_)
    return {nullptr, false, NotWritableText(PathOf(folder, name))};
  ScopedFd directory = OpenFolder(root_, owner_, true, folder);
  if (!directory)
    return {nullptr, false, UnusableFolderText(root_, folder)};
  const std::string lockName = LockFileName(name);
  // Created without O_EXCL, so concurrent lockers of one record open the same file.
  ScopedFd file(openat(directory.get(), lockName.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (!file)
    return {nullptr, false, "cannot lock " + PathOf(folder, name) + " (" + Reason(errno) + ")"};
  struct stat opened {};
  // Refuses a lock file that is not a plain file of the owner's with a single link, so no lock is
  // ever taken on a file planted there.
  if (fstat(file.get(), &opened) != 0 || !IsOwnersPlainFile(opened, owner_)) {
    return {
        nullptr, false,
        "cannot lock " + PathOf(folder, name) + ": its lock file is no plain file of this user's"};
  }
  // Non-blocking, so a record locked elsewhere is reported at once. In that case the second flag
  // is true and an error text comes with it.
  if (!Flock(file.get(), LOCK_EX | LOCK_NB))
    return {nullptr, errno == EWOULDBLOCK, "cannot lock " + PathOf(folder, name)};
  // The last holder may have removed the file between the open and the lock: a lock on a file
  // that is no longer in the folder keeps nobody out.
  struct stat present {};
  if (fstatat(directory.get(), lockName.c_str(), &present, AT_SYMLINK_NOFOLLOW) != 0 ||
      present.st_dev != opened.st_dev || present.st_ino != opened.st_ino) {
    // Reported like a lock held by someone else, with no error text.
    return {nullptr, true, {}};
  }
  return {std::make_unique<FlockRecordLock>(std::move(directory), lockName, std::move(file)),
          false,
          {}};
}

bool StateDirectory::Locked(StateFolder folder, std::string_view name) const {
  if (!IsPlainRecordName(name))
    return false;
  const ScopedFd directory = OpenFolder(root_, owner_, false, folder);
  // A missing folder or lock file reads as unlocked.
  return directory && LockHeld(directory.get(), LockFileName(name).c_str());
}

std::optional<std::string> DefaultStateDirectory(uid_t effectiveUid, const char* xdgStateHome,
                                                 const char* home) {
  // Root always uses /var/lib and ignores the environment. A user gets XDG_STATE_HOME if it is
  // absolute, then HOME if it is absolute, then the home from the password database. For example,
  // XDG_STATE_HOME unset and HOME "/home/u/" give "/home/u/.local/state/kq4806-fwupdate".
  if (effectiveUid == 0)
    return std::string("/var/lib/") + kStateDirectoryName;
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
    return WithoutTrailingSlashes(xdgStateHome) + "/" + kStateDirectoryName;
  std::optional<std::string> base;
  if (home != nullptr && home[0] == '/')
    base = WithoutTrailingSlashes(home);
  else
    base = HomeOf(effectiveUid);
  if (!base)
    return std::nullopt;
  return *base + "/.local/state/" + kStateDirectoryName;
}

std::optional<InvokingUserState> InvokingUserStateDirectory(uid_t effectiveUid,
                                                            const char* pkexecUid,
                                                            const char* sudoUid) {
  if (effectiveUid != 0)
    return std::nullopt;
  // PKEXEC_UID is preferred over SUDO_UID. A caller uid of 0 yields nothing, since that is root's
  // own directory.
  std::optional<uid_t> uid = UidFrom(pkexecUid);
  if (!uid)
    uid = UidFrom(sudoUid);
  if (!uid || *uid == 0)
    return std::nullopt;
  const auto home = HomeOf(*uid);
  if (!home)
    return std::nullopt;
  return InvokingUserState{*uid, *home + "/.local/state/" + kStateDirectoryName};
}

std::unique_ptr<OwnedRecords> MakeStateRecords(std::string_view subfolder,
                                               const std::string& directory) {
  const uid_t uid = geteuid();
  // With subfolder "test", every root below gets "/test" appended. An empty subfolder adds
  // nothing.
  const std::string suffix = subfolder.empty() ? std::string() : "/" + std::string(subfolder);
  // An explicit directory becomes the only store, and no invoking user's directory is searched.
  if (!directory.empty()) {
    return std::make_unique<OwnedRecords>(
        std::make_unique<StateDirectory>(directory + suffix, uid, /*own=*/true),
        std::vector<std::unique_ptr<StateStore>>{});
  }
  // Without a home there is no place for the records: every write then says so.
  const std::string own =
      DefaultStateDirectory(uid, std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))
          .value_or("/nonexistent/kq4806-fwupdate");
  std::vector<std::unique_ptr<StateStore>> searched;
  if (const auto user =
          InvokingUserStateDirectory(uid, std::getenv("PKEXEC_UID"), std::getenv("SUDO_UID"))) {
    // The caller's store is built with `own` false, so this run only reads it.
    searched.push_back(
        std::make_unique<StateDirectory>(user->directory + suffix, user->uid, /*own=*/false));
  }
  return std::make_unique<OwnedRecords>(
      std::make_unique<StateDirectory>(own + suffix, uid, /*own=*/true), std::move(searched));
}

}  // namespace kq
