#include "platform/windows/state_directory_windows.h"

#include <algorithm>

#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

constexpr wchar_t kStateDirectoryName[] = L"kq4806-fwupdate";
constexpr DWORD kLargestRecord = 64 * 1024 * 1024;

const wchar_t* FolderName(StateFolder folder) {
  return folder == StateFolder::kJournals ? L"journals" : L"backups";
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

std::string WindowsStateDirectory::Write(StateFolder folder, std::string_view name,
                                         std::span<const uint8_t> bytes) {
  if (!IsPlainRecordName(name))
    return "not a record name: " + std::string(name);
  const auto directory = Folder(folder);
  if (!directory)
    return "cannot use " + Utf8FromWide(root_) + " (" + Reason(GetLastError()) + ")";
  const std::wstring final = *directory + L"\\" + WideFromUtf8(name);
  const std::wstring temporary =
      *directory + L"\\." + WideFromUtf8(name) + L".tmp-" + std::to_wstring(GetCurrentProcessId());
  {
    UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!file)
      return "cannot create a file in " + Utf8FromWide(*directory) + " (" + Reason(GetLastError()) +
             ")";
    if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
      const DWORD error = GetLastError();
      DeleteFileW(temporary.c_str());
      return "cannot write " + PathOf(folder, name) + " (" + Reason(error) + ")";
    }
  }
  if (!MoveFileExW(temporary.c_str(), final.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    return "cannot write " + PathOf(folder, name) + " (" + Reason(error) + ")";
  }
  return {};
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

std::vector<std::string> WindowsStateDirectory::List(StateFolder folder) const {
  std::vector<std::string> names;
  const auto directory = Folder(folder);
  if (!directory)
    return names;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW((*directory + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE)
    return names;
  do {
    const std::string name = Utf8FromWide(entry.cFileName);
    const bool plainFile =
        (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plainFile && IsPlainRecordName(name))
      names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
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
