#pragma once

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/in_process_named_mutex.h"
#include "ports/named_mutex.h"

namespace kq::test {

// In-process named mutexes that count what is opened and closed, and refuse names on request.
class CountingMutexFactory final : public NamedMutexFactory {
 public:
  std::unique_ptr<NamedMutex> OpenOrCreate(std::string_view name) override;

  // The next `times` opens of that name fail.
  void Refuse(std::string_view name, int times = std::numeric_limits<int>::max());

  int Opens(std::string_view name) const { return Lookup(opens_, name); }
  int Closes(std::string_view name) const { return Lookup(closes_, name); }
  int openHandles() const { return static_cast<int>(inner_.OpenHandleCount()); }
  // Names of the handles opened, in order.
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  class CountedMutex;
  static int Lookup(const std::map<std::string, int, std::less<>>& counts, std::string_view name);

  InProcessNamedMutexFactory inner_;
  std::map<std::string, int, std::less<>> refusals_;
  std::map<std::string, int, std::less<>> opens_;
  std::map<std::string, int, std::less<>> closes_;
  std::vector<std::string> opened_;
};

}  // namespace kq::test
