#include "cli/tool_run.h"

#include "image/load_program_image.h"

namespace kq::cli {

ToolRun::ToolRun(ToolPorts& ports, TerminalHost& host, const Resources& resources)
    : host_(host),
      resources_(resources),
      context_{state_, host, ports.Discovery(), &ports.Records()} {
  InitFirmwareImage(state_.deviceImage);
  InitFirmwareImage(state_.programImage);
}

ToolRun::~ToolRun() {
  ReleaseSections(state_.programImage);
  ReleaseSections(state_.deviceImage);
}

bool ToolRun::LoadImage() {
  return LoadProgramImage(resources_, host_, state_.programImage, state_.imageFw1Version,
                          state_.imageFw2Version);
}

DeviceList& ToolRun::FindReaders() {
  if (!readers_.Empty())
    FreeDeviceList(readers_);
  EnumerateDevices(context_.ports, readers_);
  return readers_;
}

MessageId ToolRun::Check() {
  host_.BeginProcedure();
  return CheckDeviceProc(context_);
}

MessageId ToolRun::Report() {
  return ReportVersion(context_);
}

MessageId ToolRun::Update() {
  host_.BeginProcedure();
  return UpdateFirmwareProc(context_);
}

MessageId ToolRun::Restore(std::span<const uint8_t> image) {
  host_.BeginProcedure();
  return RestoreFirmwareProc(context_, image);
}

std::string ToolRun::MessageText(MessageId id) const {
  return resources_.LoadString(id).value_or(std::string());
}

Outcome ToolRun::Failure(MessageId id, std::string message) const {
  Outcome outcome{kExitFailed, {{"result", "failed"}}};
  if (id != 0)
    outcome.json["messageId"] = id;
  outcome.json["message"] = message.empty() ? MessageText(id) : message;
  if (!host_.Progress().empty())
    outcome.json["progress"] = host_.Progress();
  return outcome;
}

}  // namespace kq::cli
