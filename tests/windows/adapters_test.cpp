#include <gtest/gtest.h>

#include "platform/windows/win32_api.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/windows/device_notifications.h"
#include "platform/windows/module_file_name.h"
#include "platform/windows/module_version_source.h"
#include "platform/windows/named_mutex_windows.h"
#include "platform/windows/pass_through_transport.h"
#include "platform/windows/scsi_pass_through_direct.h"
#include "platform/windows/security_descriptor.h"
#include "platform/windows/setupapi_device_tree.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"
#include "ports/device_text.h"

namespace kq::testing {
namespace {

// A name no other test or program uses.
std::string UniqueName(const char* what) {
  return std::string("[kq test ") + what + " " + std::to_string(GetCurrentProcessId()) + "]";
}

// Runs the call on a thread of its own to its end: another holder of the same mutex.
template <typename Call>
void OnOtherThread(Call call) {
  std::thread(call).join();
}

// Of the system's device notifications, only a device's arrival and its completed removal make
// the window look for readers again.
TEST(DeviceNotifications, CodesThatCount) {
  struct Case {
    uint32_t code;
    std::optional<DeviceChange> change;
  };
  const Case cases[] = {
      {0x8000, DeviceChange::kArrived},          {0x8004, DeviceChange::kRemoved},
      {0x0007, std::nullopt} /*nodes changed*/,  {0x8001, std::nullopt} /*query remove*/,
      {0x8003, std::nullopt} /*remove pending*/, {0x8006, std::nullopt} /*custom event*/,
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeviceChangeOfEvent(c.code), c.change) << std::hex << c.code;
}

TEST(KernelNamedMutex, InstancesOfOneNameShareOneMutex) {
  KernelNamedMutexFactory factory;
  const std::string name = UniqueName("shared");
  auto first = factory.OpenOrCreate(name);
  auto second = factory.OpenOrCreate(name);
  ASSERT_TRUE(first && second);

  ASSERT_TRUE(first->Wait(0));
  bool otherGot = true;
  OnOtherThread([&] { otherGot = second->Wait(0); });
  EXPECT_FALSE(otherGot) << "held by this thread";
  first->Release();
  OnOtherThread([&] {
    otherGot = second->Wait(0);
    if (otherGot)
      second->Release();
  });
  EXPECT_TRUE(otherGot);
  EXPECT_TRUE(factory.OpenOrCreate("[Device check chip]"));
}

TEST(KernelNamedMutex, AbandonedMutexFailsOnceAndThenWorksAgain) {
  KernelNamedMutexFactory factory;
  auto mutex = factory.OpenOrCreate(UniqueName("abandoned"));
  ASSERT_TRUE(mutex);
  // A holder that ends without releasing, as a crashed instance of the tool would.
  OnOtherThread([&] { ASSERT_TRUE(mutex->Wait(0)); });

  bool firstWait = true;
  bool secondWait = false;
  OnOtherThread([&] { firstWait = mutex->Wait(0); });
  OnOtherThread([&] {
    secondWait = mutex->Wait(0);
    if (secondWait)
      mutex->Release();
  });
  EXPECT_FALSE(firstWait) << "what the lost holder left behind is unknown";
  EXPECT_TRUE(secondWait) << "the mutex must not stay abandoned for ever";
}

// The programs of every user and session meet in the global namespace, where a mutex the tool
// made lets every authenticated user wait on it and release it.
TEST(KernelNamedMutex, LivesInTheGlobalNamespaceForEveryUser) {
  KernelNamedMutexFactory factory;
  const std::string name = UniqueName("global");
  auto mutex = factory.OpenOrCreate(name);
  ASSERT_TRUE(mutex);
  const std::wstring wideName = WideFromUtf8(name);
  const UniqueHandle global(
      OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, (L"Global\\" + wideName).c_str()));
  ASSERT_TRUE(global);
  DWORD session = 0;
  // In session 0 the session's namespace is the global one.
  if (ProcessIdToSessionId(GetCurrentProcessId(), &session) && session != 0) {
    EXPECT_FALSE(UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, wideName.c_str())));
  }

  ASSERT_TRUE(mutex->Wait(0));
  DWORD otherWait = WAIT_FAILED;
  OnOtherThread([&] { otherWait = WaitForSingleObject(global.get(), 0); });
  EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_TIMEOUT)) << "one mutex under the global name";
  mutex->Release();

  PSECURITY_DESCRIPTOR rights = nullptr;
  ACL* list = nullptr;
  ASSERT_EQ(GetSecurityInfo(global.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &list, nullptr, &rights),
            ERROR_SUCCESS);
  ASSERT_NE(list, nullptr);
  const Sid everyUser = WellKnownSid(WinAuthenticatedUserSid);
  ACCESS_MASK granted = 0;
  for (DWORD index = 0; index < list->AceCount; ++index) {
    void* raw = nullptr;
    ASSERT_TRUE(GetAce(list, index, &raw));
    const auto& entry = *static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    if (entry.Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        everyUser == const_cast<DWORD*>(&entry.SidStart)) {
      granted |= entry.Mask;
    }
  }
  LocalFree(rights);
  EXPECT_EQ(granted, static_cast<ACCESS_MASK>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
}

