#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace kq {

// The text with each "{name}" replaced by its value; names without a value stay as they are.
// Values are inserted as they stand: a value holding "{name}" is not filled again.
std::string FillFields(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace kq
