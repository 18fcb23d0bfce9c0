#include "ports/scsi_transport.h"

namespace kq {

const char* ScsiFailureName(ScsiFailure failure) {
  switch (failure) {
    case ScsiFailure::kNone:
      return "answered";
    case ScsiFailure::kNoAccess:
      return "no access";
    case ScsiFailure::kGone:
      return "gone";
    case ScsiFailure::kTimeout:
      return "no answer in time";
    case ScsiFailure::kIoError:
      return "I/O error";
    case ScsiFailure::kRefused:
      return "refused by the system";
    case ScsiFailure::kBusy:
      return "busy: another program has it";
  }
  return "unknown";
}

}  // namespace kq
