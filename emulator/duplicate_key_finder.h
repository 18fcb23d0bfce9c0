#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kq {

// Follows nlohmann's parse events and remembers the first key that one object holds twice, by its
// path ("readers[0].flash.row"). The parser itself keeps the last of such keys without a word, so
// a file that sets a reader's row twice would quietly run with the second.
class DuplicateKeyFinder {
 public:
  // The parser's callback; it keeps every value.
  bool OnEvent(nlohmann::json::parse_event_t event, const nlohmann::json& parsed);

  // The path of the first key given twice, or empty.
  const std::string& duplicate() const { return duplicate_; }

 private:
  struct Level {
    bool array = false;
    std::size_t index = 0;  // the element being read, in an array
    std::string key;        // the member being read, in an object
    std::set<std::string> keys;
  };

  void ElementEnded();
  std::string PathTo(const std::string& key) const;

  std::vector<Level> open_;
  std::string duplicate_;
};

}  // namespace kq
