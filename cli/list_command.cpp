#include "cli/commands.h"
#include "cli/reader_description.h"
#include "recovery/reader_identity.h"

namespace kq::cli {
namespace {

// What the records tell of a reader without reading it: a reader that presents the controller's
// built-in identity (its configuration block is not signed) is blank, or its update was cut off
// when a journal names its port.
nlohmann::json StateOf(const DeviceRecord& reader, JournalStore& journals) {
  const ReaderIdentity identity = IdentityOf(reader);
  if (reader.busy || HasOwnSerial(identity))
    return nullptr;
  return journals.AnyNames(identity) ? "interrupted" : "blank";
}

}  // namespace

Outcome RunList(ToolRun& run, ToolPorts& ports, const Console& console) {
  DeviceList& readers = run.FindReaders();
  Outcome outcome{kExitSuccess, {{"readers", nlohmann::json::array()}}};
  for (int32_t i = 0; i < readers.count; ++i) {
    nlohmann::json reader = ReaderJson(i, readers.records[i], ports.Discovery().tree);
    reader["state"] = StateOf(readers.records[i], ports.Records().journals());
    reader["interrupted"] = reader["state"] == "interrupted";
    outcome.json["readers"].push_back(std::move(reader));
  }
  FreeDeviceList(readers);
  if (!outcome.json["readers"].empty()) {
    for (const std::string& line : ReaderTable(outcome.json["readers"], console.language))
      Say(console, line);
    return outcome;
  }
  const std::string problem = ports.AccessProblem(Language::kEnglish);
  if (problem.empty()) {
    Say(console, std::string(Words(console.language, TextId::kNoReader)));
    return outcome;
  }
  outcome.exitStatus = kExitFailed;
  outcome.json["result"] = "failed";
  return OutOfReach(std::move(outcome), problem, ports, console);
}

}  // namespace kq::cli
