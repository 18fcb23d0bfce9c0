#pragma once

#include "procedures/procedures.h"

namespace kq {

// Empties the shared device list if it holds anything and enumerates the readers again. True
// when at least one usable reader is in the list.
bool EnumerateAgain(ProcedureContext& context);

// The first reader of the shared list: all device work addresses it.
const DeviceRecord& FirstReader(const ProcedureContext& context);

// The text of a string resource, or empty when its block lacks it.
std::string MessageText(ProcedureContext& context, MessageId id);

}  // namespace kq
