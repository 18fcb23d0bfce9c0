#include "emulator/emulated_transport.h"

#include "ports/device_text.h"

namespace kq {

EmulatedTransport::EmulatedTransport(VirtualClock& clock) : clock_(clock) {}

ReaderController& EmulatedTransport::AddReader(std::u16string diskPath,
                                               std::unique_ptr<ReaderController> reader) {
  std::lock_guard hold(registryLock_);
  reader->AttachTrace(&trace_, static_cast<int32_t>(readers_.size()));
  readers_.push_back({std::move(diskPath), std::move(reader)});
  return *readers_.back().reader;
}

OpenedDisk EmulatedTransport::Open(std::u16string_view diskPath) {
  ReaderController* reader = FindReader(diskPath);
  if (reader == nullptr || !reader->Powered())
    return {nullptr, ScsiOutcome::Failed(ScsiFailure::kGone)};
  return {std::make_unique<EmulatedDisk>(*reader, commandLock_, commandDone_), {}};
}

std::size_t EmulatedTransport::ReaderCount() const {
  std::lock_guard hold(registryLock_);
  return readers_.size();
}

ReaderController& EmulatedTransport::Reader(std::size_t index) {
  std::lock_guard hold(registryLock_);
  return *readers_.at(index).reader;
}

std::u16string EmulatedTransport::DiskPath(std::size_t index) const {
  std::lock_guard hold(registryLock_);
  return readers_.at(index).diskPath;
}

ReaderController* EmulatedTransport::FindReader(std::u16string_view diskPath) {
  if (diskPath.empty())
    return nullptr;
  std::lock_guard hold(registryLock_);
  for (auto& registered : readers_) {
    if (SameInstanceId(registered.diskPath, diskPath))
      return registered.reader.get();
  }
  return nullptr;
}

}  // namespace kq
