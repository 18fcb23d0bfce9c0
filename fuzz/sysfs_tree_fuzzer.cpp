// Fuzzes the sysfs reader with hostile trees: the input is a small script that builds a
// directory tree in a fresh temporary directory, and the tree is then read the way discovery
// reads it (both sets, every element, the children and siblings of each node) and asked about
// instance IDs from the script.
//
// Script: one command per line, at most kMaxCommands, fields separated by one space.
//   d PATH            a directory (with its parents)
//   f PATH TEXT       a regular file holding TEXT ("\n" in TEXT stands for a line end)
//   l PATH TARGET     a symbolic link to TARGET, taken as it is (absolute, "..", loops)
//   p PATH            a FIFO
//   q ID              an instance ID to ask FirstChild and NextSibling about
// PATH is relative to the tree's root. Nothing is ever created outside the temporary
// directory: a PATH that is absolute, has a "." or ".." step, or runs through a link or a file
// is skipped. Every run removes its tree again (links are removed, never followed).

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/scratch_directory.h"
#include "platform/linux/sysfs_device_tree.h"
#include "platform/linux/sysfs_names.h"
#include "ports/device_text.h"

namespace {

namespace fs = std::filesystem;
using namespace kq;

constexpr std::size_t kMaxCommands = 64;
constexpr std::size_t kMaxSteps = 24;
constexpr std::size_t kMaxFileText = 512;
// How far a walk follows children and siblings from one node.
constexpr int kMaxWalk = 32;

const fs::path& WorkDirectory() {
  return fuzz::ScratchDirectory("sysfs");
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < kMaxCommands) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The steps of a relative path that stays inside the tree, or nothing.
std::optional<std::vector<std::string>> SafeSteps(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::vector<std::string> steps;
  for (const fs::path& step : fs::path(path)) {
    const std::string name = step.string();
    if (name.empty())
      continue;
    if (name == "." || name == ".." || steps.size() == kMaxSteps)
      return std::nullopt;
    steps.push_back(name);
  }
  if (steps.empty())
    return std::nullopt;
  return steps;
}

// The place of PATH below root when every step before the last is a real directory or missing,
// and the last one does not exist yet (or, for a directory, is one already).
std::optional<fs::path> CreatablePath(const fs::path& root, std::string_view path) {
  const auto steps = SafeSteps(path);
  if (!steps)
    return std::nullopt;
  fs::path current = root;
  for (std::size_t i = 0; i + 1 < steps->size(); ++i) {
    current /= (*steps)[i];
    std::error_code error;
    const fs::file_status status = fs::symlink_status(current, error);
    if (fs::exists(status) && !fs::is_directory(status))
      return std::nullopt;  // a link or a file on the way could lead out of the tree
  }
  current /= steps->back();
  std::error_code error;
  if (fs::exists(fs::symlink_status(current, error)))
    return std::nullopt;
  return current;
}

std::string UnescapeLineEnds(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size() && result.size() < kMaxFileText; ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      result.push_back('\n');
      ++i;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

void CreateParents(const fs::path& place) {
  std::error_code ignored;
  fs::create_directories(place.parent_path(), ignored);
}

// Carries out one script line; an instance ID to ask about goes to `queries`.
void RunCommand(const fs::path& root, std::string_view line, std::vector<std::u16string>& queries) {
  if (line.size() < 3 || line[1] != ' ')
    return;
  const char command = line[0];
  std::string_view rest = line.substr(2);
  if (command == 'q') {
    queries.push_back(Utf8ToUtf16(rest));
    return;
  }
  const std::size_t space = rest.find(' ');
  const std::string_view path = rest.substr(0, space);
  const std::string_view argument =
      space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  const auto place = CreatablePath(root, path);
  if (!place)
    return;
  std::error_code ignored;
  switch (command) {
    case 'd':
      fs::create_directories(*place, ignored);
      break;
    case 'f': {
      CreateParents(*place);
      std::ofstream file(*place, std::ios::binary);
      file << UnescapeLineEnds(argument);
      break;
    }
    case 'l':
      if (!argument.empty() && argument.find('\0') == std::string_view::npos) {
        CreateParents(*place);
        fs::create_symlink(fs::path(argument), *place, ignored);
      }
      break;
    case 'p':
      CreateParents(*place);
      mkfifo(place->c_str(), 0600);
      break;
    default:
      break;
  }
}

// Instance IDs name nodes below the devices directory with plain steps only.
void CheckInstanceId(std::u16string_view id) {
  KQ_FUZZ_CHECK(!id.empty() && id.front() != u'/' && id.back() != u'/');
  const std::string text = Utf16ToUtf8(id);
  for (const fs::path& step : fs::path(text)) {
    KQ_FUZZ_CHECK(step != "." && step != "..");
  }
  for (const char16_t c : id)
    KQ_FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
}

// Children lie one level below their parent, siblings next to the node.
void Walk(SysfsDeviceTree& tree, const std::u16string& start) {
  std::optional<std::u16string> node = start;
  for (int step = 0; node && step < kMaxWalk; ++step) {
    const std::optional<std::u16string> child = tree.FirstChild(*node);
    if (child) {
      CheckInstanceId(*child);
      KQ_FUZZ_CHECK(child->starts_with(*node + u"/"));
      KQ_FUZZ_CHECK(child->find(u'/', node->size() + 1) == std::u16string::npos);
    }
    const std::optional<std::u16string> sibling = tree.NextSibling(*node);
    if (sibling) {
      CheckInstanceId(*sibling);
      const std::size_t parentEnd = node->rfind(u'/');
      KQ_FUZZ_CHECK(parentEnd != std::u16string::npos);
      KQ_FUZZ_CHECK(sibling->compare(0, parentEnd + 1, *node, 0, parentEnd + 1) == 0);
      KQ_FUZZ_CHECK(*sibling != *node);
    }
    node = child ? child : sibling;
  }
}

// The children of a node: its first child and that child's siblings, which never come round
// again.
std::vector<std::u16string> Children(SysfsDeviceTree& tree, const std::u16string& parent) {
  std::vector<std::u16string> children;
  for (auto child = tree.FirstChild(parent); child && children.size() < kMaxCommands;
       child = tree.NextSibling(*child)) {
    KQ_FUZZ_CHECK(std::find(children.begin(), children.end(), *child) == children.end());
    children.push_back(*child);
  }
  return children;
}

// A disk below a USB interface is one of that interface's children under the very ID the disk
// set gives it: discovery finds a reader's disk by comparing the two.
void CheckDiskReachable(SysfsDeviceTree& tree, const std::u16string& disk) {
  const std::size_t parentEnd = disk.rfind(u'/');
  if (parentEnd == std::u16string::npos)
    return;
  const std::u16string parent = disk.substr(0, parentEnd);
  const std::size_t nameStart = parent.rfind(u'/');
  const std::string parentName =
      Utf16ToUtf8(nameStart == std::u16string::npos ? parent : parent.substr(nameStart + 1));
  if (!sysfs::ParseUsbInterfaceName(parentName))
    return;
  const std::vector<std::u16string> children = Children(tree, parent);
  KQ_FUZZ_CHECK(std::find(children.begin(), children.end(), disk) != children.end());
}

void ReadSet(SysfsDeviceTree& tree, InterfaceClass interfaceClass) {
  const auto set = tree.OpenSet(interfaceClass, true);
  KQ_FUZZ_CHECK(set != nullptr);
  for (uint32_t index = 0; set->HasInterface(index) && index < kMaxCommands; ++index) {
    const auto id = set->InstanceId(index);
    KQ_FUZZ_CHECK(id.has_value());
    CheckInstanceId(*id);
    set->InterfacePath(index);
    Walk(tree, *id);
    Children(tree, *id);
    if (interfaceClass == InterfaceClass::kDisk)
      CheckDiskReachable(tree, *id);
  }
  KQ_FUZZ_CHECK(!set->InstanceId(kMaxCommands * 4).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fs::path root = WorkDirectory() / "sys";
  std::error_code error;
  fs::remove_all(root, error);
  fs::create_directory(root, error);
  if (error)
    std::abort();

  std::vector<std::u16string> queries;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  for (const std::string_view line : SplitLines(script))
    RunCommand(root, line, queries);

  SysfsDeviceTree tree(root, "/dev");
  ReadSet(tree, InterfaceClass::kUsbDevice);
  ReadSet(tree, InterfaceClass::kDisk);
  for (const std::u16string& id : queries) {
    if (const auto child = tree.FirstChild(id))
      CheckInstanceId(*child);
    if (const auto sibling = tree.NextSibling(id))
      CheckInstanceId(*sibling);
  }

  fs::remove_all(root, error);
  return 0;
}
