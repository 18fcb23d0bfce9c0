#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kq::gadget {

// The gadget's state for whoever drives it: "key=value" lines, rewritten whole (through a
// temporary file and a rename) on every change, so a reader never sees half a file. An empty
// path keeps the values in memory only. Thread-safe.
class StatusFile {
 public:
  explicit StatusFile(std::string path) : path_(std::move(path)) {}
  using Values = std::vector<std::pair<std::string, std::string>>;
  void Set(const std::string& key, const std::string& value) { Set(Values{{key, value}}); }
  // Several values with one rewrite.
  void Set(const Values& values);

 private:
  void Write() const;

  std::string path_;
  std::mutex lock_;
  Values values_;
};

}  // namespace kq::gadget
