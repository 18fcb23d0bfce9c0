#include "platform/windows/named_mutex_windows.h"

#include "platform/windows/security_descriptor.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

// All a holder needs: to wait for the mutex, and to release it.
constexpr DWORD kWaitAndRelease = SYNCHRONIZE | MUTEX_MODIFY_STATE;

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

// Every authenticated user may wait on the mutex and release it; the system and the
// administrators may do anything with it.
BuiltSecurityDescriptor SharedMutexSecurity() {
  return BuiltSecurityDescriptor({{WellKnownSid(WinAuthenticatedUserSid), kWaitAndRelease},
                                  {WellKnownSid(WinLocalSystemSid), MUTEX_ALL_ACCESS},
                                  {WellKnownSid(WinBuiltinAdministratorsSid), MUTEX_ALL_ACCESS}},
                                 /*protectFromParent=*/false);
}

// Opens the mutex of that full name, or makes it; none with the error in GetLastError().
UniqueHandle OpenOrMake(const std::wstring& fullName, SECURITY_ATTRIBUTES* rights) {
  UniqueHandle handle(OpenMutexW(kWaitAndRelease, FALSE, fullName.c_str()));
  if (handle)
    return handle;
  // Opens it too, with the same rights, should another program have made it just now.
  return UniqueHandle(CreateMutexExW(rights, fullName.c_str(), 0, kWaitAndRelease));
}

}  // namespace

std::unique_ptr<NamedMutex> KernelNamedMutexFactory::OpenOrCreate(std::string_view name) {
  const std::wstring wideName = WideFromUtf8(name);
  if (wideName.empty() || wideName.find(L'\\') != std::wstring::npos)
    return nullptr;
  BuiltSecurityDescriptor rights = SharedMutexSecurity();
  UniqueHandle handle = OpenOrMake(L"Global\\" + wideName, rights.attributes());
  if (!handle) {
    const DWORD error = GetLastError();
    // A run that may not make objects in the global namespace (it lacks SeCreateGlobalPrivilege,
    // or a mutex of that name there denies it access) keeps working in its session's namespace:
    // it still excludes the other programs of the session.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD)
      handle = OpenOrMake(wideName, rights.attributes());
  }
  if (!handle)
    return nullptr;
  return std::make_unique<KernelNamedMutex>(std::move(handle));
}

}  // namespace kq
