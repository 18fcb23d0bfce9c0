// kq_gen_texts --pot FILE --po LANGUAGE FILE... --header FILE --source FILE
//
// Compiles the catalogue of texts (the English source in a POT file and one PO file per
// language) into the program: a header with the texts' names (enum TextId) and a source with
// their words in every language, in the order the languages are given after English. Fails, and
// says where, when a language lacks a text, translates a text that is no more, was translated
// from other English words than the source holds now, or leaves out or adds a {placeholder}.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "po_file.h"

namespace {

using kq::texts::PoEntry;
using kq::texts::PoFile;
using kq::texts::ReadPoFile;

struct Language {
  std::string name;
  std::string path;
  std::map<std::string, PoEntry> entries;
};

// "update-offered" -> "kUpdateOffered".
std::string EnumName(const std::string& context) {
  std::string name = "k";
  bool upper = true;
  for (const char c : context) {
    if (c == '-' || c == '.') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

bool IsContextName(const std::string& context) {
  return !context.empty() && std::all_of(context.begin(), context.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The {name}s of a text, each as often as it stands there.
std::multiset<std::string> Placeholders(const std::string& text) {
  std::multiset<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string::npos;
       open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos)
      break;
    const std::string name = text.substr(open + 1, close - open - 1);
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        })) {
      names.insert(name);
    }
  }
  return names;
}

// A C++ string literal of the bytes: UTF-8 as it stands, control characters as octal escapes.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kq_gen_texts: %s\n", message.c_str());
  return 1;
}

std::string Where(const std::string& path, const PoEntry& entry) {
  return path + ":" + std::to_string(entry.line) + ": " + entry.context;
}

// What is wrong with a language's file against the source, or empty.
std::string Check(const std::vector<PoEntry>& source, const Language& language) {
  std::set<std::string> known;
  for (const PoEntry& english : source) {
    known.insert(english.context);
    const auto found = language.entries.find(english.context);
    if (found == language.entries.end())
      return language.path + ": " + english.context + " is missing";
    const PoEntry& translated = found->second;
    if (translated.source != english.source)
      return Where(language.path, translated) + " was translated from other words than the source";
    if (translated.translation.empty())
      return Where(language.path, translated) + " has no translation";
    if (Placeholders(translated.translation) != Placeholders(english.source))
      return Where(language.path, translated) + " has other placeholders than the source";
  }
  for (const auto& [context, entry] : language.entries) {
    if (!known.contains(context))
      return Where(language.path, entry) + " is no text of the source";
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::string potPath;
  std::string headerPath;
  std::string sourcePath;
  std::vector<Language> languages;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--pot" && i + 1 < argc) {
      potPath = argv[++i];
    } else if (option == "--po" && i + 2 < argc) {
      languages.push_back({argv[i + 1], argv[i + 2], {}});
      i += 2;
    } else if (option == "--header" && i + 1 < argc) {
      headerPath = argv[++i];
    } else if (option == "--source" && i + 1 < argc) {
      sourcePath = argv[++i];
    } else {
      return Fail(
          "usage: kq_gen_texts --pot FILE --po LANGUAGE FILE... --header FILE --source FILE");
    }
  }
  const PoFile pot = ReadPoFile(potPath);
  if (!pot.error.empty())
    return Fail(pot.error);
  std::set<std::string> contexts;
  for (const PoEntry& entry : pot.entries) {
    if (!IsContextName(entry.context))
      return Fail(Where(potPath, entry) + ": a text needs a msgctxt of a-z, 0-9 and -");
    if (!contexts.insert(entry.context).second)
      return Fail(Where(potPath, entry) + " stands twice");
  }
  for (Language& language : languages) {
    const PoFile file = ReadPoFile(language.path);
    if (!file.error.empty())
      return Fail(file.error);
    for (const PoEntry& entry : file.entries) {
      if (!language.entries.emplace(entry.context, entry).second)
        return Fail(Where(language.path, entry) + " stands twice");
    }
    if (const std::string problem = Check(pot.entries, language); !problem.empty())
      return Fail(problem);
  }

  std::ofstream header(headerPath);
  header << "// Generated by kq_gen_texts from " << potPath << ": do not edit.\n"
         << "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\nnamespace kq {\n\n"
         << "// The texts of the catalogue, by the name msgctxt gives them.\n"
         << "enum class TextId : uint16_t {\n";
  for (const PoEntry& entry : pot.entries)
    header << "  " << EnumName(entry.context) << ",  // " << entry.context << "\n";
  header << "};\n\ninline constexpr std::size_t kTextCount = " << pot.entries.size() << ";\n"
         << "inline constexpr std::size_t kCatalogueLanguages = " << languages.size() + 1
         << ";\n\n}  // namespace kq\n";

  std::ofstream source(sourcePath);
  source << "// Generated by kq_gen_texts: do not edit.\n#include <string_view>\n\n"
         << "#include \"texts/catalogue_data.h\"\n\nnamespace kq {\n\n"
         << "const std::string_view kCatalogue[kCatalogueLanguages][kTextCount] = {\n";
  source << "    {  // en\n";
  for (const PoEntry& entry : pot.entries)
    source << "        " << Literal(entry.source) << ",\n";
  source << "    },\n";
  for (const Language& language : languages) {
    source << "    {  // " << language.name << "\n";
    for (const PoEntry& entry : pot.entries)
      source << "        " << Literal(language.entries.at(entry.context).translation) << ",\n";
    source << "    },\n";
  }
  source << "};\n\n}  // namespace kq\n";
  if (!header || !source)
    return Fail("cannot write the generated files");
  return 0;
}
