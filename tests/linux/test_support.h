#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace kq::test {

// A fresh directory of mode 0700 under the system's temporary directory, removed with all its
// contents at the end of the test.
class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kq-linux-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A pipe that carries single bytes between a test and its forked child, so that each side
// waits for the other's step instead of for time to pass.
class Handshake {
 public:
  Handshake() {
    if (pipe(fds_) != 0)
      fds_[0] = fds_[1] = -1;
  }
  Handshake(const Handshake&) = delete;
  Handshake& operator=(const Handshake&) = delete;
  ~Handshake() {
    CloseReading();
    CloseWriting();
  }

  bool Send(char step) { return write(fds_[1], &step, 1) == 1; }
  // The next byte, or 0 when the other side closed its end (for instance because it died).
  char Receive() {
    char step = 0;
    return read(fds_[0], &step, 1) == 1 ? step : 0;
  }
  void CloseReading() { CloseEnd(0); }
  void CloseWriting() { CloseEnd(1); }

 private:
  void CloseEnd(int end) {
    if (fds_[end] >= 0)
      close(fds_[end]);
    fds_[end] = -1;
  }
  int fds_[2];
};

// Runs `body` in a forked child, which ends with body's result as its exit code without running
// the parent's exit handlers.
inline pid_t StartChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0)
    _exit(body());
  return pid;
}

// The child's exit code, or -1 when it did not exit normally.
inline int WaitForChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kq::test
