#pragma once

#include <chrono>
#include <cstddef>

namespace kq {

// How long the records nobody needs any more stay, for a person to look at, before a run of the
// tool removes them.
namespace retention {
using std::chrono::hours;
// What a write that was cut off left behind (its temporary file).
inline constexpr std::chrono::seconds kLeftovers = hours(24);
// A journal refused as damaged or foreign, or retired because its reader was seen whole.
inline constexpr std::chrono::seconds kSetAsideJournals = hours(24 * 90);
// The note that a journal of another user's folder was finished or retired by this run.
inline constexpr std::chrono::seconds kSettledNotes = hours(24 * 365);
// A backup file whose description is missing (the run that made it was cut off before it wrote
// the description, and so never changed the reader).
inline constexpr std::chrono::seconds kUndescribedBackups = hours(24);
}  // namespace retention

// How many backups of one reader are kept beside its first: the newest go on, the oldest go.
inline constexpr std::size_t kBackupsPerReader = 5;

}  // namespace kq
