#include "platform/windows/state_directory_windows.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

constexpr wchar_t kStateDirectoryName[] = L"kq4806-fwupdate";
constexpr DWORD kLargestRecord = 64 * 1024 * 1024;

const wchar_t* FolderName(StateFolder folder) {
  return folder == StateFolder::kJournals ? L"journals" : L"backups";
}

// Temporary files of writes in progress: hidden from listings (no record name starts with '.').
constexpr std::wstring_view kTemporaryPrefix = L".tmp-";
constexpr DWORD kReadPiece = 64 * 1024;

std::wstring RandomHex() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const uint64_t value = static_cast<uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull ^
                         (uint64_t{GetCurrentProcessId()} << 32 | GetCurrentThreadId());
  wchar_t text[17];
  swprintf(text, 17, L"%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::chrono::system_clock::time_point TimeOf(const FILETIME& time) {
  // FILETIME counts 100 ns from 1601; the system clock counts from 1970.
  constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ull;
  const uint64_t ticks = uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
  const auto since1970 = std::chrono::duration<int64_t, std::ratio<1, 10000000>>(
      static_cast<int64_t>(ticks) - static_cast<int64_t>(kUnixEpochIn100ns));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970));
}

// Calls `visit` with every plain file of the folder (no directory, no reparse point).
template <typename Visit>
void ForEachFile(const std::wstring& directory, Visit visit) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
      visit(entry);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

std::string Reason(DWORD error) {
  return "Windows error " + std::to_string(error);
}

bool MadeOrPresent(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The records' folder may sit some levels below a directory that exists (%LOCALAPPDATA%, or
// the one --state-dir names): make the missing ones from the top down.
bool MadeWithParents(const std::wstring& path) {
  for (std::size_t separator = path.find_first_of(L"\\/", 3); separator != std::wstring::npos;
       separator = path.find_first_of(L"\\/", separator + 1)) {
    MadeOrPresent(path.substr(0, separator));
  }
  return MadeOrPresent(path);
}

// A directory that exists and is no reparse point, made when missing.
bool UsableDirectory(const std::wstring& path) {
  if (!MadeWithParents(path))
    return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool IsPlainFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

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

}  // namespace

WindowsStateDirectory::WindowsStateDirectory(std::wstring root) : root_(std::move(root)) {}

std::optional<std::wstring> WindowsStateDirectory::Folder(StateFolder folder) const {
  const std::wstring path = root_ + L"\\" + FolderName(folder);
  if (!UsableDirectory(root_) || !UsableDirectory(path))
    return std::nullopt;
  return path;
}

std::string WindowsStateDirectory::PathOf(StateFolder folder, std::string_view name) const {
  return Utf8FromWide(root_ + L"\\" + FolderName(folder) + L"\\" + WideFromUtf8(name));
}

std::wstring WindowsStateDirectory::WriteTemporary(const std::wstring& directory,
                                                   StateFolder folder, std::string_view name,
                                                   std::span<const uint8_t> bytes,
                                                   std::string& error) const {
  // A new file under a name nobody can guess: nothing planted beforehand is ever opened.
  const std::wstring temporary =
      directory + L"\\" + std::wstring(kTemporaryPrefix) + RandomHex() + L"." + WideFromUtf8(name);
  UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!file) {
    error =
        "cannot create a file in " + Utf8FromWide(directory) + " (" + Reason(GetLastError()) + ")";
    return {};
  }
  if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
    error = "cannot write " + PathOf(folder, name) + " (" + Reason(GetLastError()) + ")";
    file = UniqueHandle();
    DeleteFileW(temporary.c_str());
    return {};
  }
  return temporary;
}

