#pragma once

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "device/command_channel.h"

namespace kq::cli {

// Writes every command sent to the real readers to a file, in the same JSON lines as the
// emulated readers' trace, so that a user can attach it to a bug report: readers are numbered
// in the order they were first spoken to, times are milliseconds since the run began, and the
// data bytes are written only when asked for (they hold the firmware and the reader's serial
// number). Each line is flushed as it is written: a run that is killed keeps its trace.
class RealTrace final : public CommandObserver {
 public:
  // False when the file cannot be written.
  bool Open(const std::string& file, bool withData);
  void OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                 const ScsiOutcome& outcome) override;
  // An error text, or empty.
  std::string Close();

 private:
  int32_t ReaderNumber(std::u16string_view diskPath);

  std::mutex lock_;
  std::ofstream out_;
  std::string file_;
  bool withData_ = false;
  std::map<std::u16string, int32_t, std::less<>> readers_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace kq::cli
