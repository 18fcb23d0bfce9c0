#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/tool_ports.h"
#include "device/command_failure_log.h"
#include "emulator/bug_report.h"

namespace kq::cli {

// Hears every command the tool sends, with its data and the disk it went to: the trace of a bug
// report. Times are the channel clock's, counted from the first command to the disk asked for.
// Thread-safe.
class CommandRecorder final : public CommandObserver {
 public:
  void UseClock(const Clock& clock);
  void OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                 const ScsiOutcome& outcome) override;

  // How many commands were heard so far, to every disk: a mark between two runs.
  std::size_t Mark() const;
  // The commands to that disk heard between two marks, in order.
  std::vector<RecordedCommand> CommandsTo(std::u16string_view diskPath, std::size_t from,
                                          std::size_t to) const;

 private:
  struct Sent {
    std::u16string diskPath;
    RecordedCommand command;
  };

  mutable std::mutex lock_;
  const Clock* clock_ = nullptr;
  std::vector<Sent> sent_;
};

// A run's ports with a recorder listening beside their own observer; everything else is theirs.
class RecordingPorts final : public ToolPorts {
 public:
  RecordingPorts(ToolPorts& ports, CommandRecorder& recorder)
      : ports_(ports), recorder_(recorder) {}

  DiscoveryPorts Discovery() override;
  UpdateRecords& Records() override { return ports_.Records(); }
  std::string AccessProblem(Language language) const override {
    return ports_.AccessProblem(language);
  }
  std::string AccessDetail(Language language) const override {
    return ports_.AccessDetail(language);
  }
  bool Emulated() const override { return ports_.Emulated(); }
  std::string OtherKindsBackupFolder() const override { return ports_.OtherKindsBackupFolder(); }
  std::string RightsAdvice(const std::string& commandLine, Language language) const override {
    return ports_.RightsAdvice(commandLine, language);
  }
  const CommandFailureLog* Failures() const override { return ports_.Failures(); }
  // Finishing the ports is for their owner.
  std::string Finish() override { return {}; }

 private:
  ToolPorts& ports_;
  CommandRecorder& recorder_;
  std::optional<CommandObservers> both_;
};

}  // namespace kq::cli
