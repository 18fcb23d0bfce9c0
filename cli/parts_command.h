#pragma once

#include "cli/commands.h"

namespace kq::cli {

// `parts`: the flash parts the tool supports, one a row of the part table. Reaches no reader.
Outcome RunParts(const Console& console);

}  // namespace kq::cli
