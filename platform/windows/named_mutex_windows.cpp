#include "platform/windows/named_mutex_windows.h"

#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

class KernelNamedMutex final : public NamedMutex {
 public:
  explicit KernelNamedMutex(UniqueHandle handle) : handle_(std::move(handle)) {}

  bool Wait(uint32_t timeoutMs) override {
    const DWORD result = WaitForSingleObject(handle_.get(), timeoutMs);
    if (result == WAIT_ABANDONED) {
      // The previous holder ended without releasing it, and the wait made this thread the owner.
      // The command fails all the same (what the holder left behind is unknown), but the
      // ownership is handed back: kept, it would pass on as "abandoned" to every later waiter
      // once this thread ends, and the reader could never be reached again.
      ReleaseMutex(handle_.get());
    }
    return result == WAIT_OBJECT_0;
  }

  void Release() override { ReleaseMutex(handle_.get()); }

 private:
  UniqueHandle handle_;
};

}  // namespace

std::unique_ptr<NamedMutex> KernelNamedMutexFactory::OpenOrCreate(std::string_view name) {
  const std::wstring wideName = WideFromUtf8(name);
  UniqueHandle handle(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, wideName.c_str()));
  if (!handle)
    handle = UniqueHandle(CreateMutexW(nullptr, FALSE, wideName.c_str()));
  if (!handle)
    return nullptr;
  return std::make_unique<KernelNamedMutex>(std::move(handle));
}

}  // namespace kq
