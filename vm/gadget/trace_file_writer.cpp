#include "vm/gadget/trace_file_writer.h"

namespace kq::gadget {

TraceFileWriter::~TraceFileWriter() {
  if (file_ != nullptr)
    std::fclose(file_);
}

bool TraceFileWriter::Open(const std::string& path) {
  if (path.empty())
    return true;
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void TraceFileWriter::WriteAndClear(CommandTrace& trace) {
  const auto entries = trace.Entries();
  trace.Clear();
  if (file_ == nullptr)
    return;
  for (const TraceEntry& entry : entries)
    std::fprintf(file_, "%s\n", FormatTraceLine(entry).c_str());
  std::fflush(file_);
}

}  // namespace kq::gadget
