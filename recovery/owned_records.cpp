#include "recovery/owned_records.h"

namespace kq {

OwnedRecords::OwnedRecords(std::unique_ptr<StateStore> own,
                           std::vector<std::unique_ptr<StateStore>> searched)
    : own_(std::move(own)), searched_(std::move(searched)), records_(*own_, Pointers(searched_)) {
  records_.CleanUp();
}

std::vector<StateStore*> OwnedRecords::Pointers(
    const std::vector<std::unique_ptr<StateStore>>& stores) {
  std::vector<StateStore*> pointers;
  for (const auto& store : stores)
    pointers.push_back(store.get());
  return pointers;
}

}  // namespace kq
