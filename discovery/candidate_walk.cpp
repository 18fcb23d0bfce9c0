#include "discovery/candidate_walk.h"

#include <optional>
#include <string>

namespace kq {

void WalkCandidates(DeviceTree& tree, std::u16string_view usbInstanceId,
                    const CandidateVisitor& visit) {
  if (!visit(usbInstanceId))
    return;
  std::optional<std::u16string> current = tree.FirstChild(usbInstanceId);
  if (!current)
    return;
  if (!visit(*current))
    return;
  for (int pass = 0; pass < kMaxSiblingPasses; ++pass) {
    if (!visit(*current))
      return;
    if (const auto child = tree.FirstChild(*current)) {
      if (!visit(*child))
        return;
    }
    current = tree.NextSibling(*current);
    if (!current)
      return;
  }
}

}  // namespace kq
