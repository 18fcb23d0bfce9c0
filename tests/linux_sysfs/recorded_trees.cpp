/*
 * Writes the recorded sysfs trees once into a temporary directory by running the generator script,
 * and removes that directory on destruction. The constructor resolves the directory to its
 * canonical path before generating, because the trees hold absolute links. Ready is true only when
 * the generator exited with status 0. Copy duplicates a tree next to the originals so a test can
 * change it.
 */
#include "linux_sysfs/recorded_trees.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace kq::test {

namespace fs = std::filesystem;

namespace {

// The generator sits in the source tree; the build names its folder.
fs::path GeneratorScript() {
  return fs::path(KQ_SYSFS_FIXTURES_DIR) / "make_sysfs_trees.sh";
}

bool RunGenerator(const fs::path& destination) {
  std::string shell = "/bin/sh";
  std::string script = GeneratorScript().string();
  std::string target = destination.string();
  char* argv[] = {shell.data(), script.data(), target.data(), nullptr};
  pid_t child = 0;
  // Runs /bin/sh with the script and the destination, inheriting this environment; a failed spawn,
  // a failed wait or a nonzero exit all give false.
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0)
    return false;
  int status = 0;
  if (waitpid(child, &status, 0) != child)
    return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

RecordedTrees::RecordedTrees() {
  std::error_code error;
  std::string pattern = (fs::temp_directory_path(error) / "kq-sysfs-XXXXXX").string();
  if (error || mkdtemp(pattern.data()) == nullptr)
    return;
  directory_ = pattern;
  // Trees hold absolute links to themselves, which must name the canonical place.
  const fs::path canonical = fs::canonical(directory_, error);
  if (error)
    return;
  directory_ = canonical;
  ready_ = RunGenerator(directory_);
}

RecordedTrees::~RecordedTrees() {
  std::error_code ignored;
  if (!directory_.empty())
    fs::remove_all(directory_, ignored);
}

fs::path RecordedTrees::Copy(const std::string& tree, const std::string& copyName) const {
  std::error_code error;
  fs::copy(Root(tree), Root(copyName),
           fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  return error ? fs::path() : Root(copyName);
}

const RecordedTrees& SharedRecordedTrees() {
  // Built on the first call and destroyed at program exit, so every test in the program shares one
  // generation.
  static const RecordedTrees trees;
  return trees;
}

}  // namespace kq::test
