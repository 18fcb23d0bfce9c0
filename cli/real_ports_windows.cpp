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
  static std::optional<std::string> LockProblem(const KernelNamedMutexFactory&, Language) {
    return std::nullopt;
  }
  static std::string LockDetail(Language) { return {}; }

  static std::string NoAccessText(const CommandFailure&, Language language) {
    return std::string(Words(language, TextId::kNoRightsWindows));
  }
  static std::string NoAccessDetail(Language) { return {}; }

  static std::string RightsAdvice(const std::string& commandLine, Language language) {
    return Words(language, TextId::kRunAsAdministrator, {{"command", commandLine}});
  }
};

}  // namespace

std::unique_ptr<ToolPorts> MakeRealPorts(const std::string& stateDirectory,
                                         const TraceRequest& trace, std::string& error) {
  return MakeRealPortsOf<WindowsPlatform>(stateDirectory, trace, error);
}

}  // namespace kq::cli
