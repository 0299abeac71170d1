// A picture in a larger texture draws as in a texture of its own size: a host that allocates
// power-of-two textures hands a 100x60 picture in the lower left corner of a 128x64 texture,
// whose texels beyond it (kOutsidePicture) belong to no picture. One frame of a fresh instance
// over such inputs must equal, in RGBA8, the frame over the same picture in textures of its own
// size, but for the rows and columns at the picture's top and right edges, where a module that
// filters across the edge may blend in texels beyond it. A module that samples the whole texture
// shows what lies beyond the picture: a failure. A difference where nothing from beyond it shows
// (an output laid over the texture's allocated size, the picture stretched) earns a warning.
// Effects and mixers; a source takes no input. Two instances that draw the same frame
// differently leave nothing to compare: skipped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {
namespace {

constexpr std::uint32_t kWidth = 100, kHeight = 60;
constexpr std::uint32_t kHardwareWidth = 128, kHardwareHeight = 64;
constexpr double kTime = 1.0;
// Columns at the right and rows at the top of the picture where filtering across its edge may
// blend in the texels beyond it.
constexpr std::uint32_t kEdgeBand = 2;
// How far a channel elsewhere may differ: sampling positions scaled into the texture can round
// to a neighbouring value.
constexpr int kTolerance = 2;

// One frame of a fresh instance over `shape`, read back; false after failing the check.
bool DrawOnce(CheckContext& context, const RigShape& shape, std::vector<std::uint8_t>* pixels) {
  context.Begin();
  DrawingRig bench;
  client::InstanceSession session;
  if (!StartOnBench(context, shape, &bench, &session)) return false;
  if (!DrawClean(context, session, bench, kTime)) return false;
  *pixels = bench.Pixels();
  return true;
}

struct Comparison {
  std::size_t differing = 0;  // pixels off the edge band beyond the tolerance
  int largest = 0;            // the largest difference of a channel among them
  std::size_t first = 0;      // the first of them, as a byte index
  bool outsideShows = false;  // a differing pixel is kOutsidePicture's colour in the larger
};

Comparison Compare(const std::vector<std::uint8_t>& own, const std::vector<std::uint8_t>& larger) {
  Comparison comparison;
  for (std::size_t pixel = 0; pixel * 4 < own.size() && pixel * 4 < larger.size(); ++pixel) {
    if (pixel % kWidth >= kWidth - kEdgeBand || pixel / kWidth >= kHeight - kEdgeBand) continue;
    int largest = 0;
    for (std::size_t channel = 0; channel < 4; ++channel) {
      largest = std::max(largest, std::abs(own[pixel * 4 + channel] - larger[pixel * 4 + channel]));
    }
    if (largest <= kTolerance) continue;
    if (comparison.differing++ == 0) comparison.first = pixel * 4;
    comparison.largest = std::max(comparison.largest, largest);
    bool outside = true;
    for (std::size_t channel = 0; channel < 4; ++channel) {
      outside = outside && larger[pixel * 4 + channel] == kOutsidePicture[channel];
    }
    comparison.outsideShows = comparison.outsideShows || outside;
  }
  return comparison;
}

// "N of 6000 pixels differ by up to D of 255, the first at pixel x,y (from the bottom): ..."
std::string Difference(const Comparison& comparison, const std::vector<std::uint8_t>& own,
                       const std::vector<std::uint8_t>& larger) {
  const std::size_t at = comparison.first;
  char text[256];
  std::snprintf(text, sizeof text,
                "%zu of %u pixels differ by up to %d of 255, the first at pixel %zu,%zu (from the "
                "bottom): %u,%u,%u,%u in textures of the picture's size, %u,%u,%u,%u in the "
                "larger ones",
                comparison.differing, kWidth * kHeight, comparison.largest, at / 4 % kWidth,
                at / 4 / kWidth, own[at], own[at + 1], own[at + 2], own[at + 3], larger[at],
                larger[at + 1], larger[at + 2], larger[at + 3]);
  return text;
}

class PictureInTexture final : public Check {
 public:
  CheckInfo Info() const override {
    return {"picture-in-texture", "sizes", 3,
            "a picture in a larger texture draws as in a texture of its own size", true};
  }
  std::string Intensity(int level) const override {
    (void)level;
    return "a 100x60 picture in 128x64 textures, against 100x60 textures";
  }
  void Run(CheckContext& context) const override {
    if (InputsFor(context.Module().Identity()) == 0) {
      return context.Skip("the module takes no input texture (a source)");
    }
    RigShape own;
    own.width = kWidth;
    own.height = kHeight;
    RigShape larger = own;
    larger.inputHardwareWidth = kHardwareWidth;
    larger.inputHardwareHeight = kHardwareHeight;
    std::vector<std::uint8_t> ownPixels, largerPixels, again;
    if (!DrawOnce(context, own, &ownPixels) || !DrawOnce(context, larger, &largerPixels) ||
        !DrawOnce(context, own, &again)) {
      return;
    }
    if (!PixelDifference(ownPixels, again, kWidth).empty()) {
      return context.Skip(
          "two instances draw the same frame differently (see determinism): nothing to compare");
    }
    const Comparison comparison = Compare(ownPixels, largerPixels);
    if (comparison.differing == 0) return;
    const std::string difference = Difference(comparison, ownPixels, largerPixels);
    if (comparison.outsideShows) {
      return context.Fail(
          "the frame over a 100x60 picture in 128x64 input textures equals the frame over it in "
          "100x60 textures",
          difference +
              "; the magenta that fills the texture beyond the picture shows in the output: the "
              "module samples the whole allocated texture, not the picture's part of it; scale "
              "texture coordinates by the picture's size over the texture's (each input's "
              "TextureInfo: width / hardwareWidth, height / hardwareHeight)");
    }
    context.Warn(
        "the frame over a 100x60 picture in 128x64 input textures differs from the frame "
        "over it in 100x60 textures: " +
        difference +
        "; nothing from beyond the picture shows, so the module may lay its output or "
        "its texture coordinates over the texture's allocated size (hardwareWidth, "
        "hardwareHeight) where the picture's size (width, height) and the viewport are "
        "meant");
  }
};

CHECK_REGISTER(PictureInTexture);

}  // namespace
}  // namespace plughost::check
