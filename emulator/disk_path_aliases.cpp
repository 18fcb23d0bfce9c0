#include "emulator/disk_path_aliases.h"

#include "ports/device_text.h"

namespace kq {

void DiskPathAliases::AddAlias(std::u16string alias, std::u16string registeredPath) {
  std::lock_guard hold(lock_);
  aliases_.emplace_back(std::move(alias), std::move(registeredPath));
}

std::u16string DiskPathAliases::Target(std::u16string_view diskPath) const {
  std::lock_guard hold(lock_);
  for (const auto& [alias, registeredPath] : aliases_) {
    if (SameInstanceId(alias, diskPath))
      return registeredPath;
  }
  return std::u16string(diskPath);
}

OpenedDisk DiskPathAliases::Open(std::u16string_view diskPath) {
  return transport_.Open(Target(diskPath));
}

std::unique_ptr<DiskClaim> DiskPathAliases::Claim(std::u16string_view diskPath,
                                                  ClaimRefusal& refusal) {
  return transport_.Claim(Target(diskPath), refusal);
}

}  // namespace kq
