// libFuzzer target over plughost's picture reading: every input is a file's bytes handed to
// DecodePicture, as ReadPicture hands it a file it read. Beyond the sanitizers' own checks it
// holds the decoder to its contract: a picture comes back within the limits, opaque and of the
// size it claims; a failure leaves one line of text and the picture untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/plughost/pictures/PictureDecoding.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "picture_fuzzer: broken contract: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small limits keep every input cheap, so the time goes into variety rather than into a few
  // large pictures; the checks that refuse larger ones are the same.
  plughost::PictureLimits limits;
  limits.maxSide = 2048;
  limits.maxPixels = 1u << 20;
  plughost::Picture picture;
  picture.width = 7;  // a sentinel a failure must leave alone
  std::string error;
  if (plughost::DecodePicture(data, size, limits, &picture, &error)) {
    Check(picture.width > 0 && picture.height > 0, "a picture without pixels");
    Check(picture.width <= limits.maxSide && picture.height <= limits.maxSide,
          "a side beyond the limit");
    Check(std::uint64_t{picture.width} * picture.height <= limits.maxPixels,
          "more pixels than the limit");
    Check(picture.rgba.size() == std::size_t{picture.width} * picture.height * 4,
          "the pixel buffer does not match the size");
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) {
      Check(picture.rgba[i] == 255, "a pixel that is not opaque");
    }
  } else {
    Check(!error.empty() && error.find('\n') == std::string::npos,
          "a failure without exactly one line of text");
    Check(picture.width == 7 && picture.rgba.empty(), "a failure that changed the picture");
  }
  // The EXIF reader alone, over the same bytes as a block.
  const int orientation = plughost::ExifOrientation(data, size);
  Check(orientation >= 1 && orientation <= 8, "an orientation outside 1 to 8");
  return 0;
}
