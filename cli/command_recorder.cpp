/*
 * Records the commands sent through the discovery channel for a bug report's trace. The first time
 * RecordingPorts is asked for discovery ports, it lists the wrapped ports' own observer first and
 * the recorder after it, and hands the recorder the channel clock. CommandRecorder stores each
 * command under its mutex, and CommandsTo cuts out one disk's commands between two marks.
 */
#include "cli/command_recorder.h"

namespace kq::cli {

void CommandRecorder::UseClock(const Clock& clock) {
  std::lock_guard hold(lock_);
  clock_ = &clock;
}

void CommandRecorder::OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                                const ScsiOutcome& outcome) {
  RecordedCommand recorded;
  recorded.cdb.assign(command.cdb.begin(), command.cdb.end());
  recorded.direction = command.direction;
  recorded.data.assign(command.data.begin(), command.data.end());
  // A command that was answered keeps its SCSI status; any other keeps its failure's name.
  if (outcome.answered())
    recorded.status = outcome.scsiStatus;
  else
    recorded.failure = ScsiFailureName(outcome.failure);
  std::lock_guard hold(lock_);
  // Without a clock, every time is zero.
  recorded.timeMs = clock_ != nullptr ? clock_->NowMs() : 0;
  sent_.push_back({std::u16string(diskPath), std::move(recorded)});
}

std::size_t CommandRecorder::Mark() const {
  std::lock_guard hold(lock_);
  return sent_.size();
}

std::vector<RecordedCommand> CommandRecorder::CommandsTo(std::u16string_view diskPath,
                                                         std::size_t from, std::size_t to) const {
  std::lock_guard hold(lock_);
  std::optional<double> start;
  std::vector<RecordedCommand> commands;
  for (std::size_t index = 0; index < sent_.size(); ++index) {
    const Sent& sent = sent_[index];
    if (sent.diskPath != diskPath)
      continue;
    // The disk's first command in the whole record, even one before from, sets time zero, so
    // different ranges share one origin.
    if (!start)
      start = sent.command.timeMs;
    if (index < from || index >= to)
      continue;
    commands.push_back(sent.command);
    commands.back().timeMs -= *start;
  }
  return commands;
}

DiscoveryPorts RecordingPorts::Discovery() {
  const DiscoveryPorts ports = ports_.Discovery();
  // Built once; later calls reuse the list, so the recorder is never added twice.
  if (!both_) {
    std::vector<CommandObserver*> observers = {&recorder_};
    if (ports.channel.observer != nullptr)
      observers.insert(observers.begin(), ports.channel.observer);
    both_.emplace(std::move(observers));
    recorder_.UseClock(ports.channel.clock);
  }
  return DiscoveryPorts{ports.tree, ports.mutexes,
                        CommandChannel{ports.channel.transport, ports.channel.clock, &*both_}};
}

}  // namespace kq::cli
