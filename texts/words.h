#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "texts/language.h"
#include "texts/text_id.h"

namespace kq {

// A text of the catalogue in a language.
std::string_view Words(Language language, TextId text);

using TextValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The text with each {name} replaced by its value; names without a value stay as they are.
// Values are inserted as they stand: a value holding "{name}" is not filled again.
std::string Words(Language language, TextId text, TextValues values);
std::string Fill(std::string_view text, TextValues values);

}  // namespace kq