// As another user's program made it: this one may wait on it and release it, nothing more (the
// other rights are denied outright, as this test's process owns the mutex it makes).
TEST(KernelNamedMutex, UsesAMutexThatAllowsOnlyWaitingAndReleasing) {
  const std::string name = UniqueName("another user's");
  PSECURITY_DESCRIPTOR rights = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(D;;0xF0000;;;AU)(A;;0x100001;;;AU)", SDDL_REVISION_1, &rights, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, rights, FALSE};
  const std::wstring globalName = L"Global\\" + WideFromUtf8(name);
  const UniqueHandle made(CreateMutexW(&attributes, FALSE, globalName.c_str()));
  LocalFree(rights);
  ASSERT_TRUE(made);
  EXPECT_FALSE(UniqueHandle(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, globalName.c_str())))
      << "the mutex grants no more than waiting and releasing";

  KernelNamedMutexFactory factory;
  auto mutex = factory.OpenOrCreate(name);
  ASSERT_TRUE(mutex);
  ASSERT_TRUE(mutex->Wait(0));
  DWORD otherWait = WAIT_FAILED;
  OnOtherThread([&] { otherWait = WaitForSingleObject(made.get(), 0); });
  EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_TIMEOUT));
  mutex->Release();
}

// Where the global namespace is closed to this run (no right to make objects there, or a mutex of
// the name that denies this user), the session's namespace serves: the tool keeps working.
TEST(KernelNamedMutex, FallsBackToTheSessionWhereTheGlobalNameIsClosed) {
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session) || session == 0)
    GTEST_SKIP() << "in session 0 the session's namespace is the global one";
  const std::string name = UniqueName("closed");
  PSECURITY_DESCRIPTOR rights = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(D;;0x1F0001;;;AU)", SDDL_REVISION_1, &rights, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, rights, FALSE};
  const UniqueHandle closed(
      CreateMutexW(&attributes, FALSE, (L"Global\\" + WideFromUtf8(name)).c_str()));
  LocalFree(rights);
  ASSERT_TRUE(closed);

  KernelNamedMutexFactory factory;
  auto mutex = factory.OpenOrCreate(name);
  ASSERT_TRUE(mutex);
  const UniqueHandle local(OpenMutexW(SYNCHRONIZE, FALSE, WideFromUtf8(name).c_str()));
  ASSERT_TRUE(local);
  ASSERT_TRUE(mutex->Wait(0));
  DWORD otherWait = WAIT_FAILED;
  OnOtherThread([&] { otherWait = WaitForSingleObject(local.get(), 0); });
  EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_TIMEOUT));
  mutex->Release();
}

