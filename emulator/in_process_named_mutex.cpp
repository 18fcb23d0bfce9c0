#include "emulator/in_process_named_mutex.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kq {

namespace {

// The mutex that all handles of one name share.
class SharedMutexObject {
 public:
  bool Wait(uint32_t timeoutMs) {
    std::unique_lock lock(guard_);
    const bool free =
        released_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !held_; });
    if (!free)
      return false;
    held_ = true;
    owner_ = std::this_thread::get_id();
    return true;
  }

  void Release() {
    {
      std::lock_guard lock(guard_);
      // As with a platform mutex, only the owning thread can release it.
      if (!held_ || owner_ != std::this_thread::get_id())
        return;
      held_ = false;
      owner_ = {};
    }
    released_.notify_one();
  }

 private:
  std::mutex guard_;
  std::condition_variable released_;
  bool held_ = false;
  std::thread::id owner_;
};

}  // namespace

// The mutex objects of the names in use; an entry expires with the last handle of its name.
class InProcessMutexRegistry {
 public:
  std::shared_ptr<SharedMutexObject> OpenObject(std::string_view name) {
    std::lock_guard lock(guard_);
    ++openHandles_;
    auto found = objects_.find(name);
    if (found != objects_.end()) {
      if (auto object = found->second.lock())
        return object;
    }
    auto object = std::make_shared<SharedMutexObject>();
    objects_.insert_or_assign(std::string(name), object);
    return object;
  }

  void CloseHandle() {
    std::lock_guard lock(guard_);
    --openHandles_;
    std::erase_if(objects_, [](const auto& entry) { return entry.second.expired(); });
  }

  std::size_t OpenHandles() const {
    std::lock_guard lock(guard_);
    return openHandles_;
  }

 private:
  mutable std::mutex guard_;
  std::map<std::string, std::weak_ptr<SharedMutexObject>, std::less<>> objects_;
  std::size_t openHandles_ = 0;
};

namespace {

class InProcessNamedMutex final : public NamedMutex {
 public:
  InProcessNamedMutex(std::shared_ptr<InProcessMutexRegistry> registry, std::string_view name)
      : registry_(std::move(registry)), object_(registry_->OpenObject(name)) {}

  ~InProcessNamedMutex() override {
    object_.reset();  // the object goes away with its last handle
    registry_->CloseHandle();
  }

  bool Wait(uint32_t timeoutMs) override { return object_->Wait(timeoutMs); }
  void Release() override { object_->Release(); }

 private:
  std::shared_ptr<InProcessMutexRegistry> registry_;
  std::shared_ptr<SharedMutexObject> object_;
};

}  // namespace

InProcessNamedMutexFactory::InProcessNamedMutexFactory()
    : registry_(std::make_shared<InProcessMutexRegistry>()) {}

InProcessNamedMutexFactory::~InProcessNamedMutexFactory() = default;

std::unique_ptr<NamedMutex> InProcessNamedMutexFactory::OpenOrCreate(std::string_view name) {
  return std::make_unique<InProcessNamedMutex>(registry_, name);
}

std::size_t InProcessNamedMutexFactory::OpenHandleCount() const {
  return registry_->OpenHandles();
}

InProcessNamedMutexFactory& InProcessNamedMutexFactory::ProcessWide() {
  static InProcessNamedMutexFactory factory;
  return factory;
}

}  // namespace kq
