/*
 * Reports the firmware image the run carries: its total length and the versions of its two
 * firmware parts, as two text lines and as JSON fields. A run that cannot load the image ends
 * through ImageMissing.
 */
#include "cli/commands.h"

namespace kq::cli {

Outcome RunImage(ToolRun& run, const Console& console) {
  if (!run.LoadImage())
    return ImageMissing(run);
  FirmwareImage& image = run.State().programImage;
  // The length counts one kBlockSize block ahead of the two firmware parts; with fw1Length 1000
  // and fw2Length 2000 it is kBlockSize + 3000.
  const std::size_t length = kBlockSize + static_cast<std::size_t>(image.fw1Length) +
                             static_cast<std::size_t>(image.fw2Length);
  const ToolState& state = run.State();
  Say(console, Words(console.language, TextId::kCarriedImage,
                     {{"length", std::to_string(length)},
                      {"fw1", std::to_string(image.fw1Length)},
                      {"fw2", std::to_string(image.fw2Length)}}));
  Say(console, Words(console.language, TextId::kCarriedVersions,
                     {{"fw1", state.imageFw1Version}, {"fw2", state.imageFw2Version}}));
  return {kExitSuccess,
          {{"length", length},
           {"fw1Length", image.fw1Length},
           {"fw2Length", image.fw2Length},
           {"fw1Version", state.imageFw1Version},
           {"fw2Version", state.imageFw2Version}}};
}

}  // namespace kq::cli
