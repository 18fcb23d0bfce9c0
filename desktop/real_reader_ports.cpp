#include "desktop/real_reader_ports.h"

namespace kq {
namespace {

constexpr const char* kNoLockDirectoryText =
    "No private directory for the tool's lock files: set XDG_RUNTIME_DIR or run as root.";

}  // namespace

RealReaderPorts::RealReaderPorts() : watch_(tree_) {}

DiscoveryPorts RealReaderPorts::Discovery() {
  return DiscoveryPorts{watch_.Tree(), mutexes_, CommandChannel{transport_, clock_, &watch_}};
}

std::optional<std::string> RealReaderPorts::AccessProblem() const {
  // Without its lock files discovery cannot take its turn with a reader and never opens one.
  if (!mutexes_.Directory())
    return std::string(kNoLockDirectoryText);
  if (const std::optional<std::string> node = watch_.DeniedNode())
    return NoAccessText(*node);
  return std::nullopt;
}

}  // namespace kq
