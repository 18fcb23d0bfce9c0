#include "emulator/emulated_transport.h"

#include "ports/device_text.h"

namespace kq {

EmulatedTransport::EmulatedTransport(VirtualClock& clock) : clock_(clock) {}

ReaderController& EmulatedTransport::AddReader(std::u16string diskPath,
                                               std::unique_ptr<ReaderController> reader) {
  std::lock_guard hold(registryLock_);
  reader->AttachTrace(&trace_, static_cast<int32_t>(readers_.size()));
  readers_.push_back({std::move(diskPath), std::move(reader), nullptr, std::make_shared<int>(0)});
  return *readers_.back().reader;
}

namespace {

// Ends this program's claim of a reader: its count of claims, and what the hooks hold.
class EmulatedClaim final : public DiskClaim {
 public:
  EmulatedClaim(std::shared_ptr<int> claimsHere, std::mutex& lock, std::unique_ptr<DiskClaim> held)
      : claimsHere_(std::move(claimsHere)), lock_(lock), held_(std::move(held)) {}
  ~EmulatedClaim() override {
    std::lock_guard hold(lock_);
    --*claimsHere_;
  }
  EmulatedClaim(const EmulatedClaim&) = delete;
  EmulatedClaim& operator=(const EmulatedClaim&) = delete;

 private:
  std::shared_ptr<int> claimsHere_;
  std::mutex& lock_;
  std::unique_ptr<DiskClaim> held_;
};

}  // namespace

OpenedDisk EmulatedTransport::Open(std::u16string_view diskPath) {
  std::shared_ptr<ClaimHooks> hooks;
  bool claimedHere = false;
  ReaderController* reader = nullptr;
  {
    std::lock_guard hold(registryLock_);
    if (Registered* registered = Find(diskPath)) {
      reader = registered->reader.get();
      hooks = registered->hooks;
      claimedHere = *registered->claimsHere > 0;
    }
  }
  if (reader == nullptr || !reader->Powered())
    return {nullptr, ScsiOutcome::Failed(ScsiFailure::kGone)};
  if (!claimedHere && hooks && hooks->heldElsewhere && hooks->heldElsewhere())
    return {nullptr, ScsiOutcome::Failed(ScsiFailure::kBusy)};
  return {std::make_unique<EmulatedDisk>(*reader, commandLock_, commandDone_), {}};
}

std::unique_ptr<DiskClaim> EmulatedTransport::Claim(std::u16string_view diskPath,
                                                    ClaimRefusal& refusal) {
  std::shared_ptr<ClaimHooks> hooks;
  std::shared_ptr<int> claimsHere;
  {
    std::lock_guard hold(registryLock_);
    Registered* registered = Find(diskPath);
    if (registered == nullptr) {
      refusal.outcome = ScsiOutcome::Failed(ScsiFailure::kGone);
      return nullptr;
    }
    hooks = registered->hooks;
    claimsHere = registered->claimsHere;
  }
  std::unique_ptr<DiskClaim> held;
  if (hooks && hooks->claim) {
    held = hooks->claim(refusal);
    if (!held)
      return nullptr;
  }
  std::lock_guard hold(registryLock_);
  ++*claimsHere;
  return std::make_unique<EmulatedClaim>(std::move(claimsHere), registryLock_, std::move(held));
}

void EmulatedTransport::SetClaimHooks(std::size_t index, ClaimHooks hooks) {
  std::lock_guard hold(registryLock_);
  readers_.at(index).hooks = std::make_shared<ClaimHooks>(std::move(hooks));
}

EmulatedTransport::Registered* EmulatedTransport::Find(std::u16string_view diskPath) {
  if (diskPath.empty())
    return nullptr;
  for (auto& registered : readers_) {
    if (SameInstanceId(registered.diskPath, diskPath))
      return &registered;
  }
  return nullptr;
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
  std::lock_guard hold(registryLock_);
  Registered* registered = Find(diskPath);
  return registered == nullptr ? nullptr : registered->reader.get();
}

}  // namespace kq
