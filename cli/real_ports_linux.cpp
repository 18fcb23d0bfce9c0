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

  static std::optional<std::string> LockProblem(const LockFileMutexFactory& mutexes) {
    if (mutexes.Directory())
      return std::nullopt;
    return "no private directory for the tool's lock files: set XDG_RUNTIME_DIR or run as root";
  }

  static std::string NoAccessText(const CommandFailure& denied) {
    return "no access to " + denied.diskPath + " (" + std::strerror(denied.outcome.nativeCode) +
           "): run the tool as root, or with the rights to open the reader's SCSI device "
           "and send it vendor commands";
  }
};

}  // namespace

std::unique_ptr<ToolPorts> MakeRealPorts(const std::string& stateDirectory) {
  return std::make_unique<RealPorts<LinuxPlatform>>(stateDirectory);
}

}  // namespace kq::cli
