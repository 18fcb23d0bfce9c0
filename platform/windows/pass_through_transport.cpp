#include "platform/windows/pass_through_transport.h"

#include "platform/windows/win32_api.h"

#include <ntddscsi.h>

#include "platform/windows/scsi_pass_through_direct.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

class PassThroughDisk final : public ScsiDevice {
 public:
  explicit PassThroughDisk(UniqueHandle disk) : disk_(std::move(disk)) {}

  ScsiOutcome Execute(const ScsiCommand& command) override {
    if (command.cdb.empty() || command.cdb.size() > 16)
      return ScsiOutcome::Failed(ScsiFailure::kRefused);
    PassThroughRequest request = MakePassThroughRequest(command);
    DWORD returned = 0;
    const bool called =
        DeviceIoControl(disk_.get(), IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request,
                        &request, sizeof request, &returned, nullptr) != FALSE;
    return PassThroughOutcome(called, called ? 0 : GetLastError(), request);
  }

 private:
  UniqueHandle disk_;
};

}  // namespace

OpenedDisk PassThroughTransport::Open(std::u16string_view diskPath) {
  const std::wstring path = WideFromUtf16(diskPath);
  UniqueHandle disk(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  if (!disk) {
    const DWORD error = GetLastError();
    return {nullptr, PassThroughOutcome(false, error, PassThroughRequest{})};
  }
  return {std::make_unique<PassThroughDisk>(std::move(disk)), {}};
}

}  // namespace kq
