/*
 * Reads a picture file into memory in 1 MiB steps up to a size cap, then decodes it under the
 * given PictureLimits. A PNG is encoded in memory with stb_image_write and written through
 * OutputFile in the order Begin, WriteAll, Commit. Rows are reversed in place, and a WIDTHxHEIGHT
 * size is parsed. Every failure fills *error with the path and the reason and returns false.
 */
#include "tools/plughost/Picture.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/plughost/PictureDecoding.h"
#include "tools/plughost/platform/OutputFile.h"

namespace plughost {

namespace {
constexpr int kChannels = 4;

// stb's write callback: context is the output vector, and each chunk is appended to it.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

bool ReadPicture(const std::string& path, const PictureLimits& limits, Picture* picture,
                 std::string* error) {
  const std::string prefix = "cannot read input '" + path + "': ";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = prefix + std::strerror(errno);
    return false;
  }
  // Read in steps rather than trusting a size asked beforehand: the file may be a pipe, or grow.
  std::vector<std::uint8_t> bytes;
  bool readFailed = false;
  bool tooLarge = false;
  for (;;) {
    const std::size_t have = bytes.size();
    // Checked before each read, so a file of exactly kLargestPictureFileBytes bytes is accepted
    // and one byte more is rejected.
    if (have > kLargestPictureFileBytes) {
      tooLarge = true;
      break;
    }
    // The vector grows by 1 MiB and is then cut back to what fread actually returned.
    bytes.resize(have + (std::size_t{1} << 20));
    const std::size_t got = std::fread(bytes.data() + have, 1, bytes.size() - have, file);
    bytes.resize(have + got);
    // A zero count means end of file or an error; ferror tells the two apart.
    if (got == 0) {
      readFailed = std::ferror(file) != 0;
      break;
    }
  }
  std::fclose(file);
  if (readFailed) {
    *error = prefix + "read error";
    return false;
  }
  if (tooLarge) {
    *error = prefix + "the file is larger than " + std::to_string(kLargestPictureFileBytes >> 20) +
             " MiB, more than any picture plughost takes";
    return false;
  }
  std::string reason;
  if (!DecodePicture(bytes.data(), bytes.size(), limits, picture, &reason)) {
    *error = prefix + reason;
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
  std::vector<std::uint8_t> png;
  // Half the raw size is only a starting reservation; the vector grows past it when needed.
  png.reserve(picture.rgba.size() / 2);
  const int stride = static_cast<int>(picture.width) * kChannels;
  if (!stbi_write_png_to_func(AppendBytes, &png, static_cast<int>(picture.width),
                              static_cast<int>(picture.height), kChannels, picture.rgba.data(),
                              stride)) {
    *error = "cannot encode '" + path + "' as PNG";
    return false;
  }
  // Each step runs only if the previous one succeeded, and the first failure leaves its message in
  // *error.
  OutputFile file;
  return file.Begin(path, error) && file.WriteAll(png.data(), png.size(), error) &&
         file.Commit(error);
}

// Swaps rows from the outside in: height 4 swaps 0 with 3, then 1 with 2. With an odd height the
// middle row stays, and heights 0 and 1 do nothing.
void FlipRows(std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * kChannels;
  std::vector<std::uint8_t> row(rowBytes);
  // The height check keeps height - 1 from wrapping around when height is 0.
  for (std::uint32_t top = 0, bottom = height ? height - 1 : 0; top < bottom; ++top, --bottom) {
    std::uint8_t* a = rgba + top * rowBytes;
    std::uint8_t* b = rgba + bottom * rowBytes;
    std::memcpy(row.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.data(), rowBytes);
  }
}

bool ParseSize(const std::string& text, std::uint32_t* width, std::uint32_t* height) {
  unsigned long w = 0, h = 0;
  char tail = 0;
  // The trailing %c only matches when there is text after the height, so exactly two conversions
  // are required: "1920x1080" passes, while "1920x1080p" gives 3 and "1920" gives 1.
  if (std::sscanf(text.c_str(), "%lux%lu%c", &w, &h, &tail) != 2) return false;
  // Zero sides and sides above kLargestPictureSide are rejected before anything is written to
  // *width or *height.
  if (w == 0 || h == 0 || w > kLargestPictureSide || h > kLargestPictureSide) return false;
  *width = static_cast<std::uint32_t>(w);
  *height = static_cast<std::uint32_t>(h);
  return true;
}

}  // namespace plughost
