#include "fuzz/support/silent_host.h"

#include "res/string_table.h"

namespace kq::fuzz {

std::optional<std::string> SilentHost::LoadString(MessageId id) {
  return LoadStringFor(kLanguageEnglishUs, id);
}

}  // namespace kq::fuzz
