#include <sys/utsname.h>

#include <fstream>
#include <string>

#include "platform/common/platform_facts.h"

namespace kq {

namespace {

// A value of os-release: KEY=value or KEY="value" (the file's quoting is shell-like; the values
// of the keys read here hold no escapes).
std::string OsReleaseValue(const std::string& line, const std::string& key) {
  if (line.compare(0, key.size() + 1, key + "=") != 0)
    return {};
  std::string value = line.substr(key.size() + 1);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The distribution's name and version, from the file systemd and the distributions agree on.
void ReadOsRelease(std::map<std::string, std::string>& facts) {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    if (!file)
      continue;
    std::string line;
    while (std::getline(file, line)) {
      if (std::string name = OsReleaseValue(line, "NAME"); !name.empty())
        facts["os"] = name;
      if (std::string version = OsReleaseValue(line, "VERSION"); !version.empty())
        facts["version"] = version;
      else if (std::string id = OsReleaseValue(line, "VERSION_ID"); !id.empty())
        facts.try_emplace("version", id);
    }
    return;
  }
}

}  // namespace

std::map<std::string, std::string> ReadPlatformFacts() {
  std::map<std::string, std::string> facts{{"os", "Linux"}};
  ReadOsRelease(facts);
  // The node name is the machine's name: it stays out.
  utsname system{};
  if (uname(&system) == 0) {
    facts["kernel"] = std::string(system.sysname) + " " + system.release;
    facts["machine"] = system.machine;
  }
  return facts;
}

}  // namespace kq
