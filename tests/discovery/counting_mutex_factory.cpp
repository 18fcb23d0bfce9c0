#include "counting_mutex_factory.h"

namespace kq::test {

class CountingMutexFactory::CountedMutex final : public NamedMutex {
 public:
  CountedMutex(CountingMutexFactory& owner, std::string_view name)
      : owner_(owner), name_(name), inner_(owner.inner_.OpenOrCreate(name)) {}
  ~CountedMutex() override { ++owner_.closes_[name_]; }

  bool Wait(uint32_t timeoutMs) override { return inner_->Wait(timeoutMs); }
  void Release() override { inner_->Release(); }

 private:
  CountingMutexFactory& owner_;
  std::string name_;
  std::unique_ptr<NamedMutex> inner_;
};

std::unique_ptr<NamedMutex> CountingMutexFactory::OpenOrCreate(std::string_view name) {
  const auto refusal = refusals_.find(name);
  if (refusal != refusals_.end() && refusal->second > 0) {
    --refusal->second;
    return nullptr;
  }
  ++opens_[std::string(name)];
  opened_.emplace_back(name);
  return std::make_unique<CountedMutex>(*this, name);
}

void CountingMutexFactory::Refuse(std::string_view name, int times) {
  refusals_[std::string(name)] = times;
}

int CountingMutexFactory::Lookup(const std::map<std::string, int, std::less<>>& counts,
                                 std::string_view name) {
  const auto found = counts.find(name);
  return found == counts.end() ? 0 : found->second;
}

}  // namespace kq::test
