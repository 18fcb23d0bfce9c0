#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "device/flash_geometry.h"
#include "device/flash_operations.h"
#include "device/vendor_commands.h"
#include "image/prepare_device_image.h"
#include "image/write_image.h"
#include "procedures/procedure_steps.h"
#include "procedures/procedures.h"
#include "procedures/reader_procedure.h"
#include "procedures/storage_access.h"

namespace kq {
namespace {

inline constexpr std::string_view kCompletionCaption = "TVR-KD27QX FW Update Tool";
inline constexpr std::string_view kFailureText = "NG";

// One run of the update: writes the carried sections with the reader's own configuration block
// and trailer, reads everything back, compares, and restarts the controller. Returns 0 or the
// failure value. The buffers die with the object, on every path.
class FirmwareUpdate : ReaderProcedure {
 public:
  explicit FirmwareUpdate(ProcedureContext& context) : ReaderProcedure(context) {}

  MessageId Run() {
    if (!TakeFirstReader())
      return msg::kDeviceNotFound;

    // Both of these refuse only inputs that cannot be written safely; the flash is untouched.
    if (!PrepareDeviceImage(state_.deviceImage, state_.programImage, state_.imageFw1Version,
                            state_.imageFw2Version)) {
      return msg::kWriteFailed;
    }
    const std::size_t length = WriteImageLength(state_.programImage);
    written_.assign(length, 0xFF);
    readBack_.assign(length, 0xFF);
    if (!AssembleWriteImage(state_.deviceImage, state_.programImage, written_)) {
      return msg::kWriteFailed;
    }

    if (HasProtectedFlash()) {
      FlashSetProtection(channel(), reader_, 0);  // a flash without protection refuses: no harm
      if (FlashEraseAndCheck(channel(), reader_) == 0)
        return msg::kEraseFailed;
      host_.SetProgressPosition(40);
    }
    if (!WriteSignatureLast())
      return msg::kWriteFailed;
    host_.SetProgressPosition(50);
    if (!ReadStorageWithRetries(channel(), reader_, 0, readBack_))
      return msg::kReadBackFailed;
    host_.SetProgressPosition(60);
    if (readBack_ != written_)
      return msg::kVerifyFailed;
    written_ = {};
    readBack_ = {};
    host_.SetProgressPosition(70);

    if (HasProtectedFlash())
      FlashSetProtection(channel(), reader_, 1);
    if (ResetController(channel(), reader_) == 0)
      return msg::kResetFailed;
    return 0;
  }

 private:
  // Writes the image with its first write unit, which holds the configuration block's signature,
  // last; storage that was not erased has its old signature blanked first. A write cut off before
  // its end (power lost, reader pulled) then leaves a reader without the signature: the next
  // check reads it as a blank chip, and the window's Update restores it with the configuration
  // block that check kept. With a signature in place, the check would take a half-written image
  // for a whole one, mostly up to date, and offer no update.
  bool WriteSignatureLast() {
    const std::span<const uint8_t> image(written_);
    const std::size_t first = std::min(FirstWriteUnit(), image.size());
    if (!HasProtectedFlash() && !WriteBlankSignature(image.first(first)))
      return false;
    return WriteStorageWithRetries(channel(), reader_, static_cast<uint32_t>(first),
                                   image.subspan(first)) &&
           WriteStorageWithRetries(channel(), reader_, 0, image.first(first));
  }

  bool WriteBlankSignature(std::span<const uint8_t> firstUnit) {
    std::vector<uint8_t> unit(firstUnit.begin(), firstUnit.end());
    std::fill_n(unit.begin(), std::min<std::size_t>(unit.size(), 2), 0xFF);
    return WriteStorageWithRetries(channel(), reader_, 0, unit);
  }

  // The bytes of the first page program, or the first sector.
  std::size_t FirstWriteUnit() const {
    if (reader_.chipType != 2 && reader_.flashPart != nullptr)
      return FlashPieceLength(*reader_.flashPart);
    return kSectorSize;
  }

  // SPI flash with an identified part: erased first, and its write protection switched.
  bool HasProtectedFlash() const { return reader_.chipType == 1 && reader_.flashPart != nullptr; }

  std::vector<uint8_t> written_;
  std::vector<uint8_t> readBack_;
};

void ReportCompletion(ProcedureContext& context) {
  ProcedureHost& host = context.host;
  // 528 exists in one language only; 102 stands in where even that cannot be found.
  std::string text = MessageText(context, msg::kFwIsLatest);
  if (auto completed = host.LoadString(msg::kUpdateComplete))
    text = *completed;
  host.ShowMessageBox("              " + text, kCompletionCaption, MessageBoxIcon::kNone);
  host.SetControlText(ControlId::kStatus, text);
  host.ShowControl(ControlId::kUpdate, false);
}

void FinishUpdate(ProcedureContext& context) {
  ProcedureHost& host = context.host;
  context.state.busy.exchange(0);
  host.FocusControl(ControlId::kExit);
  host.ShowControl(ControlId::kProgress, false);
  host.EnableControl(ControlId::kUpdate, true);
}

}  // namespace

ProcedureResult UpdateFirmwareProc(ProcedureContext& context) {
  ToolState& state = context.state;
  ProcedureHost& host = context.host;
  state.busy.exchange(1);
  host.SetProgressRange(0, 80);
  host.SetProgressPosition(0);
  host.ShowControl(ControlId::kProgress, true);

  const MessageId failure = FirmwareUpdate(context).Run();
  FreeDeviceList(state.devices);
  if (failure != 0) {
    host.ShowMessageBox(kFailureText, "", MessageBoxIcon::kNone);
  } else {
    host.SetProgressPosition(80);
    ReportCompletion(context);
  }
  FinishUpdate(context);
  return failure;
}

}  // namespace kq
