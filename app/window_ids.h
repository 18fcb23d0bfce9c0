#pragma once

#include <cstdint>

namespace kq {

// Controls of the main window's template that its logic drives.
enum class ControlId : int {
  kExit = 2,
  kUpdate = 1006,
  kProgress = 1007,
  kStatus = 1009,
};

// Resources of the program that the window logic names.
inline constexpr int kAboutDialogTemplate = 100;
inline constexpr int kMainDialogTemplate = 102;
inline constexpr int kProgramIconResource = 120;

// Static texts of the About box.
inline constexpr int kAboutProductLine = 1001;
inline constexpr int kAboutNoticeLine = 1002;
inline constexpr int kAboutLicenceLine = 1003;

// The About item of the main window's system menu. System commands carry flags in their low four
// bits, so the item is recognised with those cleared.
inline constexpr uint32_t IDM_ABOUTBOX = 0x0010;

// The main window's one-shot timers.
inline constexpr uint32_t TIMER_DETECT = 0x401;
inline constexpr uint32_t TIMER_REPORT = 0x402;
inline constexpr uint32_t kDetectDelayMs = 500;
inline constexpr uint32_t kReportDelayMs = 500;
// A reader that another program was using is looked at again this often, this far apart, before
// the window waits for the reader to come back (a restart or a replug announces it).
inline constexpr uint32_t TIMER_LOOK_AGAIN = 0x403;
inline constexpr uint32_t kLookAgainDelayMs = 3000;
inline constexpr int kBusyReaderLooks = 10;

}  // namespace kq
