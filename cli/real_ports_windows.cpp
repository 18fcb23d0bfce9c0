#include "cli/tool_ports.h"
#include "platform/windows/named_mutex_windows.h"
#include "platform/windows/pass_through_transport.h"
#include "platform/windows/setupapi_device_tree.h"
#include "platform/windows/state_directory_windows.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_clock.h"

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
    if (!transport_.AccessDenied())
      return {};
    return "no access to the reader's disk: run kq4806-fwtool as an administrator";
  }

 private:
  SetupApiDeviceTree tree_;
  KernelNamedMutexFactory mutexes_;
  PassThroughTransport transport_;
  WindowsClock clock_;
  std::unique_ptr<OwnedRecords> records_;
};

}  // namespace

std::unique_ptr<ToolPorts> MakeRealPorts(const std::string& stateDirectory) {
  return std::make_unique<RealPorts>(stateDirectory);
}

}  // namespace kq::cli
