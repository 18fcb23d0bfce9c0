#include "desktop/real_reader_ports.h"

namespace kq {
RealReaderPorts::RealReaderPorts() : watch_(tree_) {}

DiscoveryPorts RealReaderPorts::Discovery() {
  return DiscoveryPorts{watch_.Tree(), mutexes_, CommandChannel{transport_, clock_, &watch_}};
}

std::optional<ReaderAccessProblem> RealReaderPorts::AccessProblem() const {
  // Without its lock files discovery cannot take its turn with a reader and never opens one.
  if (!mutexes_.Directory())
    return ReaderAccessProblem::kNoLockDirectory;
  if (watch_.DeniedNode())
    return ReaderAccessProblem::kNoRights;
  return std::nullopt;
}

}  // namespace kq
