#include <cstring>

#include "cli/real_ports.h"
#include "platform/common/steady_clock.h"
#include "platform/linux/named_mutex_linux.h"
#include "platform/linux/sg_transport.h"
#include "platform/linux/sysfs_device_tree.h"

namespace kq::cli {
namespace {

struct LinuxPlatform {
  using Tree = SysfsDeviceTree;
  using Mutexes = LockFileMutexFactory;
  using Transport = SgIoTransport;
  using Clock = SteadyClock;

  static std::optional<std::string> LockProblem(const LockFileMutexFactory& mutexes,
                                                Language language) {
    if (mutexes.Directory())
      return std::nullopt;
    return std::string(Words(language, TextId::kNoRightsLinux));
  }
  static std::string LockDetail(Language language) {
    return std::string(Words(language, TextId::kNoRightsDetailLocks));
  }

  static std::string NoAccessText(const CommandFailure& denied, Language language) {
    return Words(
        language, TextId::kNoAccessLinux,
        {{"device", denied.diskPath}, {"reason", std::strerror(denied.outcome.nativeCode)}});
  }
  static std::string NoAccessDetail(Language language) {
    return std::string(Words(language, TextId::kNoAccessDetailLinux));
  }

  // pkexec asks for an administrator's password as the desktop does; the package's policy
  // names the tool.
  static std::string RightsAdvice(const std::string& commandLine, Language language) {
    // pkexec starts the program in root's home: a file named by a relative path must still be
    // taken from where the user is.
    const bool namesFiles = commandLine.find(" dump ") != std::string::npos ||
                            commandLine.find(" restore ") != std::string::npos ||
                            commandLine.find(" report ") != std::string::npos;
    const std::string pkexec = namesFiles ? "pkexec --keep-cwd " : "pkexec ";
    return Words(language, TextId::kRunAsRoot,
                 {{"pkexec", pkexec + commandLine}, {"sudo", "sudo " + commandLine}});
  }
};

}  // namespace

std::unique_ptr<ToolPorts> MakeRealPorts(const std::string& stateDirectory,
                                         const TraceRequest& trace, std::string& error) {
  return MakeRealPortsOf<LinuxPlatform>(stateDirectory, trace, error);
}

}  // namespace kq::cli
