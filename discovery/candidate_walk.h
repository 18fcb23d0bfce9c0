#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "ports/device_tree.h"

namespace kq {

// How far the walk looks along the children of a USB device's first child.
inline constexpr int kMaxSiblingPasses = 8;
// The USB node, its first child, then two nodes per sibling pass.
inline constexpr int kMaxCandidates = 2 + 2 * kMaxSiblingPasses;

// Receives one candidate node; returns false to end the walk (the disk was found).
using CandidateVisitor = std::function<bool(std::u16string_view instanceId)>;

// Visits the nodes that may own a reader's disk interface, in the order the walk tries them: the
// USB node, its first child, then up to eight passes over that child and its following siblings,
// each visiting the sibling and then the sibling's first child. A composite reader hangs its disk
// below the first child, a simple one on the USB node or right below it; looking further would
// only pick up devices that are not the reader's. The first child is visited twice, on purpose:
// once as the child and once as the first sibling of its pass.
void WalkCandidates(DeviceTree& tree, std::u16string_view usbInstanceId,
                    const CandidateVisitor& visit);

}  // namespace kq
