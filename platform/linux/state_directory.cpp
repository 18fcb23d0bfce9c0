#include "platform/linux/state_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/linux/private_directory.h"
#include "platform/linux/scoped_fd.h"

namespace kq {
namespace {

constexpr const char* kStateDirectoryName = "kq4806-fwupdate";
// No record of the tool comes near this; a larger file is not one of its records.
constexpr off_t kLargestRecord = 64 * 1024 * 1024;

const char* FolderName(StateFolder folder) {
  return folder == StateFolder::kJournals ? "journals" : "backups";
}

std::string Reason(int error) {
  return std::strerror(error);
}

// Only a write makes the folders: reading, listing or removing needs none, so a run that finds
// no reader leaves no trace in the user's home.
ScopedFd OpenFolder(const std::string& root, uid_t owner, bool create, StateFolder folder) {
  const WhenMissing missing = create ? WhenMissing::kCreate : WhenMissing::kFail;
  if (create && !MakeParentDirectories(root))
    return ScopedFd();
  const ScopedFd directory = OpenPrivateDirectory(root, owner, missing);
  if (!directory)
    return ScopedFd();
  return OpenPrivateDirectoryAt(directory.get(), FolderName(folder), owner, missing);
}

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

std::optional<std::string> HomeOf(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/')
    return std::nullopt;
  return std::string(entry->pw_dir);
}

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

StateDirectory::StateDirectory(std::string root, uid_t owner, bool own)
    : root_(WithoutTrailingSlashes(std::move(root))), owner_(owner), own_(own) {}

std::string StateDirectory::PathOf(StateFolder folder, std::string_view name) const {
  return root_ + "/" + FolderName(folder) + "/" + std::string(name);
}

std::string StateDirectory::Write(StateFolder folder, std::string_view name,
                                  std::span<const uint8_t> bytes) {
  if (!IsPlainRecordName(name))
    return "not a record name: " + std::string(name);
  const ScopedFd directory = OpenFolder(root_, owner_, own_, folder);
  if (!directory) {
    return "cannot use " + root_ + "/" + FolderName(folder) +
           ": it must be a directory of this user's alone (mode 0700), not a link (" +
           Reason(errno) + ")";
  }
  const std::string temporary = "." + std::string(name) + ".tmp-" + std::to_string(getpid());
  const std::string final(name);
  ScopedFd file(openat(directory.get(), temporary.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file)
    return "cannot create a file in " + root_ + "/" + FolderName(folder) + " (" + Reason(errno) +
           ")";
  if (!WriteAll(file.get(), bytes) || fsync(file.get()) != 0) {
    const int error = errno;
    unlinkat(directory.get(), temporary.c_str(), 0);
    return "cannot write " + PathOf(folder, name) + " (" + Reason(error) + ")";
  }
  if (renameat(directory.get(), temporary.c_str(), directory.get(), final.c_str()) != 0) {
    const int error = errno;
    unlinkat(directory.get(), temporary.c_str(), 0);
    return "cannot write " + PathOf(folder, name) + " (" + Reason(error) + ")";
  }
  // The rename itself is only durable once the folder is.
  if (fsync(directory.get()) != 0)
    return "cannot write " + PathOf(folder, name) + " (" + Reason(errno) + ")";
  return {};
}

std::optional<std::vector<uint8_t>> StateDirectory::Read(StateFolder folder,
                                                         std::string_view name) const {
  if (!IsPlainRecordName(name))
    return std::nullopt;
  const ScopedFd directory = OpenFolder(root_, owner_, false, folder);
  if (!directory)
    return std::nullopt;
  const ScopedFd file(
      openat(directory.get(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!file || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > kLargestRecord) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

std::vector<std::string> StateDirectory::List(StateFolder folder) const {
  std::vector<std::string> names;
  ScopedFd directory = OpenFolder(root_, owner_, false, folder);
  if (!directory)
    return names;
  DIR* listing = fdopendir(dup(directory.get()));
  if (listing == nullptr)
    return names;
  while (const dirent* entry = readdir(listing)) {
    struct stat info {};
    if (IsPlainRecordName(entry->d_name) &&
        fstatat(directory.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(listing);
  return names;
}

bool StateDirectory::Remove(StateFolder folder, std::string_view name) {
  if (!IsPlainRecordName(name))
    return false;
  const ScopedFd directory = OpenFolder(root_, owner_, false, folder);
  if (!directory || unlinkat(directory.get(), std::string(name).c_str(), 0) != 0)
    return false;
  fsync(directory.get());
  return true;
}

bool StateDirectory::Rename(StateFolder folder, std::string_view name, std::string_view newName) {
  if (!IsPlainRecordName(name) || !IsPlainRecordName(newName))
    return false;
  const ScopedFd directory = OpenFolder(root_, owner_, false, folder);
  if (!directory || renameat(directory.get(), std::string(name).c_str(), directory.get(),
                             std::string(newName).c_str()) != 0) {
    return false;
  }
  fsync(directory.get());
  return true;
}

std::optional<std::string> DefaultStateDirectory(uid_t effectiveUid, const char* xdgStateHome,
                                                 const char* home) {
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
  const std::string suffix = subfolder.empty() ? std::string() : "/" + std::string(subfolder);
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
    searched.push_back(
        std::make_unique<StateDirectory>(user->directory + suffix, user->uid, /*own=*/false));
  }
  return std::make_unique<OwnedRecords>(
      std::make_unique<StateDirectory>(own + suffix, uid, /*own=*/true), std::move(searched));
}

}  // namespace kq
