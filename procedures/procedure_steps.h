#pragma once

#include <optional>
#include <string>
#include <vector>

#include "procedures/procedures.h"

namespace kq {

// Empties the shared device list if it holds anything and enumerates the readers again. True
// when at least one usable reader is in the list.
bool EnumerateAgain(ProcedureContext& context);

// Why a busy reader cannot be used: another program is updating it (a journal of an update in
// progress names it), or is using it otherwise.
MessageId ReaderBusyFailure(ProcedureContext& context, const DeviceRecord& reader);

// Whether a failure value means a reader that another procedure is using.
bool IsBusyFailure(MessageId failure);

// The image an update writes to a reader with these blocks of its own: the carried sections, the
// blocks brought up to date for them. Nothing when they cannot be written safely. Changes the
// device image's blocks (as the update does) and refreshes the program image's lengths.
std::optional<std::vector<uint8_t>> UpdateImageFor(ToolState& state, const ConfigBlock& config,
                                                   const TrailerBlock& trailer);

// The text of a string resource, or empty when its block lacks it.
std::string MessageText(ProcedureContext& context, MessageId id);

}  // namespace kq
