#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/linux/named_mutex_linux.h"
#include "test_support.h"

namespace kq {
namespace {

constexpr uint32_t kShortWaitMs = 150;
const std::string kName = "[Device0000]";

// The holder started another program (a helper, a browser) and then crashed. The program must not
// inherit the lock file: else it would hold every reader's lock for as long as it runs, and each
// device command of every later instance would time out.
TEST(LockFileInheritanceTest, ProgramStartedByACrashedHolderDoesNotKeepTheLock) {
  test::TempDirectory base;
  LockFileMutexFactory factory(base / "locks");
  const auto mutex = factory.OpenOrCreate(kName);
  ASSERT_NE(mutex, nullptr);

  test::Handshake toParent;
  // The program reads this pipe until the test closes its writing end.
  int programInput[2];
  ASSERT_EQ(pipe(programInput), 0);
  const pid_t holder = test::StartChild([&] {
    toParent.CloseReading();
    close(programInput[1]);
    const auto own = factory.OpenOrCreate(kName);
    if (own == nullptr || !own->Wait(0))
      return 1;
    const pid_t program = test::StartChild([&] {
      dup2(programInput[0], STDIN_FILENO);
      execl("/bin/cat", "cat", static_cast<char*>(nullptr));
      return 127;
    });
    if (program <= 0)
      return 2;
    toParent.Send('H');
    pause();  // holds the lock until it is killed
    return 0;
  });
  ASSERT_GT(holder, 0);
  toParent.CloseWriting();
  close(programInput[0]);

  ASSERT_EQ(toParent.Receive(), 'H');
  EXPECT_FALSE(mutex->Wait(kShortWaitMs));
  kill(holder, SIGKILL);
  EXPECT_EQ(test::WaitForChild(holder), -1);
  // The program still runs: it waits for input on the pipe this test keeps open.
  EXPECT_TRUE(mutex->Wait(0));
  mutex->Release();
  close(programInput[1]);  // lets the program end
}

// A named pipe where the lock file should be: opening it for reading alone would block until
// someone writes, so the tool would hang before it ever looked at what it opened.
TEST(LockFileInheritanceTest, NamedPipeInPlaceOfTheLockFileIsRefusedWithoutBlocking) {
  test::TempDirectory base;
  ASSERT_EQ(mkdir((base / "locks").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((base / "locks/" + LockFileName(kName)).c_str(), 0600), 0);
  LockFileMutexFactory factory(base / "locks");
  EXPECT_EQ(factory.OpenOrCreate(kName), nullptr);
}

}  // namespace
}  // namespace kq
