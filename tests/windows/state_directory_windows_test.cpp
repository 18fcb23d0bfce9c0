#include <gtest/gtest.h>

#include "platform/windows/win32_api.h"

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/windows/folder_rights.h"
#include "platform/windows/protected_folder.h"
#include "platform/windows/state_directory_windows.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq::testing {
namespace {

// Wine keeps a file's rights as the Unix mode bits of its user, its group and the others: what
// it answers for a folder's access list is made from those, not the list it was given.
bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A fresh folder under the temporary folder, removed with all it holds at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    static int made = 0;
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    path_ = std::wstring(base) + L"kq-state-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++made);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_), ignored);
  }

  std::wstring operator/(const wchar_t* name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in a folder, as the file system lists them (hidden ones too).
std::set<std::wstring> NamesIn(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE)
    return names;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..")
      names.emplace(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

// Gives a folder an access list that lets Everyone change it besides the user, as a folder made
// under C:\ inherits for Authenticated Users.
void LetEveryoneChange(const std::wstring& folder) {
  constexpr BYTE kInherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  BuiltSecurityDescriptor rights({{CurrentUserSid(), FILE_ALL_ACCESS, kInherited},
                                  {WellKnownSid(WinWorldSid), FILE_ALL_ACCESS, kInherited}},
                                 /*protectFromParent=*/true);
  ASSERT_TRUE(rights.valid());
  ASSERT_TRUE(SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, rights.get()));
}

// Expects the access list of the tool's own folders: the user, SYSTEM and Administrators with full
// control that everything inside inherits, and none of the parent's entries.
void ExpectOwnFolderRights(PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the parent's entries must not be inherited";
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  ACL* list = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted));
  ASSERT_TRUE(present && list != nullptr);
  ASSERT_EQ(list->AceCount, 3);
  std::vector<Sid> expected{CurrentUserSid(), WellKnownSid(WinLocalSystemSid),
                            WellKnownSid(WinBuiltinAdministratorsSid)};
  for (DWORD index = 0; index < list->AceCount; ++index) {
    void* raw = nullptr;
    ASSERT_TRUE(GetAce(list, index, &raw));
    const auto& entry = *static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    EXPECT_EQ(entry.Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << index;
    EXPECT_EQ(entry.Header.AceFlags & ~INHERITED_ACE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
        << index;
    EXPECT_EQ(entry.Mask, FILE_ALL_ACCESS) << index;
    const PSID who = const_cast<DWORD*>(&entry.SidStart);
    std::erase_if(expected, [&](const Sid& sid) { return sid == who; });
  }
  EXPECT_TRUE(expected.empty()) << "the user, SYSTEM and Administrators, each once";
}

TEST(WindowsStateDirectory, KeepsRecordsThroughTheFoldersItMakes) {
  TempFolder base;
  // %LOCALAPPDATA% exists, a folder --state-dir names may be some levels deep.
  const std::wstring root = base / L"state\\kq4806-fwupdate";
  WindowsStateDirectory store(root);

  ASSERT_EQ(store.Write(StateFolder::kJournals, "serial-A.journal", Bytes("one")), "");
  ASSERT_EQ(store.Write(StateFolder::kJournals, "serial-A.journal", Bytes("two")), "");
  EXPECT_EQ(store.Read(StateFolder::kJournals, "serial-A.journal"), Bytes("two"));
  std::string pieces;
  EXPECT_TRUE(store.ReadInPieces(
      StateFolder::kJournals, "serial-A.journal",
      [&](std::span<const uint8_t> piece) { pieces.append(piece.begin(), piece.end()); }));
  EXPECT_EQ(pieces, "two");
  const std::vector<RecordEntry> entries = store.Entries(StateFolder::kJournals);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "serial-A.journal");
  EXPECT_EQ(entries[0].size, 3u);
  EXPECT_TRUE(store.List(StateFolder::kBackups).empty());
  EXPECT_EQ(store.PathOf(StateFolder::kJournals, "x"), Utf8FromWide(root) + "\\journals\\x");

  // A new record is made once; the second run that picks the name changes nothing.
  EXPECT_TRUE(store.Create(StateFolder::kBackups, "first.bin", Bytes("kept")).created);
  const RecordCreation again = store.Create(StateFolder::kBackups, "first.bin", Bytes("lost"));
  EXPECT_FALSE(again.created);
  EXPECT_TRUE(again.nameTaken);
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(store.Read(StateFolder::kBackups, "first.bin"), Bytes("kept"));

  // A rename never takes another record's place.
  ASSERT_EQ(store.Write(StateFolder::kJournals, "other.journal", Bytes("other")), "");
  EXPECT_FALSE(store.Rename(StateFolder::kJournals, "serial-A.journal", "other.journal"));
  EXPECT_EQ(store.Read(StateFolder::kJournals, "other.journal"), Bytes("other"));
  EXPECT_TRUE(store.Rename(StateFolder::kJournals, "serial-A.journal", "aside.refused"));
  EXPECT_EQ(store.Read(StateFolder::kJournals, "aside.refused"), Bytes("two"));
  EXPECT_FALSE(store.Read(StateFolder::kJournals, "serial-A.journal"));

  EXPECT_TRUE(store.Remove(StateFolder::kJournals, "aside.refused"));
  EXPECT_FALSE(store.Remove(StateFolder::kJournals, "aside.refused"));
  // No temporary file is left behind by the writes.
  EXPECT_EQ(NamesIn(root + L"\\journals"), std::set<std::wstring>{L"other.journal"});
  EXPECT_EQ(NamesIn(root), (std::set<std::wstring>{L"backups", L"journals"}));
}

