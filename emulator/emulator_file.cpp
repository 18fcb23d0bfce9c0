#include "emulator/emulator_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/flash_part.h"
#include "device/vendor_commands.h"
#include "emulator/duplicate_key_finder.h"
#include "emulator/emulator_setup_check.h"
#include "emulator/flash_id_answers.h"
#include "emulator/reader_from_report.h"
#include "image/version_record.h"

namespace kq {

namespace {

// The vendor commands the controller answers; the tool sends it no other.
bool IsControllerCommand(uint8_t opcode) {
  constexpr uint8_t kCommands[] = {kOpIdentifyController, kOpResetController, kOpReadSectors,
                                   kOpWriteSectors,       kOpSpiCommandOut,   kOpSpiCommandIn};
  return std::find(std::begin(kCommands), std::end(kCommands), opcode) != std::end(kCommands);
}

using Json = nlohmann::json;

constexpr std::size_t kMaxIdBytes = 16;
constexpr uint64_t kMaxUint32 = std::numeric_limits<uint32_t>::max();

// Hex digits read as the firmware's version characters are.
std::optional<uint8_t> HexDigit(char c) {
  const uint8_t value = VersionCharValue(c);
  return value <= 0xF ? std::optional<uint8_t>(value) : std::nullopt;
}

// Pairs of hex digits ("ef4018"); nothing for an odd count or a character that is no digit.
std::optional<std::vector<uint8_t>> HexBytes(std::string_view text) {
  if (text.size() % 2 != 0)
    return std::nullopt;
  std::vector<uint8_t> bytes;
  for (std::size_t at = 0; at < text.size(); at += 2) {
    const auto high = HexDigit(text[at]);
    const auto low = HexDigit(text[at + 1]);
    if (!high || !low)
      return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

std::optional<uint8_t> Opcode(std::string_view text) {
  const auto bytes = text.size() == 2 ? HexBytes(text) : std::nullopt;
  return bytes ? std::optional<uint8_t>(bytes->front()) : std::nullopt;
}

std::optional<uint64_t> IntegerIn(const Json& value, uint64_t lowest, uint64_t highest) {
  if (!value.is_number_unsigned())
    return std::nullopt;
  const auto number = value.get<uint64_t>();
  if (number < lowest || number > highest)
    return std::nullopt;
  return number;
}

// Error messages are one line of valid UTF-8, whatever the file holds: a key with a line break
// or a stray byte must not break the line, nor the JSON that may carry the message on.
std::string Printable(std::string_view text, bool asciiOnly) {
  std::string printable(text);
  for (char& c : printable) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (asciiOnly && byte >= 0x80))
      c = '?';
  }
  return printable;
}

// Walks the parsed document into a setup and keeps the first problem it meets.
class SetupReader {
 public:
  explicit SetupReader(std::string baseDirectory) : baseDirectory_(std::move(baseDirectory)) {}

