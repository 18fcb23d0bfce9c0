#include "platform/windows/state_directory_windows.h"

#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "platform/windows/protected_folder.h"
#include "platform/windows/relative_files.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

constexpr wchar_t kStateDirectoryName[] = L"kq4806-fwupdate";
// No record of the tool comes near this; a larger file is not one of its records.
constexpr uint64_t kLargestRecord = 64 * 1024 * 1024;

const wchar_t* FolderName(StateFolder folder) {
  return folder == StateFolder::kJournals ? L"journals" : L"backups";
}

// Temporary files of writes in progress: hidden from listings (no record name starts with '.').
constexpr std::wstring_view kTemporaryPrefix = L".tmp-";
// The files whose range lock is a record's lock, ".NAME.lock": hidden too, and never read.
constexpr std::wstring_view kLockSuffix = L".lock";
// Windows enforces range locks on reads and writes: a range far beyond the end of the file is
// locked, which keeps other lockers out and nothing else.
constexpr DWORD kLockOffsetHigh = 0x40000000;
constexpr DWORD kReadPiece = 64 * 1024;
// Records are read while others may read them too, or remove or rename them.
constexpr ULONG kReadersSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr ULONG kAnySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Sixteen hex digits from the system's random source.
std::wstring RandomHex() {
  uint64_t value = 0;
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    value = static_cast<uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull ^
            (uint64_t{GetCurrentProcessId()} << 32 | GetCurrentThreadId());
  }
  wchar_t text[17];
  swprintf(text, 17, L"%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::chrono::system_clock::time_point TimeOf(uint64_t ticks) {
  // FILETIME counts 100 ns from 1601; the system clock counts from 1970.
  constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ull;
  const auto since1970 = std::chrono::duration<int64_t, std::ratio<1, 10000000>>(
      static_cast<int64_t>(ticks) - static_cast<int64_t>(kUnixEpochIn100ns));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970));
}

std::chrono::system_clock::time_point TimeOf(const FILETIME& time) {
  return TimeOf(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

std::string Reason(DWORD error) {
  return "Windows error " + std::to_string(error);
}

// A record opened for reading: a plain file with this one name, no reparse point (a link that
// would lead elsewhere) and no hard link (another name that would make some other file look like a
// record), of a size a record can have.
struct OpenedRecord {
  UniqueHandle file;
  uint64_t size = 0;
  FILETIME modified{};
};

std::optional<OpenedRecord> OpenRecord(HANDLE folder, std::wstring_view name, ACCESS_MASK access) {
  DWORD error = ERROR_SUCCESS;
  UniqueHandle file = OpenInFolder(
      folder, name, {access, kReadersSharing, FILE_OPEN, FILE_NON_DIRECTORY_FILE}, error);
  FILE_ATTRIBUTE_TAG_INFO kind{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file ||
      !GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &kind, sizeof kind) ||
      (kind.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      !GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks != 1) {
    return std::nullopt;
  }
  const uint64_t size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  if (size > kLargestRecord)
    return std::nullopt;
  return OpenedRecord{std::move(file), size, info.ftLastWriteTime};
}

// Calls `visit` with the name and the listing's entry of every file in the folder that is no
// directory (reparse points included: a link where a record should be is listed, never read).
template <typename Visit>
void ForEachFile(HANDLE folder, Visit visit) {
  std::vector<uint64_t> buffer(kReadPiece / sizeof(uint64_t));
  const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(uint64_t));
  while (GetFileInformationByHandleEx(folder, FileFullDirectoryInfo, buffer.data(), bytes)) {
    auto* at = reinterpret_cast<const uint8_t*>(buffer.data());
    for (;;) {
      const auto& entry = *reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
      if ((entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        visit(std::wstring_view(entry.FileName, entry.FileNameLength / sizeof(wchar_t)), entry);
      if (entry.NextEntryOffset == 0)
        break;
      at += entry.NextEntryOffset;
    }
  }
}

std::wstring LockFileName(std::string_view record) {
  return L"." + WideFromUtf8(record) + std::wstring(kLockSuffix);
}

bool IsLockFileName(std::wstring_view name) {
  return name.starts_with(L'.') && name.ends_with(kLockSuffix);
}

bool LockRange(HANDLE file, DWORD flags) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
}

void UnlockRange(HANDLE file) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(file, 0, 1, 0, &where);
}

// Whether someone holds the range lock of a lock file in the folder (a missing one is free).
bool LockHeld(HANDLE folder, std::wstring_view lockName) {
  DWORD error = ERROR_SUCCESS;
  const UniqueHandle file = OpenInFolder(
      folder, lockName, {FILE_READ_DATA, kAnySharing, FILE_OPEN, FILE_NON_DIRECTORY_FILE}, error);
  if (!file)
    return false;
  if (!LockRange(file.get(), 0))
    return true;
  UnlockRange(file.get());
  return false;
}

// The range lock of a lock file, held until destruction; the file goes with its last handle.
class RangeRecordLock final : public RecordLock {
 public:
  explicit RangeRecordLock(UniqueHandle file) : file_(std::move(file)) {}
  ~RangeRecordLock() override {
    RemoveWhenClosed(file_.get());
    UnlockRange(file_.get());
  }

 private:
  UniqueHandle file_;
};

bool WriteAll(HANDLE file, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0)
      return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

bool ReadAll(HANDLE file, std::span<uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD got = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!ReadFile(file, bytes.data(), piece, &got, nullptr) || got == 0)
      return false;
    bytes = bytes.subspan(got);
  }
  return true;
}