TEST(WindowsStateDirectory, RefusesNamesThatCouldLeaveTheFolder) {
  TempFolder base;
  WindowsStateDirectory store(base / L"s");
  for (const char* name :
       {"..\\x", "../x", ".hidden", "a\\b", "a/b", "", "a b", "c:x", "x::$DATA"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(store.Write(StateFolder::kBackups, name, Bytes("x")), "");
    EXPECT_NE(store.Create(StateFolder::kBackups, name, Bytes("x")).error, "");
    EXPECT_FALSE(store.Read(StateFolder::kBackups, name));
    EXPECT_FALSE(store.Remove(StateFolder::kBackups, name));
  }
  EXPECT_FALSE(Exists(base / L"x"));
}

// Reading, listing and removing need no folder: a run that writes nothing leaves no trace.
TEST(WindowsStateDirectory, OnlyAWriteMakesTheFolders) {
  TempFolder base;
  WindowsStateDirectory store(base / L"state");
  EXPECT_FALSE(store.Read(StateFolder::kJournals, "a.journal"));
  EXPECT_TRUE(store.Entries(StateFolder::kBackups).empty());
  EXPECT_FALSE(store.Remove(StateFolder::kJournals, "a.journal"));
  EXPECT_FALSE(store.Rename(StateFolder::kJournals, "a.journal", "b.journal"));
  store.RemoveLeftovers(std::chrono::seconds(0));
  EXPECT_FALSE(Exists(base / L"state"));
}

// A second name (a hard link) would make some other file look like a record, and a folder with a
// record's name is none.
TEST(WindowsStateDirectory, ReadsAndListsOnlyFilesWithOneName) {
  TempFolder base;
  const std::wstring root = base / L"state";
  WindowsStateDirectory store(root);
  ASSERT_EQ(store.Write(StateFolder::kJournals, "real.journal", Bytes("x")), "");
  ASSERT_EQ(store.Write(StateFolder::kJournals, "kept.journal", Bytes("y")), "");
  const std::wstring journals = root + L"\\journals";
  ASSERT_TRUE(CreateHardLinkW((journals + L"\\linked.journal").c_str(),
                              (journals + L"\\real.journal").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((journals + L"\\folder.journal").c_str(), nullptr));

  for (const char* name : {"real.journal", "linked.journal", "folder.journal"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(store.Read(StateFolder::kJournals, name));
    EXPECT_FALSE(store.ReadInPieces(StateFolder::kJournals, name, [](auto) {}));
  }
  EXPECT_EQ(store.List(StateFolder::kJournals), std::vector<std::string>{"kept.journal"});
}

TEST(WindowsStateDirectory, RemovesOnlyLeftoversOlderThanTheAgeGiven) {
  TempFolder base;
  const std::wstring root = base / L"state";
  WindowsStateDirectory store(root);
  ASSERT_EQ(store.Write(StateFolder::kBackups, "record.bin", Bytes("x")), "");
  const std::wstring backups = root + L"\\backups";
  for (const wchar_t* name : {L".tmp-0123456789abcdef.old.bin", L".tmp-fedcba9876543210.new.bin"}) {
    UniqueHandle file(CreateFileW((backups + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    if (std::wstring_view(name).find(L"old") != std::wstring_view::npos) {
      FILETIME now{};
      GetSystemTimeAsFileTime(&now);
      ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
      time.QuadPart -= 2ull * 3600 * 10000000;  // two hours before
      const FILETIME earlier{time.LowPart, time.HighPart};
      ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &earlier));
    }
  }
  store.RemoveLeftovers(std::chrono::hours(1));
  EXPECT_EQ(NamesIn(backups),
            (std::set<std::wstring>{L".tmp-fedcba9876543210.new.bin", L"record.bin"}));
}

// A record's lock keeps out every other locker, this process's own included; its holder leaves no
// lock file behind.
TEST(WindowsStateDirectory, ALockKeepsOutEveryOtherLockerAndGoesWithItsHolder) {
  TempFolder base;
  const std::wstring root = base / L"state";
  WindowsStateDirectory store(root);
  RecordLocking held = store.Lock(StateFolder::kJournals, "a.journal");
  ASSERT_TRUE(held.lock) << held.error;
  EXPECT_TRUE(store.Locked(StateFolder::kJournals, "a.journal"));
  EXPECT_FALSE(store.Locked(StateFolder::kJournals, "b.journal"));
  const RecordLocking second = store.Lock(StateFolder::kJournals, "a.journal");
  EXPECT_FALSE(second.lock);
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_TRUE(store.List(StateFolder::kJournals).empty()) << "a lock is no record";
  held.lock.reset();
  EXPECT_FALSE(store.Locked(StateFolder::kJournals, "a.journal"));
  EXPECT_TRUE(NamesIn(root + L"\\journals").empty());
  EXPECT_TRUE(store.Lock(StateFolder::kJournals, "a.journal").lock);
}

// As the Linux directory refuses one that group or others may write: records that others could
// plant, swap or remove are no evidence of anything.
TEST(WindowsStateDirectory, RefusesAFolderOthersMayChange) {
  for (const wchar_t* shared : {L"", L"journals"}) {
    SCOPED_TRACE(Utf8FromWide(shared));
    TempFolder base;
    const std::wstring root = base / L"state";
    WindowsStateDirectory store(root);
    ASSERT_EQ(store.Write(StateFolder::kJournals, "a.journal", Bytes("x")), "");
    const std::wstring folder = *shared ? root + L"\\" + shared : root;
    LetEveryoneChange(folder);

    const std::string refusal = store.Write(StateFolder::kJournals, "b.journal", Bytes("x"));
    EXPECT_NE(refusal.find("cannot use " + Utf8FromWide(folder) + ": "), std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find(NameOfSid(WellKnownSid(WinWorldSid).get()) + " may change it"),
              std::string::npos)
        << refusal;
    EXPECT_FALSE(store.Read(StateFolder::kJournals, "a.journal"));
    EXPECT_TRUE(store.List(StateFolder::kJournals).empty());
    EXPECT_FALSE(store.Create(StateFolder::kJournals, "c.journal", Bytes("x")).created);
    EXPECT_FALSE(Exists(root + L"\\journals\\b.journal"));
  }
}

// A junction in the folder's place would lead the records elsewhere.
TEST(WindowsStateDirectory, RefusesAFolderThatIsAJunction) {
  for (const wchar_t* junction : {L"state", L"state\\journals"}) {
    SCOPED_TRACE(Utf8FromWide(junction));
    TempFolder base;
    const std::wstring elsewhere = base / L"elsewhere";
    const std::wstring at = base / junction;
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
    CreateDirectoryW((base / L"state").c_str(), nullptr);
    CreateDirectoryW(at.c_str(), nullptr);
    {
      UniqueHandle point(CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
      ASSERT_TRUE(point);
      // A mount point's data: the target as the system names it, then an empty name to show.
      const std::wstring target = L"\\??\\" + elsewhere;
      const auto targetBytes = static_cast<WORD>(target.size() * sizeof(wchar_t));
      std::vector<WORD> data(8 + target.size() + 2);
      auto* header = reinterpret_cast<DWORD*>(data.data());
      header[0] = IO_REPARSE_TAG_MOUNT_POINT;
      data[2] = static_cast<WORD>(8 + targetBytes + 2 * sizeof(wchar_t));  // data length
      data[4] = 0;                                                         // target offset
      data[5] = targetBytes;                                               // target length
      data[6] = static_cast<WORD>(targetBytes + sizeof(wchar_t));          // shown name offset
      data[7] = 0;                                                         // shown name length
      std::copy(target.begin(), target.end(), reinterpret_cast<wchar_t*>(&data[8]));
      DWORD returned = 0;
      if (!DeviceIoControl(point.get(), FSCTL_SET_REPARSE_POINT, data.data(), 8 + data[2], nullptr,
                           0, &returned, nullptr)) {
        GTEST_SKIP() << "this system makes no junctions (Windows error " << GetLastError()
                     << "; Wine does not)";
      }
    }
    WindowsStateDirectory store(base / L"state");
    const std::string refusal = store.Write(StateFolder::kJournals, "a.journal", Bytes("x"));
    EXPECT_NE(refusal.find("a junction or a link"), std::string::npos) << refusal;
    EXPECT_TRUE(NamesIn(elsewhere).empty());
  }
}

TEST(ProtectedFolder, GivesTheFoldersItMakesOnlyTheUserSystemAndAdministrators) {
  // The access list itself, as the folders are made with it.
  const auto own = OwnFolderSecurity();
  ASSERT_TRUE(own->valid());
  ExpectOwnFolderRights(own->get());

  // And as the file system keeps it for the folders a write made.
  TempFolder base;
  const std::wstring root = base / L"state";
  WindowsStateDirectory store(root);
  ASSERT_EQ(store.Write(StateFolder::kBackups, "a.bin", Bytes("x")), "");
  for (const std::wstring& path : {root, root + L"\\backups", root + L"\\backups\\a.bin"}) {
    SCOPED_TRACE(Utf8FromWide(path));
    UniqueHandle opened(CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(opened);
    PSECURITY_DESCRIPTOR kept = nullptr;
    ASSERT_EQ(GetSecurityInfo(opened.get(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &kept),
              ERROR_SUCCESS);
    EXPECT_EQ(WhoElseMayChange(kept, TrustedPrincipals()), "");
    if (!RunningUnderWine() && path != root + L"\\backups\\a.bin")
      ExpectOwnFolderRights(kept);
    LocalFree(kept);
  }
  if (RunningUnderWine())
    GTEST_SKIP() << "Wine answers an access list made from Unix mode bits: the entries as the tool "
                    "gave them are checked on Windows only";
}

// Held open, the folder cannot be renamed and something else put in its place.
TEST(ProtectedFolder, CannotBeRenamedWhileItIsOpen) {
  TempFolder base;
  const std::wstring path = base / L"state";
  {
    const OpenedFolder folder = OpenProtectedFolder(path, FolderMissing::kCreate);
    ASSERT_TRUE(folder.handle) << folder.error;
    EXPECT_FALSE(MoveFileW(path.c_str(), (base / L"moved").c_str()));
  }
  EXPECT_TRUE(MoveFileW(path.c_str(), (base / L"moved").c_str()));
  EXPECT_FALSE(OpenProtectedFolder(path, FolderMissing::kFail).handle);
}

TEST(FolderRights, NobodyButTheTrustedMayOwnOrChangeAFolder) {
  wchar_t* user = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(CurrentUserSid().get(), &user));
  const std::wstring me = user;
  LocalFree(user);
  // Nobody, or who may change the folder and how; names as this system spells them.
  constexpr auto kNobody = static_cast<WELL_KNOWN_SID_TYPE>(-1);
  struct Case {
    std::wstring descriptor;  // SDDL; U stands for the user
    WELL_KNOWN_SID_TYPE who = kNobody;
    const char* how = "may change it";
  };
  const Case cases[] = {
      {L"O:UD:P(A;OICI;FA;;;U)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
      {L"O:BAD:(A;OICI;FA;;;U)"},  // an elevated run's folders belong to Administrators
      {L"O:UD:(A;OICI;0x1200a9;;;WD)(A;OICI;FA;;;U)"},  // others may only read
      {L"O:UD:(D;OICI;FA;;;WD)(A;OICI;FA;;;U)"},        // a denial takes nothing away
      {L"O:UD:(A;OICIIO;GA;;;CO)(A;;FA;;;U)"},          // a creator's own files
      {L"O:UD:(A;OICI;0x100;;;BU)(A;OICI;FA;;;U)"},     // attributes alone change no record
      {L"O:UD:(A;OICI;0x1301ff;;;WD)(A;OICI;FA;;;U)", WinWorldSid},
      {L"O:UD:(A;;0x2;;;AU)(A;OICI;FA;;;U)", WinAuthenticatedUserSid},  // add files
      {L"O:UD:(A;;0x4;;;BU)(A;OICI;FA;;;U)", WinBuiltinUsersSid},       // add folders
      {L"O:UD:(A;;0x40;;;BU)(A;OICI;FA;;;U)", WinBuiltinUsersSid},      // remove files
      {L"O:UD:(A;;WD;;;BU)(A;OICI;FA;;;U)", WinBuiltinUsersSid},        // its rights
      {L"O:UD:(A;OICIIO;GW;;;BU)(A;OICI;FA;;;U)", WinBuiltinUsersSid},  // its records
      {L"O:BUD:(A;OICI;FA;;;U)", WinBuiltinUsersSid, "owns it"},
  };
  const std::vector<Sid> trusted = TrustedPrincipals();
  for (const Case& c : cases) {
    std::wstring text = c.descriptor;
    for (std::size_t at = text.find(L";U)"); at != std::wstring::npos; at = text.find(L";U)"))
      text.replace(at + 1, 1, me);
    if (text.starts_with(L"O:U"))
      text.replace(2, 1, me);
    SCOPED_TRACE(Utf8FromWide(text));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    const std::string expected =
        c.who == kNobody ? "" : NameOfSid(WellKnownSid(c.who).get()) + " " + c.how;
    EXPECT_EQ(WhoElseMayChange(descriptor, trusted), expected);
    LocalFree(descriptor);
  }

  // No access list at all lets everyone do anything (made by hand: Wine reads
  // "D:NO_ACCESS_CONTROL" as an empty list).
  const Sid owner = CurrentUserSid();
  SECURITY_DESCRIPTOR open{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&open, owner.get(), FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  EXPECT_NE(WhoElseMayChange(&open, trusted).find("no access list"), std::string::npos);
}

}  // namespace
}  // namespace kq::testing
