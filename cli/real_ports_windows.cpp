#include "cli/real_ports.h"
#include "platform/windows/named_mutex_windows.h"
#include "platform/windows/pass_through_transport.h"
#include "platform/windows/setupapi_device_tree.h"
#include "platform/windows/windows_clock.h"

namespace kq::cli {
namespace {

struct WindowsPlatform {
  using Tree = SetupApiDeviceTree;
  using Mutexes = KernelNamedMutexFactory;
  using Transport = PassThroughTransport;
  using Clock = WindowsClock;

  // Kernel mutexes need no place of their own.
  static std::optional<std::string> LockProblem(const KernelNamedMutexFactory&) {
    return std::nullopt;
  }

  static std::string NoAccessText(const CommandFailure&) {
    return "no access to the reader's disk: the tool needs an administrator's rights";
  }

  static std::string RightsAdvice(const std::string& commandLine) {
    return "open a command prompt as administrator and run `" + commandLine + "` there";
  }
};

}  // namespace

std::unique_ptr<ToolPorts> MakeRealPorts(const std::string& stateDirectory,
                                         const TraceRequest& trace, std::string& error) {
  return MakeRealPortsOf<WindowsPlatform>(stateDirectory, trace, error);
}

}  // namespace kq::cli