// Opens a name of the folder to rename or remove it; the name itself, even when it is a reparse
// point. Write-through, as MoveFileEx's MOVEFILE_WRITE_THROUGH opens it, so that the change is on
// the disk when the call returns.
UniqueHandle OpenToChange(HANDLE folder, std::wstring_view name) {
  DWORD error = ERROR_SUCCESS;
  return OpenInFolder(folder, name,
                      {DELETE | FILE_READ_ATTRIBUTES, kAnySharing, FILE_OPEN,
                       FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH},
                      error);
}

// Gives the flushed temporary file its record's name. The handle is write-through, so the rename
// is written as it is made; flushing the file once more commits its new name with its metadata.
// The temporary file is removed when this fails. The Windows error, or 0.
DWORD Place(HANDLE temporary, HANDLE folder, std::wstring_view name, bool replace) {
  const DWORD failure = RenameInFolder(temporary, folder, name, replace);
  if (failure != ERROR_SUCCESS) {
    RemoveWhenClosed(temporary);
    return failure;
  }
  return FlushFileBuffers(temporary) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

WindowsStateDirectory::WindowsStateDirectory(std::wstring root) : root_(std::move(root)) {}

OpenedFolder WindowsStateDirectory::OpenFolder(StateFolder folder, FolderMissing missing) const {
  const OpenedFolder root = OpenProtectedFolder(root_, missing);
  if (!root.handle)
    return {UniqueHandle(), root.error};
  return OpenProtectedFolderIn(root.handle.get(), FolderName(folder),
                               root_ + L"\\" + FolderName(folder), missing);
}

std::string WindowsStateDirectory::PathOf(StateFolder folder, std::string_view name) const {
  return Utf8FromWide(root_ + L"\\" + FolderName(folder) + L"\\" + WideFromUtf8(name));
}

UniqueHandle WindowsStateDirectory::WriteTemporary(HANDLE directory, StateFolder folder,
                                                   std::string_view name,
                                                   std::span<const uint8_t> bytes,
                                                   std::string& error) const {
  // A new file under a name nobody can guess, made where no file of that name is: nothing planted
  // beforehand is ever opened. It inherits the folder's rights.
  const std::wstring temporary =
      std::wstring(kTemporaryPrefix) + RandomHex() + L"." + WideFromUtf8(name);
  DWORD failure = ERROR_SUCCESS;
  UniqueHandle file = OpenInFolder(
      directory, temporary,
      {GENERIC_WRITE | DELETE, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH},
      failure);
  if (!file) {
    error = "cannot create a file in " + Utf8FromWide(root_ + L"\\" + FolderName(folder)) + " (" +
            Reason(failure) + ")";
    return UniqueHandle();
  }
  if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
    error = "cannot write " + PathOf(folder, name) + " (" + Reason(GetLastError()) + ")";
    RemoveWhenClosed(file.get());
    return UniqueHandle();
  }
  return file;
}

