#pragma once

#include <chrono>
#include <string>

namespace kq {

using WallTime = std::chrono::system_clock::time_point;

// "2026-12-17T04:48:47Z": the time as people read it in records.
std::string IsoUtcText(WallTime time);
// "20261217T044847Z": the same in a file name, where it sorts by time.
std::string CompactUtcText(WallTime time);

}  // namespace kq
