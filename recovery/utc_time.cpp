#include "recovery/utc_time.h"

#include <cstdio>

namespace kq {
namespace {

struct UtcFields {
  int year;
  unsigned month;
  unsigned day;
  long hours;
  long minutes;
  long seconds;
};

UtcFields FieldsOf(WallTime time) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto days = floor<std::chrono::days>(seconds);
  const year_month_day date{days};
  const hh_mm_ss clock{seconds - days};
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          static_cast<long>(clock.hours().count()),
          static_cast<long>(clock.minutes().count()),
          static_cast<long>(clock.seconds().count())};
}

}  // namespace

std::string IsoUtcText(WallTime time) {
  const UtcFields f = FieldsOf(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", f.year, f.month, f.day,
                f.hours, f.minutes, f.seconds);
  return text;
}

std::string CompactUtcText(WallTime time) {
  const UtcFields f = FieldsOf(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02ld%02ld%02ldZ", f.year, f.month, f.day, f.hours,
                f.minutes, f.seconds);
  return text;
}

}  // namespace kq
