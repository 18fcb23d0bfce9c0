#include "cli/suggested_command.h"

#include "cli/shell_words.h"
#include "recovery/reader_identity.h"

namespace kq::cli {
namespace {

bool HasOwnSerialNumber(const std::string& serial) {
  ReaderIdentity identity;
  identity.serial = serial;
  return HasOwnSerial(identity);
}

// By its port where it has one, by its index otherwise.
std::vector<std::string> ByPlace(const ReaderReach& reach) {
  if (!reach.place.empty() && SafeInAdvice(reach.place))
    return {"--port", reach.place};
  return {"--reader", std::to_string(reach.index)};
}

}  // namespace

std::vector<std::string> ReaderWords(const ReaderReach& reach, bool serialGone) {
  switch (reach.given.by) {
    case ReaderChoice::By::kIndex:
      return {"--reader", std::to_string(reach.given.index)};
    case ReaderChoice::By::kPlace:
      return {"--port", reach.given.text};
    case ReaderChoice::By::kSerial:
      if (!serialGone && SafeInAdvice(reach.given.text))
        return {"--serial", reach.given.text};
      return ByPlace(reach);
    case ReaderChoice::By::kFirst:
    case ReaderChoice::By::kUsbNode:
      break;
  }
  if (reach.readersFound <= 1)
    return {};
  if (!serialGone && HasOwnSerialNumber(reach.serial) && SafeInAdvice(reach.serial))
    return {"--serial", reach.serial};
  return ByPlace(reach);
}

std::string SuggestedCommand(const GivenOptions& given, const std::vector<std::string>& readerWords,
                             const std::vector<std::string>& command) {
  std::vector<std::string> words = {"kq4806-fwtool"};
  if (!given.emulateFile.empty())
    words.insert(words.end(), {"--emulate", given.emulateFile});
  if (!given.stateDirectory.empty())
    words.insert(words.end(), {"--state-dir", given.stateDirectory});
  words.insert(words.end(), readerWords.begin(), readerWords.end());
  words.insert(words.end(), command.begin(), command.end());
  return ShellCommand(words);
}

}  // namespace kq::cli
