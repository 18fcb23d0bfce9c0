#pragma once

#include <filesystem>
#include <string>

namespace kq::test {

// The recorded sysfs trees of fixtures/make_sysfs_trees.sh, written into a fresh temporary
// directory and removed with it.
class RecordedTrees {
 public:
  RecordedTrees();
  RecordedTrees(const RecordedTrees&) = delete;
  RecordedTrees& operator=(const RecordedTrees&) = delete;
  ~RecordedTrees();

  // False when the trees could not be written.
  bool Ready() const { return ready_; }
  std::filesystem::path Root(const std::string& tree) const { return directory_ / tree; }
  // A copy of a tree that a test may change, next to the original so that its relative links
  // keep working; its root, or an empty path when the copy failed.
  std::filesystem::path Copy(const std::string& tree, const std::string& copyName) const;

 private:
  std::filesystem::path directory_;
  bool ready_ = false;
};

// The trees of this test program, written on first use; tests must not change them (see Copy).
const RecordedTrees& SharedRecordedTrees();

}  // namespace kq::test
