#pragma once

#include <string>

namespace kq {

// A new id for a record: eight lowercase hex digits from the platform's random source, so that
// two runs (or two readers of one run) never pick one id but by a chance the records' exclusive
// creation catches.
std::string NewRecordId();

}  // namespace kq
