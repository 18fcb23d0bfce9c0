#include "app/silent_host.h"

#include "res/string_table.h"

namespace kq {

std::optional<std::string> SilentHost::LoadString(MessageId id) {
  return LoadStringFor(kLanguageEnglishUs, id);
}

}  // namespace kq
