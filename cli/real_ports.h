#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/tool_ports.h"
#include "device/command_failure_log.h"

namespace kq::cli {

// The readers of this computer, through the adapters of the platform the tool is built for:
// `Platform` names the device tree, mutex factory, transport and clock types, and says in its
// own words what keeps the tool from the readers. Every command's failure is kept, so that the
// tool can tell the user why a reader could not be reached.
template <typename Platform>
class RealPorts final : public ToolPorts {
 public:
  explicit RealPorts(const std::string& stateDirectory)
      : records_(MakeStateRecords("", stateDirectory)) {}

  DiscoveryPorts Discovery() override {
    return DiscoveryPorts{tree_, mutexes_, CommandChannel{transport_, clock_, &failures_}};
  }
  UpdateRecords& Records() override { return records_->records(); }
  const CommandFailureLog* Failures() const override { return &failures_; }

  std::string AccessProblem() const override {
    if (std::optional<std::string> problem = Platform::LockProblem(mutexes_))
      return *problem;
    if (const std::optional<CommandFailure> denied = failures_.LastNoAccess())
      return Platform::NoAccessText(*denied);
    return {};
  }

 private:
  typename Platform::Tree tree_;
  typename Platform::Mutexes mutexes_;
  typename Platform::Transport transport_;
  typename Platform::Clock clock_;
  CommandFailureLog failures_;
  std::unique_ptr<OwnedRecords> records_;
};

}  // namespace kq::cli
