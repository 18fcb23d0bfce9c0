#pragma once

#include <string>
#include <vector>

namespace kq::texts {

// One entry of a gettext PO (or POT) file, as the catalogue uses them: a context that names the
// text, the English source, the translation, and the comments before it.
struct PoEntry {
  std::string context;
  std::string source;
  std::string translation;
  std::vector<std::string> flags;  // from "#, a, b" lines
  int line = 0;                    // where the entry starts, for messages
};

struct PoFile {
  std::vector<PoEntry> entries;  // the header entry (empty msgid) left out
  std::string error;             // "FILE:LINE: what is wrong", or empty
};

// Reads the subset of the PO format the catalogue's files use: comments, msgctxt, msgid, msgstr,
// each string on one or more lines, with the escapes \n, \t, \", \\.
PoFile ReadPoFile(const std::string& path);

}  // namespace kq::texts