std::string WindowsStateDirectory::Write(StateFolder folder, std::string_view name,
                                         std::span<const uint8_t> bytes) {
  if (!IsPlainRecordName(name))
    return "not a record name: " + std::string(name);
  const OpenedFolder directory = OpenFolder(folder, FolderMissing::kCreate);
  if (!directory.handle)
    return directory.error;
  std::string error;
  const UniqueHandle temporary = WriteTemporary(directory.handle.get(), folder, name, bytes, error);
  if (!temporary)
    return error;
  const DWORD failure =
      Place(temporary.get(), directory.handle.get(), WideFromUtf8(name), /*replace=*/true);
  if (failure != ERROR_SUCCESS)
    return "cannot write " + PathOf(folder, name) + " (" + Reason(failure) + ")";
  return {};
}

RecordCreation WindowsStateDirectory::Create(StateFolder folder, std::string_view name,
                                             std::span<const uint8_t> bytes) {
  if (!IsPlainRecordName(name))
    return {false, false, "not a record name: " + std::string(name)};
  const OpenedFolder directory = OpenFolder(folder, FolderMissing::kCreate);
  if (!directory.handle)
    return {false, false, directory.error};
  std::string error;
  const UniqueHandle temporary = WriteTemporary(directory.handle.get(), folder, name, bytes, error);
  if (!temporary)
    return {false, false, error};
  const DWORD failure =
      Place(temporary.get(), directory.handle.get(), WideFromUtf8(name), /*replace=*/false);
  if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS)
    return {false, true, {}};
  if (failure != ERROR_SUCCESS)
    return {false, false, "cannot write " + PathOf(folder, name) + " (" + Reason(failure) + ")"};
  return {true, false, {}};
}

std::optional<std::vector<uint8_t>> WindowsStateDirectory::Read(StateFolder folder,
                                                                std::string_view name) const {
  if (!IsPlainRecordName(name))
    return std::nullopt;
  const OpenedFolder directory = OpenFolder(folder, FolderMissing::kFail);
  if (!directory.handle)
    return std::nullopt;
  const auto record = OpenRecord(directory.handle.get(), WideFromUtf8(name), GENERIC_READ);
  if (!record)
    return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(record->size));
  if (!ReadAll(record->file.get(), bytes))
    return std::nullopt;
  return bytes;
}

bool WindowsStateDirectory::ReadInPieces(
    StateFolder folder, std::string_view name,
    const std::function<void(std::span<const uint8_t>)>& piece) const {
  if (!IsPlainRecordName(name))
    return false;
  const OpenedFolder directory = OpenFolder(folder, FolderMissing::kFail);
  if (!directory.handle)
    return false;
  const auto record = OpenRecord(directory.handle.get(), WideFromUtf8(name), GENERIC_READ);
  if (!record)
    return false;
  std::vector<uint8_t> buffer(kReadPiece);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(record->file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                  nullptr)) {
      return false;
    }
    if (got == 0)
      return true;
    piece(std::span(buffer).first(got));
  }
}

std::vector<RecordEntry> WindowsStateDirectory::Entries(StateFolder folder) const {
  std::vector<RecordEntry> entries;
  const OpenedFolder directory = OpenFolder(folder, FolderMissing::kFail);
  if (!directory.handle)
    return entries;
  ForEachFile(directory.handle.get(), [&](std::wstring_view fileName, const FILE_FULL_DIR_INFO&) {
    const std::string name = Utf8FromWide(fileName);
    if (!IsPlainRecordName(name))
      return;
    // Usable only when it would be read: the listing's word is checked on the file itself.
    if (const auto record = OpenRecord(directory.handle.get(), fileName, FILE_READ_ATTRIBUTES))
      entries.push_back({name, TimeOf(record->modified), record->size});
    else
      entries.push_back({name, {}, 0, false});
  });
  return entries;
}

