#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "cli/tool_ports.h"
#include "platform/common/steady_clock.h"
#include "platform/linux/named_mutex_linux.h"
#include "platform/linux/sg_transport.h"
#include "platform/linux/state_directory.h"
#include "platform/linux/sysfs_device_tree.h"

namespace kq::cli {
namespace {

class RealPorts final : public ToolPorts {
 public:
  explicit RealPorts(const std::string& stateDirectory)
      : records_(MakeStateRecords("", stateDirectory)) {}

  DiscoveryPorts Discovery() override {
    return DiscoveryPorts{tree_, mutexes_, CommandChannel{transport_, clock_}};
  }
  UpdateRecords& Records() override { return records_->records(); }

  std::string AccessProblem() const override {
    if (!mutexes_.Directory()) {
      return "no private directory for the tool's lock files: set XDG_RUNTIME_DIR or run as root";
    }
    const auto failure = transport_.LastPermissionFailure();
    if (!failure)
      return {};
    return "no access to " + failure->path + " (" + std::strerror(failure->error) +
           "): run the tool as root, or with the rights to open the reader's SCSI device "
           "and send it vendor commands";
  }

 private:
  SysfsDeviceTree tree_;
  LockFileMutexFactory mutexes_;
  SgIoTransport transport_;
  SteadyClock clock_;
  std::unique_ptr<OwnedRecords> records_;
};

}  // namespace

std::unique_ptr<ToolPorts> MakeRealPorts(const std::string& stateDirectory) {
  return std::make_unique<RealPorts>(stateDirectory);
}

}  // namespace kq::cli
