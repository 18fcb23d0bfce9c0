#include "po_file.h"

#include <fstream>
#include <sstream>

namespace kq::texts {
namespace {

// The contents of a quoted string of a PO file, its escapes resolved; false when it is malformed.
bool Unquote(const std::string& text, std::string& out) {
  const std::size_t first = text.find('"');
  const std::size_t last = text.rfind('"');
  if (first == std::string::npos || last == first)
    return false;
  for (std::size_t i = first + 1; i < last; ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == last)
      return false;
    switch (text[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '"':
      case '\\':
        out += text[i];
        break;
      default:
        return false;
    }
  }
  return true;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

PoFile ReadPoFile(const std::string& path) {
  PoFile file;
  std::ifstream in(path);
  if (!in) {
    file.error = path + ": cannot be read";
    return file;
  }
  PoEntry entry;
  std::string* open = nullptr;  // the string that continuation lines add to
  bool hasId = false;
  const auto finish = [&] {
    if (hasId && !entry.source.empty())
      file.entries.push_back(std::move(entry));
    entry = PoEntry{};
    open = nullptr;
    hasId = false;
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto fail = [&](const std::string& what) {
      file.error = path + ":" + std::to_string(number) + ": " + what;
    };
    if (line.empty()) {
      finish();
      continue;
    }
    if (line[0] == '#') {
      if (hasId)
        finish();
      if (StartsWith(line, "#,")) {
        std::istringstream flags(line.substr(2));
        for (std::string flag; std::getline(flags, flag, ',');) {
          flag.erase(0, flag.find_first_not_of(' '));
          flag.erase(flag.find_last_not_of(' ') + 1);
          entry.flags.push_back(flag);
        }
      }
      continue;
    }
    if (entry.line == 0)
      entry.line = number;
    std::string* target = nullptr;
    if (StartsWith(line, "msgctxt ")) {
      target = &entry.context;
    } else if (StartsWith(line, "msgid ")) {
      target = &entry.source;
      hasId = true;
    } else if (StartsWith(line, "msgstr ")) {
      target = &entry.translation;
    } else if (line[0] == '"' && open != nullptr) {
      target = open;
    } else {
      fail("not a line of a PO file");
      return file;
    }
    if (!Unquote(line, *target)) {
      fail("a malformed string");
      return file;
    }
    open = target;
  }
  finish();
  return file;
}

}  // namespace kq::texts
