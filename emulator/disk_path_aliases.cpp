#include "emulator/disk_path_aliases.h"

#include "ports/device_text.h"

namespace kq {

void DiskPathAliases::AddAlias(std::u16string alias, std::u16string registeredPath) {
  std::lock_guard hold(lock_);
  aliases_.emplace_back(std::move(alias), std::move(registeredPath));
}

OpenedDisk DiskPathAliases::Open(std::u16string_view diskPath) {
  std::u16string target(diskPath);
  {
    std::lock_guard hold(lock_);
    for (const auto& [alias, registeredPath] : aliases_) {
      if (SameInstanceId(alias, diskPath)) {
        target = registeredPath;
        break;
      }
    }
  }
  return transport_.Open(target);
}

}  // namespace kq
