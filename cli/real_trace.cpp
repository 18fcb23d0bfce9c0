#include "cli/real_trace.h"

#include "emulator/command_trace.h"

namespace kq::cli {

bool RealTrace::Open(const std::string& file, bool withData) {
  std::lock_guard hold(lock_);
  file_ = file;
  withData_ = withData;
  out_.open(file, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(out_);
}

int32_t RealTrace::ReaderNumber(std::u16string_view diskPath) {
  const auto found = readers_.find(diskPath);
  if (found != readers_.end())
    return found->second;
  const auto number = static_cast<int32_t>(readers_.size());
  readers_.emplace(std::u16string(diskPath), number);
  return number;
}

void RealTrace::OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                          const ScsiOutcome& outcome) {
  std::lock_guard hold(lock_);
  if (!out_.is_open())
    return;
  TraceEntry entry;
  entry.reader = ReaderNumber(diskPath);
  entry.cdb.assign(command.cdb.begin(), command.cdb.end());
  entry.direction = command.direction;
  entry.length = static_cast<uint32_t>(command.data.size());
  if (outcome.answered())
    entry.status = outcome.scsiStatus;
  entry.timeMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  if (withData_)
    entry.data.emplace(command.data.begin(), command.data.end());
  out_ << FormatTraceLine(entry) << '\n';
  out_.flush();
}

std::string RealTrace::Close() {
  std::lock_guard hold(lock_);
  if (!out_.is_open())
    return {};
  out_.close();
  return out_ ? std::string() : "cannot write the trace file " + file_;
}

}  // namespace kq::cli