TEST(KernelNamedMutex, RefusesNamesNoKernelObjectCanHave) {
  KernelNamedMutexFactory factory;
  EXPECT_FALSE(factory.OpenOrCreate("[Reader a\\b]"));
  EXPECT_FALSE(factory.OpenOrCreate(""));
}

TEST(PassThroughTransport, FailsWithoutADiskOrADriverThatTakesTheRequest) {
  PassThroughTransport transport;
  const OpenedDisk missing =
      transport.Open(u"\\\\?\\no-such-disk#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
  EXPECT_EQ(missing.device, nullptr);
  EXPECT_NE(missing.failure.failure, ScsiFailure::kNone);

  // A plain file opens like a disk, but no storage driver takes the request there.
  const std::string file = "kq-pass-through-test.bin";
  std::ofstream(file) << "not a disk";
  OpenedDisk disk = transport.Open(Utf8ToUtf16(file));
  ASSERT_NE(disk.device, nullptr);
  const uint8_t cdb[16] = {0xD0};
  uint8_t reply[20] = {};
  const ScsiOutcome outcome = disk.device->Execute(ScsiCommand{cdb, DataDirection::kIn, reply, 5});
  EXPECT_FALSE(outcome.answered());
  EXPECT_NE(outcome.failure, ScsiFailure::kNoAccess);
  disk.device.reset();
  DeleteFileA(file.c_str());

  // Refused for lack of rights, as a disk is to a program that is not an administrator (a folder
  // cannot be opened like a file: the system answers "access denied" there too).
  const std::string folder = "kq-pass-through-test.dir";
  CreateDirectoryA(folder.c_str(), nullptr);
  const OpenedDisk denied = transport.Open(Utf8ToUtf16(folder));
  EXPECT_EQ(denied.device, nullptr);
  EXPECT_EQ(denied.failure.failure, ScsiFailure::kNoAccess);
  EXPECT_EQ(denied.failure.nativeCode, ERROR_ACCESS_DENIED);
  RemoveDirectoryA(folder.c_str());
}

// The platform block a command travels in: what a real reader relies on in every request.
TEST(PassThroughRequest, CarriesTheCommandInThePlatformsBlock) {
  const uint8_t cdb[9] = {0xE5, 0, 0, 0, 0, 1, 0, 0, 2};
  uint8_t data[1024] = {};
  struct Case {
    const char* what;
    DataDirection direction;
    std::size_t length;
    uint8_t dataIn;
  };
  for (const Case& c :
       {Case{"data in", DataDirection::kIn, 1024, 1}, Case{"data out", DataDirection::kOut, 512, 0},
        Case{"no data phase", DataDirection::kNone, 0, 0}}) {
    SCOPED_TRACE(c.what);
    const ScsiCommand command{cdb, c.direction, std::span(data, c.length), 5};
    const PassThroughRequest request = MakePassThroughRequest(command);

    PassThroughRequest expected;
    std::memset(&expected, 0, sizeof expected);
    expected.Length = kScsiPassThroughDirectSize;
    expected.TargetId = 1;
    expected.CdbLength = 9;
    std::memcpy(expected.Cdb, cdb, sizeof cdb);
    expected.SenseInfoLength = 32;
    expected.SenseInfoOffset = offsetof(PassThroughRequest, SenseInfo);
    expected.DataIn = c.dataIn;
    expected.DataTransferLength = static_cast<uint32_t>(c.length);
    expected.DataBuffer = c.length > 0 ? data : nullptr;
    expected.TimeOutValue = 5;
    // Byte for byte, padding included: the driver reads the whole block.
    EXPECT_EQ(std::memcmp(&request, &expected, sizeof request), 0);
  }
  EXPECT_EQ(kScsiPassThroughDirectSize, sizeof(void*) == 8 ? 56 : 44);
}

TEST(PassThroughRequest, TheCallsResultTellsWhetherAndHowTheDeviceAnswered) {
  PassThroughRequest request{};
  request.ScsiStatus = 2;
  EXPECT_EQ(PassThroughOutcome(true, 0, request).scsiStatus, 2);
  EXPECT_TRUE(PassThroughOutcome(true, 0, request).answered());
  struct Case {
    DWORD error;
    ScsiFailure failure;
  };
  for (const Case c : {Case{ERROR_ACCESS_DENIED, ScsiFailure::kNoAccess},
                       Case{ERROR_SEM_TIMEOUT, ScsiFailure::kTimeout},
                       Case{ERROR_DEVICE_NOT_CONNECTED, ScsiFailure::kGone},
                       Case{ERROR_INVALID_PARAMETER, ScsiFailure::kRefused},
                       Case{ERROR_IO_DEVICE, ScsiFailure::kIoError}}) {
    const ScsiOutcome outcome = PassThroughOutcome(false, c.error, request);
    EXPECT_EQ(outcome.failure, c.failure) << c.error;
    EXPECT_EQ(outcome.nativeCode, static_cast<int32_t>(c.error));
  }
}

TEST(SetupApiDeviceTree, ListsEveryInterfaceWithItsPathAndInstanceId) {
  SetupApiDeviceTree tree;
  for (const InterfaceClass interfaceClass : {InterfaceClass::kUsbDevice, InterfaceClass::kDisk}) {
    for (const bool currentProfileOnly : {false, true}) {
      auto set = tree.OpenSet(interfaceClass, currentProfileOnly);
      ASSERT_NE(set, nullptr);
      for (uint32_t i = 0; set->HasInterface(i); ++i) {
        EXPECT_FALSE(set->InterfacePath(i).value_or(u"").empty()) << i;
        EXPECT_FALSE(set->InstanceId(i).value_or(u"").empty()) << i;
      }
    }
  }
  EXPECT_EQ(tree.FirstChild(u"USB\\VID_0000&PID_0000\\NO-SUCH-DEVICE"), std::nullopt);
  EXPECT_EQ(tree.NextSibling(u"USB\\VID_0000&PID_0000\\NO-SUCH-DEVICE"), std::nullopt);
}

TEST(ModuleFileName, GrowsTheBufferUntilTheWholePathFits) {
  struct Case {
    std::size_t pathLength;
    bool readable;
  };
  for (const Case c : {Case{1, true}, Case{259, true}, Case{260, true}, Case{261, true},
                       Case{1000, true}, Case{32767, true}, Case{40000, false}}) {
    const std::wstring path(c.pathLength, L'x');
    int calls = 0;
    // As GetModuleFileNameW: a path cut short fills the buffer and ends in a zero.
    const auto read = [&](wchar_t* buffer, DWORD size) -> DWORD {
      ++calls;
      const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
      path.copy(buffer, copied);
      buffer[copied] = L'\0';
      return path.size() < size ? static_cast<DWORD>(copied) : size;
    };
    const std::optional<std::wstring> result = ReadGrowingPath(read);
    if (c.readable) {
      EXPECT_EQ(result, path) << c.pathLength;
    } else {
      EXPECT_EQ(result, std::nullopt) << c.pathLength;
    }
  }
  EXPECT_EQ(ReadGrowingPath([](wchar_t*, DWORD) -> DWORD { return 0; }), std::nullopt);
}

TEST(ModuleVersionSource, NothingForAFileWithoutVersion) {
  EXPECT_EQ(ReadFileVersionOf(L"no-such-file.exe").has_value(), false);
  const std::string file = "kq-no-version.txt";
  std::ofstream(file) << "no version resource here";
  EXPECT_EQ(ReadFileVersionOf(WideFromUtf8(file)).has_value(), false);
  DeleteFileA(file.c_str());
}

}  // namespace
}  // namespace kq::testing
