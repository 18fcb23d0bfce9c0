#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports/message_id.h"

namespace kq {

// A language as the platform numbers them.
using LanguageId = uint16_t;
inline constexpr LanguageId kLanguageChineseTaiwan = 1028;
inline constexpr LanguageId kLanguageEnglishUs = 1033;
inline constexpr LanguageId kLanguageJapanese = 1041;

// The messages live in blocks of 16 consecutive ids, like the platform's string resources:
// block k holds the ids 16(k-1) ... 16k-1. A language has a block when it has any of its ids.
int StringTableBlockNumber(MessageId id);
bool HasStringTableBlock(LanguageId language, int block);

// The text of a message in UTF-8, chosen the way the platform's resource loader chooses: the
// block of the wanted language if it has one, otherwise the block of a language that has it
// (English first). An id missing from the chosen block gives nothing; the loader does not look
// into another language for it. So 528, whose block only Japanese has, reads Japanese always.
std::optional<std::string> LoadStringFor(LanguageId language, MessageId id);

}  // namespace kq
