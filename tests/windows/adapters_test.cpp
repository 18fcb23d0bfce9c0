#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/windows/module_file_name.h"
#include "platform/windows/module_version_source.h"
#include "platform/windows/named_mutex_windows.h"
#include "platform/windows/pass_through_transport.h"
#include "platform/windows/setupapi_device_tree.h"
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

TEST(PassThroughTransport, FailsWithoutADiskOrADriverThatTakesTheRequest) {
  PassThroughTransport transport;
  EXPECT_EQ(transport.Open(u"\\\\?\\no-such-disk#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"), nullptr);

  // A plain file opens like a disk, but no storage driver takes the request there.
  const std::string file = "kq-pass-through-test.bin";
  std::ofstream(file) << "not a disk";
  auto device = transport.Open(Utf8ToUtf16(file));
  ASSERT_NE(device, nullptr);
  PassThroughRequest request{};
  request.Length = kScsiPassThroughDirectSize;
  request.CdbLength = 16;
  EXPECT_FALSE(device->Execute(request));
  device.reset();
  EXPECT_FALSE(transport.AccessDenied());

  DeleteFileA(file.c_str());

  // Refused for lack of rights, as a disk is to a program that is not an administrator (a folder
  // cannot be opened like a file: the system answers "access denied" there too).
  const std::string folder = "kq-pass-through-test.dir";
  CreateDirectoryA(folder.c_str(), nullptr);
  EXPECT_EQ(transport.Open(Utf8ToUtf16(folder)), nullptr);
  EXPECT_TRUE(transport.AccessDenied());
  RemoveDirectoryA(folder.c_str());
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
