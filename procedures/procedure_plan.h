#pragma once

#include <span>
#include <string_view>

namespace kq {

// What a step of a procedure does while the user waits for it.
enum class Phase {
  kFindReader,
  kReadConfig,
  kReadFw1,
  kReadFw2,
  kReadTrailer,
  kErase,
  kWrite,
  kReadBack,
  kVerify,
  kRestart,
};

// One step of a procedure and the progress position the bar reaches when it is done.
struct ProcedureStep {
  Phase phase;
  int position;
};

// The steps of a procedure, declared before it runs: the bar goes from 0 to `end`.
struct ProcedurePlan {
  int end;
  std::span<const ProcedureStep> steps;
};

namespace check_step {
inline constexpr ProcedureStep kFindReader{Phase::kFindReader, 10};
inline constexpr ProcedureStep kReadConfig{Phase::kReadConfig, 30};
inline constexpr ProcedureStep kReadFw1{Phase::kReadFw1, 55};
// A reader without FW2 reaches this point after FW1.
inline constexpr ProcedureStep kReadFw1Only{Phase::kReadFw1, 90};
inline constexpr ProcedureStep kReadFw2{Phase::kReadFw2, 80};
inline constexpr ProcedureStep kReadTrailer{Phase::kReadTrailer, 100};
inline constexpr ProcedureStep kAll[] = {kFindReader,  kReadConfig, kReadFw1,
                                         kReadFw1Only, kReadFw2,    kReadTrailer};
}  // namespace check_step

namespace update_step {
inline constexpr ProcedureStep kFindReader{Phase::kFindReader, 10};
// Only storage that is erased before it is written (SPI flash) reaches this mark.
inline constexpr ProcedureStep kErase{Phase::kErase, 40};
inline constexpr ProcedureStep kWrite{Phase::kWrite, 50};
inline constexpr ProcedureStep kReadBack{Phase::kReadBack, 60};
inline constexpr ProcedureStep kVerify{Phase::kVerify, 70};
inline constexpr ProcedureStep kRestart{Phase::kRestart, 80};
inline constexpr ProcedureStep kAll[] = {kFindReader, kErase, kWrite, kReadBack, kVerify, kRestart};
}  // namespace update_step

inline constexpr ProcedurePlan kCheckPlan{100, check_step::kAll};
inline constexpr ProcedurePlan kUpdatePlan{80, update_step::kAll};

}  // namespace kq
