#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/named_mutex_linux.h"
#include "test_support.h"

namespace kq {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kName = "[Device check chip]";

bool IsRoot() {
  return geteuid() == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> EntriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(LockFileSafetyTest, MissingDirectoryIsCreatedForTheUserAlone) {
  test::TempDirectory base;
  LockFileMutexFactory factory(base / "locks");
  ASSERT_NE(factory.OpenOrCreate(kName), nullptr);
  EXPECT_EQ(ModeOf(base / "locks"), 0700u);
  EXPECT_EQ(ModeOf(base / "locks/" + LockFileName(kName)) & 077, 0u);
}

struct RefusedDirectory {
  const char* what;
  std::function<void(const std::string& path, const std::string& elsewhere)> make;
  bool needsRoot = false;
  const char* suffix = "";  // appended to the path handed to the factory
};

TEST(LockFileSafetyTest, RefusesADirectoryOthersCouldTamperWith) {
  const auto privateDirectoryWithMode = [](mode_t mode) {
    return [mode](const std::string& path, const std::string&) {
      EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
      EXPECT_EQ(chmod(path.c_str(), mode), 0);
    };
  };
  const auto symlinkToPrivateDirectory = [](const std::string& path, const std::string& elsewhere) {
    EXPECT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    EXPECT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
  };
  const std::vector<RefusedDirectory> cases = {
      {"symbolic link", symlinkToPrivateDirectory},
      {"symbolic link named with a trailing slash", symlinkToPrivateDirectory, false, "/"},
      {"group-writable", privateDirectoryWithMode(0770)},
      {"writable by others", privateDirectoryWithMode(0703)},
      {"world-writable with sticky bit", privateDirectoryWithMode(01777)},
      {"owned by another user",
       [](const std::string& path, const std::string&) {
         EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
         EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
       },
       true},
      {"regular file", [](const std::string& path,
                          const std::string&) { std::ofstream(path) << "not a directory"; }},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.what);
    if (refused.needsRoot && !IsRoot())
      continue;
    test::TempDirectory base;
    refused.make(base / "locks", base / "elsewhere");
    LockFileMutexFactory factory(base / "locks" + refused.suffix);
    EXPECT_EQ(factory.OpenOrCreate(kName), nullptr);
    if (fs::is_directory(base / "elsewhere")) {
      EXPECT_TRUE(EntriesOf(base / "elsewhere").empty());
    }
  }
}

TEST(LockFileSafetyTest, RefusesALockFileThatIsNotARegularFileOfOurs) {
  const std::string lockName = LockFileName(kName);
  struct RefusedLockFile {
    const char* what;
    std::function<void(const std::string& lockPath, const std::string& outside)> make;
    bool needsRoot = false;
  };
  const std::vector<RefusedLockFile> cases = {
      {"symbolic link to a file outside",
       [](const std::string& lockPath, const std::string& outside) {
         EXPECT_EQ(symlink(outside.c_str(), lockPath.c_str()), 0);
       }},
      {"directory", [](const std::string& lockPath,
                       const std::string&) { EXPECT_EQ(mkdir(lockPath.c_str(), 0700), 0); }},
      {"owned by another user",
       [](const std::string& lockPath, const std::string&) {
         std::ofstream(lockPath).flush();
         EXPECT_EQ(chown(lockPath.c_str(), kNobody, kNobody), 0);
       },
       true},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.what);
    if (refused.needsRoot && !IsRoot())
      continue;
    test::TempDirectory base;
    ASSERT_EQ(mkdir((base / "locks").c_str(), 0700), 0);
    refused.make(base / "locks/" + lockName, base / "outside");
    LockFileMutexFactory factory(base / "locks");
    EXPECT_EQ(factory.OpenOrCreate(kName), nullptr);
    EXPECT_FALSE(fs::exists(base / "outside"));
  }
}

TEST(LockFileSafetyTest, HostileNamesStayInsideTheDirectoryAndNeverShareAFile) {
  test::TempDirectory base;
  LockFileMutexFactory factory(base / "locks");
  const std::vector<std::string> names = {"../x",
                                          "a/b",
                                          "a_b",
                                          "a.b",
                                          "..",
                                          ".",
                                          "",
                                          "/etc/kq-x",
                                          "[Device0000]",
                                          "_5BDevice0000_5D",
                                          std::string("a\0b", 3)};
  std::vector<std::unique_ptr<NamedMutex>> held;
  for (const auto& name : names) {
    auto mutex = factory.OpenOrCreate(name);
    ASSERT_NE(mutex, nullptr) << name;
    EXPECT_TRUE(mutex->Wait(0)) << name << " shares a lock file with an earlier name";
    held.push_back(std::move(mutex));
  }
  EXPECT_EQ(EntriesOf(base.path()), std::vector<std::string>{"locks"});
  const auto lockFiles = EntriesOf(base / "locks");
  EXPECT_EQ(lockFiles.size(), names.size());
  for (const auto& file : lockFiles) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(base / "locks/" + file))) << file;
  }
  for (const auto& mutex : held)
    mutex->Release();
}

TEST(LockFileSafetyTest, DefaultDirectoryIsPrivateToTheUserOrMissing) {
  struct Case {
    uid_t uid;
    const char* runtimeDirectory;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {0, nullptr, "/run/kq4806-fwupdate"},
      {0, "/run/user/0", "/run/kq4806-fwupdate"},
      {1000, "/run/user/1000", "/run/user/1000/kq4806-fwupdate"},
      {1000, "/run/user/1000/", "/run/user/1000/kq4806-fwupdate"},
      {1000, nullptr, std::nullopt},
      {1000, "", std::nullopt},
      {1000, "run/user/1000", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runtimeDirectory == nullptr ? "(unset)" : c.runtimeDirectory);
    EXPECT_EQ(DefaultLockDirectory(c.uid, c.runtimeDirectory), c.expected);
  }
}

TEST(LockFileSafetyTest, FactoryWithoutADirectoryCreatesNothing) {
  LockFileMutexFactory factory{std::string()};
  EXPECT_EQ(factory.OpenOrCreate(kName), nullptr);
}

}  // namespace
}  // namespace kq