std::string WindowsStateDirectory::Write(StateFolder folder, std::string_view name,
                                         std::span<const uint8_t> bytes) {
  if (!IsPlainRecordName(name))
    return "not a record name: " + std::string(name);
  const auto directory = Folder(folder);
  if (!directory)
    return "cannot use " + Utf8FromWide(root_) + " (" + Reason(GetLastError()) + ")";
  std::string error;
  const std::wstring temporary = WriteTemporary(*directory, folder, name, bytes, error);
  if (temporary.empty())
    return error;
  const std::wstring final = *directory + L"\\" + WideFromUtf8(name);
  if (!MoveFileExW(temporary.c_str(), final.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD failure = GetLastError();
    DeleteFileW(temporary.c_str());
    return "cannot write " + PathOf(folder, name) + " (" + Reason(failure) + ")";
  }
  return {};
}

RecordCreation WindowsStateDirectory::Create(StateFolder folder, std::string_view name,
                                             std::span<const uint8_t> bytes) {
  if (!IsPlainRecordName(name))
    return {false, false, "not a record name: " + std::string(name)};
  const auto directory = Folder(folder);
  if (!directory)
    return {false, false,
            "cannot use " + Utf8FromWide(root_) + " (" + Reason(GetLastError()) + ")"};
  std::string error;
  const std::wstring temporary = WriteTemporary(*directory, folder, name, bytes, error);
  if (temporary.empty())
    return {false, false, error};
  const std::wstring final = *directory + L"\\" + WideFromUtf8(name);
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a name that is taken.
  if (!MoveFileExW(temporary.c_str(), final.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD failure = GetLastError();
    DeleteFileW(temporary.c_str());
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS)
      return {false, true, {}};
    return {false, false, "cannot write " + PathOf(folder, name) + " (" + Reason(failure) + ")"};
  }
  return {true, false, {}};
}

std::optional<std::vector<uint8_t>> WindowsStateDirectory::Read(StateFolder folder,
                                                                std::string_view name) const {
  const auto directory = Folder(folder);
  if (!IsPlainRecordName(name) || !directory)
    return std::nullopt;
  const std::wstring path = *directory + L"\\" + WideFromUtf8(name);
  if (!IsPlainFile(path))
    return std::nullopt;
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > kLargestRecord)
    return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                  nullptr) ||
        got == 0) {
      return std::nullopt;
    }
    done += got;
  }
  return bytes;
}

bool WindowsStateDirectory::ReadInPieces(
    StateFolder folder, std::string_view name,
    const std::function<void(std::span<const uint8_t>)>& piece) const {
  const auto directory = Folder(folder);
  if (!IsPlainRecordName(name) || !directory)
    return false;
  const std::wstring path = *directory + L"\\" + WideFromUtf8(name);
  if (!IsPlainFile(path))
    return false;
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file)
    return false;
  std::vector<uint8_t> buffer(kReadPiece);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return false;
    if (got == 0)
      return true;
    piece(std::span(buffer).first(got));
  }
}

std::vector<RecordEntry> WindowsStateDirectory::Entries(StateFolder folder) const {
  std::vector<RecordEntry> entries;
  const auto directory = Folder(folder);
  if (!directory)
    return entries;
  ForEachFile(*directory, [&](const WIN32_FIND_DATAW& entry) {
    const std::string name = Utf8FromWide(entry.cFileName);
    if (IsPlainRecordName(name)) {
      entries.push_back({name, TimeOf(entry.ftLastWriteTime),
                         uint64_t{entry.nFileSizeHigh} << 32 | entry.nFileSizeLow});
    }
  });
  return entries;
}

void WindowsStateDirectory::RemoveLeftovers(std::chrono::seconds age) {
  const auto before = std::chrono::system_clock::now() - age;
  for (const StateFolder folder : {StateFolder::kJournals, StateFolder::kBackups}) {
    const auto directory = Folder(folder);
    if (!directory)
      continue;
    ForEachFile(*directory, [&](const WIN32_FIND_DATAW& entry) {
      if (std::wstring_view(entry.cFileName).starts_with(kTemporaryPrefix) &&
          TimeOf(entry.ftLastWriteTime) < before) {
        DeleteFileW((*directory + L"\\" + entry.cFileName).c_str());
      }
    });
  }
}

bool WindowsStateDirectory::Remove(StateFolder folder, std::string_view name) {
  const auto directory = Folder(folder);
  return IsPlainRecordName(name) && directory &&
         DeleteFileW((*directory + L"\\" + WideFromUtf8(name)).c_str());
}

bool WindowsStateDirectory::Rename(StateFolder folder, std::string_view name,
                                   std::string_view newName) {
  const auto directory = Folder(folder);
  if (!IsPlainRecordName(name) || !IsPlainRecordName(newName) || !directory)
    return false;
  // Without MOVEFILE_REPLACE_EXISTING a taken name is never replaced.
  return MoveFileExW((*directory + L"\\" + WideFromUtf8(name)).c_str(),
                     (*directory + L"\\" + WideFromUtf8(newName)).c_str(), MOVEFILE_WRITE_THROUGH);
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
