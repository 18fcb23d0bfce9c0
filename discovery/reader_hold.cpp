#include "discovery/reader_hold.h"

namespace kq {
namespace {

constexpr uint32_t kClaimPauseMs = 50;

}  // namespace

ReaderHold::ReaderHold(const DiscoveryPorts& ports, const DeviceRecord& reader)
    : usbInstanceId_(DeviceTextView(reader.usbInstanceId)),
      lock_(ports.mutexes, usbInstanceId_, kMutexWaitMs) {
  if (!lock_.acquired())
    return;
  const std::u16string_view disk = DeviceTextView(reader.diskPath);
  for (uint32_t waited = 0;; waited += kClaimPauseMs) {
    refusal_ = {};
    claim_ = ports.channel.transport.Claim(disk, refusal_);
    if (claim_ != nullptr || !refusal_.busy || waited >= kMutexWaitMs)
      return;
    ports.channel.clock.SleepMs(kClaimPauseMs);
  }
}

}  // namespace kq
