#include "emulator/duplicate_key_finder.h"

namespace kq {

using ParseEvent = nlohmann::json::parse_event_t;

bool DuplicateKeyFinder::OnEvent(ParseEvent event, const nlohmann::json& parsed) {
  switch (event) {
    case ParseEvent::object_start:
    case ParseEvent::array_start:
      open_.push_back(Level{event == ParseEvent::array_start, 0, {}, {}});
      break;
    case ParseEvent::object_end:
    case ParseEvent::array_end:
      if (!open_.empty())
        open_.pop_back();
      ElementEnded();
      break;
    case ParseEvent::key:
      if (!open_.empty() && parsed.is_string()) {
        Level& object = open_.back();
        object.key = parsed.get<std::string>();
        if (!object.keys.insert(object.key).second && duplicate_.empty())
          duplicate_ = PathTo(object.key);
      }
      break;
    case ParseEvent::value:
      ElementEnded();
      break;
  }
  return true;
}

void DuplicateKeyFinder::ElementEnded() {
  if (!open_.empty() && open_.back().array)
    ++open_.back().index;
}

std::string DuplicateKeyFinder::PathTo(const std::string& key) const {
  std::string path;
  for (std::size_t level = 0; level + 1 < open_.size(); ++level) {
    const Level& outer = open_[level];
    if (outer.array)
      path += "[" + std::to_string(outer.index) + "]";
    else
      path += (path.empty() ? "" : ".") + outer.key;
  }
  return path + (path.empty() ? "" : ".") + key;
}

}  // namespace kq