void WindowsStateDirectory::RemoveLeftovers(std::chrono::seconds age) {
  const auto before = std::chrono::system_clock::now() - age;
  for (const StateFolder folder : {StateFolder::kJournals, StateFolder::kBackups}) {
    const OpenedFolder directory = OpenFolder(folder, FolderMissing::kFail);
    if (!directory.handle)
      continue;
    ForEachFile(directory.handle.get(), [&](std::wstring_view fileName,
                                            const FILE_FULL_DIR_INFO& entry) {
      const bool stale = fileName.starts_with(kTemporaryPrefix) ||
                         (IsLockFileName(fileName) && !LockHeld(directory.handle.get(), fileName));
      if (!stale || TimeOf(static_cast<uint64_t>(entry.LastWriteTime.QuadPart)) >= before) {
        return;
      }
      if (const UniqueHandle file = OpenToChange(directory.handle.get(), fileName))
        RemoveWhenClosed(file.get());
    });
  }
}

bool WindowsStateDirectory::Remove(StateFolder folder, std::string_view name) {
  if (!IsPlainRecordName(name))
    return false;
  const OpenedFolder directory = OpenFolder(folder, FolderMissing::kFail);
  if (!directory.handle)
    return false;
  const UniqueHandle file = OpenToChange(directory.handle.get(), WideFromUtf8(name));
  return file && RemoveWhenClosed(file.get());
}

bool WindowsStateDirectory::Rename(StateFolder folder, std::string_view name,
                                   std::string_view newName) {
  if (!IsPlainRecordName(name) || !IsPlainRecordName(newName))
    return false;
  const OpenedFolder directory = OpenFolder(folder, FolderMissing::kFail);
  if (!directory.handle)
    return false;
  const UniqueHandle file = OpenToChange(directory.handle.get(), WideFromUtf8(name));
  // Never in place of another record.
  return file && RenameInFolder(file.get(), directory.handle.get(), WideFromUtf8(newName),
                                /*replace=*/false) == ERROR_SUCCESS;
}

RecordLocking WindowsStateDirectory::Lock(StateFolder folder, std::string_view name) {
  if (!IsPlainRecordName(name))
    return {nullptr, false, "not a record name: " + std::string(name)};
  const OpenedFolder directory = OpenFolder(folder, FolderMissing::kCreate);
  if (!directory.handle)
    return {nullptr, false, directory.error};
  DWORD error = ERROR_SUCCESS;
  UniqueHandle file = OpenInFolder(directory.handle.get(), LockFileName(name),
                                   {FILE_READ_DATA | FILE_WRITE_DATA | DELETE, kAnySharing,
                                    FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE},
                                   error);
  if (!file)
    return {nullptr, false, "cannot lock " + PathOf(folder, name) + " (" + Reason(error) + ")"};
  if (!LockRange(file.get(), LOCKFILE_EXCLUSIVE_LOCK))
    return {nullptr, true, {}};
  return {std::make_unique<RangeRecordLock>(std::move(file)), false, {}};
}

bool WindowsStateDirectory::Locked(StateFolder folder, std::string_view name) const {
  if (!IsPlainRecordName(name))
    return false;
  const OpenedFolder directory = OpenFolder(folder, FolderMissing::kFail);
  return directory.handle && LockHeld(directory.handle.get(), LockFileName(name));
}

std::optional<std::wstring> DefaultWindowsStateDirectory() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH)
    return std::nullopt;
  const std::wstring base(buffer, length);
  const bool absolute =
      base.size() >= 3 && base[1] == L':' && (base[2] == L'\\' || base[2] == L'/');
  if (!absolute)
    return std::nullopt;
  return base + L"\\" + kStateDirectoryName;
}

std::unique_ptr<OwnedRecords> MakeStateRecords(std::string_view subfolder,
                                               const std::string& directory) {
  // Without a place for the records every write says so.
  std::wstring root =
      directory.empty()
          ? DefaultWindowsStateDirectory().value_or(L"C:\\nonexistent\\kq4806-fwupdate")
          : WideFromUtf8(directory);
  if (!subfolder.empty())
    root += L"\\" + WideFromUtf8(subfolder);
  return std::make_unique<OwnedRecords>(std::make_unique<WindowsStateDirectory>(root),
                                        std::vector<std::unique_ptr<StateStore>>{});
}

}  // namespace kq
