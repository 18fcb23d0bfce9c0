#include "platform/windows/protected_folder.h"

#include <winternl.h>

#include "platform/windows/folder_rights.h"
#include "platform/windows/relative_files.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

// Enough to list the folder and to make and open what is in it through the handle, and to read
// its rights; no right to change the folder itself.
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
// Without FILE_SHARE_DELETE nobody can rename, remove or replace the folder while it is open.
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string WindowsErrorText(const std::wstring& path, DWORD error) {
  return "cannot use " + Utf8FromWide(path) + " (Windows error " + std::to_string(error) + ")";
}

std::string RefusalText(const std::wstring& path, const std::string& reason) {
  return "cannot use " + Utf8FromWide(path) + ": " + reason +
         ", and the tool keeps its records only in a folder that only you, the administrators and "
         "the system may change (move it away and the tool makes a new one)";
}

// The handle's folder as it is, not where a reparse point would lead.
OpenedFolder Checked(UniqueHandle folder, const std::wstring& path) {
  FILE_ATTRIBUTE_TAG_INFO kind{};
  if (!GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &kind, sizeof kind))
    return {UniqueHandle(), WindowsErrorText(path, GetLastError())};
  if ((kind.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return {UniqueHandle(), RefusalText(path, "it is a junction or a link to another place")};
  if ((kind.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return {UniqueHandle(), RefusalText(path, "it is no folder")};
  if (const std::string others = WhoElseMayChangeFolder(folder.get()); !others.empty())
    return {UniqueHandle(), RefusalText(path, others)};
  return {std::move(folder), {}};
}

// The state folder may sit some levels below a folder that exists (%LOCALAPPDATA%, or the one
// --state-dir names): the missing ones are made from the top down, with the tool's rights.
void MakeMissingParents(const std::wstring& path, SECURITY_ATTRIBUTES* rights) {
  for (std::size_t separator = path.find_first_of(L"\\/", 3); separator != std::wstring::npos;
       separator = path.find_first_of(L"\\/", separator + 1)) {
    CreateDirectoryW(path.substr(0, separator).c_str(), rights);
  }
}

}  // namespace

OpenedFolder OpenProtectedFolder(const std::wstring& path, FolderMissing missing) {
  if (missing == FolderMissing::kCreate) {
    const auto rights = OwnFolderSecurity();
    if (!rights->valid())
      return {UniqueHandle(), WindowsErrorText(path, GetLastError())};
    MakeMissingParents(path, rights->attributes());
    if (!CreateDirectoryW(path.c_str(), rights->attributes()) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return {UniqueHandle(), WindowsErrorText(path, GetLastError())};
    }
  }
  UniqueHandle folder(
      CreateFileW(path.c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder)
    return {UniqueHandle(), WindowsErrorText(path, GetLastError())};
  return Checked(std::move(folder), path);
}

OpenedFolder OpenProtectedFolderIn(HANDLE parent, const std::wstring& name,
                                   const std::wstring& path, FolderMissing missing) {
  const bool create = missing == FolderMissing::kCreate;
  const auto rights = create ? OwnFolderSecurity() : nullptr;
  if (rights && !rights->valid())
    return {UniqueHandle(), WindowsErrorText(path, GetLastError())};
  // The rights apply only when the folder is made here.
  const RelativeOpen how{kFolderAccess, kFolderSharing,
                         create ? ULONG{FILE_OPEN_IF} : ULONG{FILE_OPEN}, FILE_DIRECTORY_FILE,
                         rights ? rights->get() : nullptr};
  DWORD error = ERROR_SUCCESS;
  UniqueHandle folder = OpenInFolder(parent, name, how, error);
  if (!folder)
    return {UniqueHandle(), WindowsErrorText(path, error)};
  return Checked(std::move(folder), path);
}

}  // namespace kq
