#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace kq::test {

// kq4806-fwtool run as a process of its own, as a user or a script runs it: a home of its own
// (and so a state directory, XDG_STATE_HOME), its standard output and error in files of the
// folder `outputs`.
class ToolProcess {
 public:
  // Where the tool's standard output goes: a file of `outputs`, or a pipe the test reads.
  enum class Stdout { kFile, kPipe };

  // `environment` adds to or overrides the variables below (e.g. "LANG=ja_JP.UTF-8").
  ToolProcess(const std::string& tool, const std::filesystem::path& home,
              const std::filesystem::path& outputs, std::vector<std::string> arguments,
              const std::vector<std::string>& environmentChanges = {},
              Stdout output = Stdout::kFile)
      : directory_(outputs) {
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& argument : argv)
      args.push_back(argument.data());
    args.push_back(nullptr);

    std::vector<std::string> environment = {
        "XDG_STATE_HOME=" + (home / "state").string(),
        "HOME=" + home.string(),
        "LANG=C.UTF-8",
        "PATH=/usr/bin:/bin",
    };
    for (const std::string& change : environmentChanges) {
      const std::string name = change.substr(0, change.find('=') + 1);
      std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
      environment.push_back(change);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (outputs / "stdout.txt").string();
    const std::string err = (outputs / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    if (output == Stdout::kPipe && pipe(pipeEnds) == 0) {
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
      posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
      posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, tool.c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) {
      close(pipeEnds[1]);
      pipe_ = pipeEnds[0];
    }
  }
  ~ToolProcess() {
    ClosePipe();
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }

  // With Stdout::kPipe: reads the first line the tool writes, then closes the pipe, as `head -1`
  // does; what the tool writes afterwards meets a pipe without a reader.
  std::string ReadFirstLineAndClose() {
    std::string line;
    char c = 0;
    while (pipe_ >= 0 && read(pipe_, &c, 1) == 1 && c != '\n')
      line += c;
    ClosePipe();
    return line;
  }

  bool started() const { return pid_ > 0; }
  void Signal(int signalNumber) {
    if (!ended_)
      kill(pid_, signalNumber);
  }
  // Whether the process has ended, without waiting for it.
  bool Ended() {
    int status = 0;
    if (!ended_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return ended_;
  }

  // Whether the process is stopped (Ctrl-Z's default), from its state in /proc.
  bool Stopped() const {
    const std::string stat = Read("/proc/" + std::to_string(pid_) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() &&
           (stat[close + 2] == 'T' || stat[close + 2] == 't');
  }

  // Waits until the process stops (a SIGSTOP it raised or was sent) or ends; true when it is
  // stopped, false when it ended (its status is then kept for Wait).
  bool WaitStopped() {
    if (ended_)
      return false;
    int status = 0;
    pid_t waited = -1;
    while ((waited = waitpid(pid_, &status, WUNTRACED)) < 0 && errno == EINTR) {
    }
    if (waited != pid_)
      return false;
    if (WIFSTOPPED(status))
      return true;
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }

  // Waits for the end; the exit status, or 128 + the signal that ended it.
  int Wait() {
    if (!ended_) {
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      ended_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

  std::string Output() const { return Read(directory_ / "stdout.txt"); }
  std::string Errors() const { return Read(directory_ / "stderr.txt"); }

  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void ClosePipe() {
    if (pipe_ >= 0)
      close(pipe_);
    pipe_ = -1;
  }

  std::filesystem::path directory_;
  int pipe_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// Waits until the condition holds, looking every 10 ms; false when it still does not after a
// limit far beyond any run's length (a hang, not a slow machine).
inline bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 60000; ++i) {
    if (condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace kq::test