  bool ReadRoot(const Json& root, EmulatorSetup& setup) {
    if (!root.is_object())
      return Fail("top level", "must be a JSON object with \"readers\" and \"otherUsbDevices\"");
    if (!OnlyKeys(root, "", {"readers", "otherUsbDevices", "pace"}))
      return false;
    if (const auto pace = root.find("pace"); pace != root.end()) {
      const std::string text = pace->is_string() ? pace->get<std::string>() : "";
      if (text != "virtual" && text != "device")
        return Fail("pace", "must be \"virtual\" (at once) or \"device\" (as long as on a reader)");
      setup.pacedAtDeviceSpeed = text == "device";
    }
    if (const auto readers = root.find("readers"); readers != root.end()) {
      if (!ReadReaders(*readers, setup.readers))
        return false;
    }
    if (const auto others = root.find("otherUsbDevices"); others != root.end()) {
      const auto count = IntegerIn(*others, 0, kMaxOtherUsbDevices);
      if (!count) {
        return Fail("otherUsbDevices",
                    "must be an integer from 0 to " + std::to_string(kMaxOtherUsbDevices));
      }
      setup.otherUsbDevices = static_cast<int>(*count);
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& key, const std::string& problem) {
    error_ = key + ": " + problem;
    return false;
  }

  // Names come from the file: valid UTF-8, but possibly with control characters.
  static std::string Child(const std::string& key, std::string_view name) {
    const std::string printable = Printable(name, /*asciiOnly=*/false);
    return key.empty() ? printable : key + "." + printable;
  }

  bool OnlyKeys(const Json& object, const std::string& key,
                std::initializer_list<std::string_view> known) {
    for (const auto& [name, value] : object.items()) {
      if (std::find(known.begin(), known.end(), name) == known.end())
        return Fail(Child(key, name), "unknown key");
    }
    return true;
  }

  std::string Path(const std::string& value) const {
    std::filesystem::path path(value);
    if (path.is_relative() && !baseDirectory_.empty())
      path = std::filesystem::path(baseDirectory_) / path;
    return path.string();
  }

  bool ReadReaders(const Json& readers, std::vector<EmulatedReaderSetup>& setups) {
    if (!readers.is_array() || readers.size() > kMaxEmulatedReaders) {
      return Fail("readers", "must be an array of at most " + std::to_string(kMaxEmulatedReaders) +
                                 " readers");
    }
    for (std::size_t index = 0; index < readers.size(); ++index) {
      EmulatedReaderSetup& setup = setups.emplace_back();
      if (!ReadReader(readers[index], ReaderKey(index), setup))
        return false;
    }
    return true;
  }

  bool ReadReader(const Json& reader, const std::string& key, EmulatedReaderSetup& setup) {
    if (!reader.is_object())
      return Fail(key, "must be an object");
    if (!OnlyKeys(reader, key,
                  {"chipType", "flash", "firmware", "serial", "persist", "faults", "attachment",
                   "from"})) {
      return false;
    }
    if (const auto from = reader.find("from"); from != reader.end()) {
      if (!ReadFrom(reader, *from, key, setup))
        return false;
    }
    // The chip type first: it decides what the flash settings must be.
    if (const auto chipType = reader.find("chipType"); chipType != reader.end()) {
      const auto value = IntegerIn(*chipType, 0, 255);
      if (!value)
        return Fail(Child(key, "chipType"), "must be an integer from 0 to 255");
      setup.chipType = static_cast<uint8_t>(*value);
    }
    if (const auto flash = reader.find("flash"); flash != reader.end()) {
      if (!ReadFlash(*flash, Child(key, "flash"), setup))
        return false;
    }
    if (const auto firmware = reader.find("firmware"); firmware != reader.end()) {
      if (!ReadFirmware(*firmware, Child(key, "firmware"), setup.firmware))
        return false;
    }
    if (const auto serial = reader.find("serial"); serial != reader.end()) {
      if (!serial->is_string())
        return Fail(Child(key, "serial"), "must be a string");
      setup.serial = serial->get<std::string>();
    }
    if (const auto persist = reader.find("persist"); persist != reader.end()) {
      if (!persist->is_string() || persist->get_ref<const std::string&>().empty())
        return Fail(Child(key, "persist"), "must be the path of a file");
      setup.persist = Path(persist->get<std::string>());
    }
    if (const auto faults = reader.find("faults"); faults != reader.end()) {
      if (!ReadFaults(*faults, Child(key, "faults"), setup.faults))
        return false;
    }
    if (const auto attachment = reader.find("attachment"); attachment != reader.end()) {
      if (!ReadAttachment(*attachment, Child(key, "attachment"), setup.attachment))
        return false;
    }
    return true;
  }

  // A reader rebuilt from a bug report; the report decides what it is, the file may add where
  // it keeps its storage, faults and how it is attached.
  bool ReadFrom(const Json& reader, const Json& from, const std::string& key,
                EmulatedReaderSetup& setup) {
    for (const char* decided : {"chipType", "flash", "firmware", "serial"}) {
      if (reader.contains(decided))
        return Fail(Child(key, decided), "the report of \"from\" decides it: leave it out");
    }
    if (!from.is_string() || from.get_ref<const std::string&>().empty())
      return Fail(Child(key, "from"), "must be the path of a report that kq4806-fwtool wrote");
    ReaderFromReportResult rebuilt = ReaderFromReportFile(Path(from.get<std::string>()));
    if (!rebuilt.ok())
      return Fail(Child(key, "from"), Printable(rebuilt.error, /*asciiOnly=*/false));
    setup = std::move(rebuilt.setup);
    return true;
  }

  bool ReadFlash(const Json& flash, const std::string& key, EmulatedReaderSetup& setup) {
    if (!flash.is_object())
      return Fail(key, "must be an object");
    if (!OnlyKeys(flash, key, {"row", "ids", "sizeBytes"}))
      return false;
    if (const auto row = flash.find("row"); row != flash.end()) {
      const auto value = IntegerIn(*row, 0, kFlashPartCount - 1);
      if (!value)
        return Fail(Child(key, "row"), FlashRowRule());
      setup.flashRow = static_cast<uint32_t>(*value);
    }
    if (const auto ids = flash.find("ids"); ids != flash.end()) {
      if (!ReadIds(*ids, Child(key, "ids"), setup.idOverrides))
        return false;
    }
    if (const auto size = flash.find("sizeBytes"); size != flash.end()) {
      const auto value = IntegerIn(*size, 0, kMaxEmulatedStorageBytes);
      if (!value || !StorageSizeAllowed(setup.chipType, *value))
        return Fail(Child(key, "sizeBytes"), StorageSizeRule(setup.chipType));
      setup.sizeBytes = static_cast<uint32_t>(*value);
    }
    return true;
  }

  bool ReadIds(const Json& ids, const std::string& key,
               std::map<uint8_t, std::optional<std::vector<uint8_t>>>& overrides) {
    if (!ids.is_object())
      return Fail(key, "must be an object of identification opcodes, e.g. {\"9F\": \"ef4018\"}");
    for (const auto& [name, value] : ids.items()) {
      const auto opcode = Opcode(name);
      const bool identification =
          opcode && std::find(std::begin(kFlashIdOpcodes), std::end(kFlashIdOpcodes), *opcode) !=
                        std::end(kFlashIdOpcodes);
      if (!identification)
        return Fail(Child(key, name), "not an identification opcode: 9F, 90, AB or 15");
      const auto bytes =
          value.is_string() ? HexBytes(value.get_ref<const std::string&>()) : std::nullopt;
      if (!bytes || bytes->size() > kMaxIdBytes) {
        return Fail(Child(key, name), "must be up to " + std::to_string(kMaxIdBytes) +
                                          " bytes in hex, e.g. \"ef4018\", or \"\" for no answer");
      }
      overrides[*opcode] = bytes->empty() ? std::nullopt : bytes;
    }
    return true;
  }

  bool ReadFirmware(const Json& firmware, const std::string& key, FirmwareChoice& choice) {
    if (!firmware.is_string() || firmware.get_ref<const std::string&>().empty()) {
      return Fail(key, "must be \"old\", \"current\", \"blank\" or the path of an image file");
    }
    const auto& text = firmware.get_ref<const std::string&>();
    if (text == "old") {
      choice = FirmwareChoice::Old();
    } else if (text == "current") {
      choice = FirmwareChoice::Current();
    } else if (text == "blank") {
      choice = FirmwareChoice::Blank();
    } else {
      choice = FirmwareChoice::ImageFile(Path(text));
    }
    return true;
  }

  bool ReadFaults(const Json& faults, const std::string& key, std::vector<FaultSetup>& setups) {
    if (!faults.is_array() || faults.size() > kMaxFaultsPerReader) {
      return Fail(key,
                  "must be an array of at most " + std::to_string(kMaxFaultsPerReader) + " faults");
    }
    for (std::size_t index = 0; index < faults.size(); ++index) {
      if (!ReadFault(faults[index], key + "[" + std::to_string(index) + "]", setups.emplace_back()))
        return false;
    }
    return true;
  }

  bool ReadFault(const Json& fault, const std::string& key, FaultSetup& setup) {
    if (!fault.is_object())
      return Fail(key, "must be an object");
    if (!OnlyKeys(fault, key, {"opcode", "after", "count", "effect", "seed"}))
      return false;
    if (const auto effect = fault.find("effect"); effect != fault.end()) {
      if (!ReadEffect(*effect, Child(key, "effect"), setup.effect))
        return false;
    }
    if (const auto seed = fault.find("seed"); seed != fault.end()) {
      const auto value = IntegerIn(*seed, 0, kMaxUint32);
      if (!value)
        return Fail(Child(key, "seed"), "must be an integer from 0 to 4294967295");
      if (setup.effect != FaultSetup::Effect::kPowerCutInside)
        return Fail(Child(key, "seed"), "only a \"power-cut-inside\" fault takes a seed");
      setup.seed = *value;
    }
    const auto opcode = fault.find("opcode");
    if (opcode == fault.end())
      return Fail(Child(key, "opcode"), "missing: the opcode of the command to fail, e.g. \"e8\"");
    const auto value =
        opcode->is_string() ? Opcode(opcode->get_ref<const std::string&>()) : std::nullopt;
    if (!value)
      return Fail(Child(key, "opcode"), "must be a command opcode of two hex digits, e.g. \"e8\"");
    if (!IsControllerCommand(*value)) {
      return Fail(Child(key, "opcode"),
                  "not a command of the controller: d0, e2, e5, e6, e7 or e8 (a fault on any "
                  "other would never strike)");
    }
    setup.opcode = *value;
    if (const auto after = fault.find("after"); after != fault.end()) {
      const auto commands = IntegerIn(*after, 0, kMaxUint32);
      if (!commands)
        return Fail(Child(key, "after"), "must be an integer from 0 to 4294967295");
      setup.after = *commands;
    }
    if (const auto count = fault.find("count"); count != fault.end()) {
      const auto failures = IntegerIn(*count, 1, kMaxUint32);
      if (!failures)
        return Fail(Child(key, "count"), "must be an integer from 1 to 4294967295");
      setup.count = static_cast<uint32_t>(*failures);
    }
    return true;
  }

  bool ReadEffect(const Json& effect, const std::string& key, FaultSetup::Effect& setup) {
    static constexpr std::pair<std::string_view, FaultSetup::Effect> kEffects[] = {
        {"check-condition", FaultSetup::Effect::kCheckCondition},
        {"power-cut", FaultSetup::Effect::kPowerCut},
        {"power-cut-inside", FaultSetup::Effect::kPowerCutInside},
        {"stop", FaultSetup::Effect::kStop},
    };
    const std::string text = effect.is_string() ? effect.get<std::string>() : "";
    for (const auto& [name, value] : kEffects) {
      if (text == name) {
        setup = value;
        return true;
      }
    }
    return Fail(key,
                "must be \"check-condition\" (the reader refuses the command), \"power-cut\" "
                "(the power goes as the command arrives), \"power-cut-inside\" (the power goes "
                "while the reader carries it out; \"seed\" picks the half-done state) or "
                "\"stop\" (the tool stops as the command arrives, until it is continued)");
  }

  bool ReadAttachment(const Json& attachment, const std::string& key, Attachment& setup) {
    const std::string text = attachment.is_string() ? attachment.get<std::string>() : "";
    if (text == "simple") {
      setup = Attachment::kSimple;
    } else if (text == "composite") {
      setup = Attachment::kComposite;
    } else if (text == "twoSlots") {
      setup = Attachment::kTwoSlots;
    } else {
      return Fail(key, "must be \"simple\", \"composite\" or \"twoSlots\"");
    }
    return true;
  }

  std::string baseDirectory_;
  std::string error_;
};

// nlohmann's message names the place as "line L, column C: what went wrong".
std::string JsonSyntaxError(const nlohmann::json::parse_error& error) {
  // The message quotes the bytes last read, which need not be valid UTF-8.
  const std::string what = Printable(error.what(), /*asciiOnly=*/true);
  constexpr std::string_view kPlace = "parse error at ";
  const auto place = what.find(kPlace);
  if (place == std::string::npos)
    return "invalid JSON: " + what;
  return "invalid JSON at " + what.substr(place + kPlace.size());
}

}  // namespace

EmulatorFileResult ParseEmulatorFile(std::string_view text, const std::string& baseDirectory) {
  EmulatorFileResult result;
  Json root;
  DuplicateKeyFinder duplicates;
  try {
    root = Json::parse(text.begin(), text.end(),
                       [&duplicates](int, Json::parse_event_t event, Json& parsed) {
                         return duplicates.OnEvent(event, parsed);
                       });
  } catch (const nlohmann::json::parse_error& error) {
    result.error = JsonSyntaxError(error);
    return result;
  } catch (const std::exception& error) {
    result.error = std::string("invalid JSON: ") + error.what();
    return result;
  }
  if (!duplicates.duplicate().empty()) {
    result.error = Printable(duplicates.duplicate(), /*asciiOnly=*/false) + ": given twice";
    return result;
  }
  if (LooksLikeBugReport(root)) {
    ReaderFromReportResult reader = ReaderFromReportJson(root);
    if (reader.ok())
      result.setup.readers.push_back(std::move(reader.setup));
    result.error = reader.ok() ? CheckEmulatorSetup(result.setup) : reader.error;
    return result;
  }
  try {
    SetupReader reader(baseDirectory);
    if (!reader.ReadRoot(root, result.setup)) {
      result.error = reader.error();
      return result;
    }
    result.error = CheckEmulatorSetup(result.setup);
  } catch (const std::exception& error) {
    result.error = std::string("cannot read the setup: ") + error.what();
  }
  return result;
}

EmulatorFileResult LoadEmulatorFile(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error)
    return {{}, "cannot read " + path + " (" + error.message() + ")"};
  if (size > kMaxEmulatorFileBytes)
    return {{}, path + ": larger than " + std::to_string(kMaxEmulatorFileBytes) + " bytes"};
  std::string text(static_cast<std::size_t>(size), '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(text.size()))
    return {{}, "cannot read " + path};
  return ParseEmulatorFile(text, std::filesystem::path(path).parent_path().string());
}

}  // namespace kq
