#include "recovery/update_records.h"

namespace kq {

UpdateRecords::UpdateRecords(StateStore& own, std::vector<StateStore*> alsoSearched, Now now)
    : journals_(own, alsoSearched, now), backups_(own, alsoSearched, now) {}

void UpdateRecords::CleanUp() {
  journals_.CleanUp();
  backups_.CleanUp();
}

}  // namespace kq
