#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emulator/emulated_transport.h"
#include "ports/scsi_transport.h"

namespace kq {

// Pass-through to emulated readers where one reader can be reached under several disk paths:
// a reader with two slots shows two disks, and both answer the same controller. The emulated
// transport knows each reader by one path; this one opens the others as that path.
class DiskPathAliases final : public ScsiTransport {
 public:
  explicit DiskPathAliases(EmulatedTransport& transport) : transport_(transport) {}

  // Opening `alias` opens the disk registered as `registeredPath`.
  void AddAlias(std::u16string alias, std::u16string registeredPath);
  OpenedDisk Open(std::u16string_view diskPath) override;
  std::unique_ptr<DiskClaim> Claim(std::u16string_view diskPath, ClaimRefusal& refusal) override;

 private:
  std::u16string Target(std::u16string_view diskPath) const;

  EmulatedTransport& transport_;
  mutable std::mutex lock_;
  std::vector<std::pair<std::u16string, std::u16string>> aliases_;
};

}  // namespace kq
