/*
 * Reads picture files into RGBA, writes them back out, and offers two small helpers for row order
 * and "WxH" sizes. ReadPicture refuses folders, reads the whole file in 1 MiB steps up to
 * kLargestPictureFileBytes, then hands the bytes to DecodePicture. WritePicture picks a format
 * with PictureFormatFor and encodes into memory through stb_image_write's callback. Only after
 * encoding succeeds does it open an OutputFile, write and commit. FlipRows and ParseSize share no
 * state with the rest.
 */
#include "tools/plughost/pictures/Picture.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "client/PathText.h"
#include "tools/plughost/pictures/PictureDecoding.h"
#include "tools/plughost/platform/OutputFile.h"

namespace plughost {

namespace {
constexpr int kChannels = 4;
constexpr int kJpegQuality = 95;

// stb_image_write calls this once or more per encode; `context` is the `encoded` vector, so each
// call appends to what earlier calls left.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

bool ReadPicture(const std::string& path, const PictureLimits& limits, Picture* picture,
                 std::string* error) {
  const std::string prefix = "cannot read input '" + path + "': ";
  // Opening a folder succeeds on POSIX systems and only the read fails, with no useful reason.
  std::error_code ignored;
  if (std::filesystem::is_directory(client::PathOf(path), ignored)) {
    *error = prefix + "it is a folder, not a picture file";
    return false;
  }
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
    // Checked before each step, so a file of exactly the limit still passes: at `have` == limit
    // one more read returns 0. With limit + 1 bytes, the next pass sees `have` above the limit and
    // stops.
    if (have > kLargestPictureFileBytes) {
      tooLarge = true;
      break;
    }
    // Grow by 1 MiB to read into, then shrink back to what fread actually gave.
    bytes.resize(have + (std::size_t{1} << 20));
    const std::size_t got = std::fread(bytes.data() + have, 1, bytes.size() - have, file);
    bytes.resize(have + got);
    // A short but nonzero read keeps looping; only a read of 0 ends it, and ferror tells a failure
    // from the end of the file.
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

bool PictureFormatFor(const std::string& path, PictureFormat* format, std::string* error) {
  std::string extension = client::TextOf(client::PathOf(path).extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct Known {
    const char* extension;
    PictureFormat format;
  };
  // The empty extension comes first so a name without one, such as /dev/null, gets PNG.
  static const Known kKnown[] = {{"", PictureFormat::kPng},      {".png", PictureFormat::kPng},
                                 {".jpg", PictureFormat::kJpeg}, {".jpeg", PictureFormat::kJpeg},
                                 {".bmp", PictureFormat::kBmp},  {".tga", PictureFormat::kTga}};
  for (const Known& known : kKnown) {
    if (extension == known.extension) {
      *format = known.format;
      return true;
    }
  }
  *error = "cannot write '" + path + "': plughost writes .png, .jpg, .jpeg, .bmp and .tga " +
           "pictures, not " + extension;
  return false;
}

bool WritePicture(const std::string& path, const Picture& picture, std::string* error) {
  PictureFormat format = PictureFormat::kPng;
  if (!PictureFormatFor(path, &format, error)) return false;
  std::vector<std::uint8_t> encoded;
  // Only a first guess at the encoded size; the vector still grows past it if needed.
  encoded.reserve(picture.rgba.size() / 2);
  const int width = static_cast<int>(picture.width);
  const int height = static_cast<int>(picture.height);
  const void* pixels = picture.rgba.data();
  int written = 0;
  switch (format) {
    case PictureFormat::kPng:
      // The stride is width * 4 because the rows are packed with no padding, top row first.
      written = stbi_write_png_to_func(AppendBytes, &encoded, width, height, kChannels, pixels,
                                       width * kChannels);
      break;
    case PictureFormat::kJpeg:
      // The JPEG writer reads the first three channels of each pixel.
      written = stbi_write_jpg_to_func(AppendBytes, &encoded, width, height, kChannels, pixels,
                                       kJpegQuality);
      break;
    case PictureFormat::kBmp: {
      // Three channels: many viewers show a four-channel BMP's alpha as holes.
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
      // `i` steps 4 bytes through RGBA and `j` steps 3 through RGB. Pixel 2, for example, copies
      // rgba[8..10] into rgb[6..8], dropping rgba[11].
      for (std::size_t i = 0, j = 0; j < rgb.size(); i += kChannels, j += 3) {
        std::memcpy(&rgb[j], &picture.rgba[i], 3);
      }
      written = stbi_write_bmp_to_func(AppendBytes, &encoded, width, height, 3, rgb.data());
      break;
    }
    case PictureFormat::kTga:
      written = stbi_write_tga_to_func(AppendBytes, &encoded, width, height, kChannels, pixels);
      break;
  }
  // The stb writers return 0 on failure and nonzero otherwise.
  if (!written) {
    *error = "cannot encode '" + path + "'";
    return false;
  }
  // Each of the three steps runs only if the one before succeeded, and the first failure leaves
  // its reason in `error`.
  OutputFile file;
  return file.Begin(path, error) && file.WriteAll(encoded.data(), encoded.size(), error) &&
         file.Commit(error);
}

void FlipRows(std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * kChannels;
  std::vector<std::uint8_t> row(rowBytes);
  // With height 0, `bottom` starts at 0 rather than wrapping, so nothing is swapped. With an odd
  // height the middle row stays put: height 5 swaps rows 0↔4 and 1↔3.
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
  const std::size_t cross = text.find('x');
  // Both numbers must start with a digit, because %lu alone would also accept leading spaces or a
  // sign.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) ||
      cross == std::string::npos || cross + 1 >= text.size() ||
      !std::isdigit(static_cast<unsigned char>(text[cross + 1]))) {
    return false;
  }
  // The trailing %c makes any extra character count as a third item, so "1280x720p" is refused and
  // only an exact "WxH" gives 2.
  if (std::sscanf(text.c_str(), "%lux%lu%c", &w, &h, &tail) != 2) return false;
  // unsigned long may be wider than 32 bits, so values beyond UINT32_MAX are refused here rather
  // than cut down.
  if (w == 0 || h == 0 || w > UINT32_MAX || h > UINT32_MAX) return false;
  *width = static_cast<std::uint32_t>(w);
  *height = static_cast<std::uint32_t>(h);
  return true;
}

}  // namespace plughost
