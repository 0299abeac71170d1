// Pictures as plughost moves them between files and GL: 8-bit RGBA, rows top first (the way
// image files store them). Reading takes PNG and JPEG files (PictureDecoding.h), within
// PictureLimits; writing goes through stb_image_write into an OutputFile, in the format the
// file's extension names, so a failed write never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plughost {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first
};

// The largest picture plughost reads or makes: at most kLargestPictureSide a side (the largest
// texture GL 4.1 renderers commonly allow) and kLargestPicturePixels in all (128 megapixels,
// 512 MiB as RGBA: a 100-megapixel camera's photo fits). Inputs are read within them and every
// size plughost is asked to draw at (--size, --tile, a sheet) is refused beyond them, so that
// whatever plughost writes it can read again.
constexpr std::uint32_t kLargestPictureSide = 16384;
constexpr std::uint64_t kLargestPicturePixels = std::uint64_t{1} << 27;

// What a picture may cost, checked against the size its file declares before decoding.
struct PictureLimits {
  std::uint32_t maxSide = kLargestPictureSide;      // per side, in pixels
  std::uint64_t maxPixels = kLargestPicturePixels;  // width * height
  bool sideIsRenderers = false;  // maxSide is the renderer's own maximum (the message says so)
};

// Empty when width x height (both above 0) is within `limits`; else one line that names `what`,
// the size and the limit it passes: "WHAT is WxH, larger than plughost's limit of 16384 pixels
// a side" or "WHAT is WxH (N pixels), more than plughost's limit of 134217728 pixels". Defined
// with the decoders, which refuse a picture's declared size by it.
std::string SizeRefusal(const std::string& what, std::uint64_t width, std::uint64_t height,
                        const PictureLimits& limits);

// Files larger than this are refused, and reading stops there (256 MiB: more than a camera or
// an editor writes for any picture within the limits above).
constexpr std::uint64_t kLargestPictureFileBytes = std::uint64_t{256} << 20;

// Reads a PNG or JPEG file; on failure `error` is one line naming the file.
bool ReadPicture(const std::string& path, const PictureLimits& limits, Picture* picture,
                 std::string* error);

// The formats plughost writes, chosen by the output's extension (any case): .png, .jpg or .jpeg,
// .bmp, .tga; a name without an extension (such as /dev/null) gets PNG.
enum class PictureFormat { kPng, kJpeg, kBmp, kTga };
// False with one line of reason for an extension that names no format plughost writes.
bool PictureFormatFor(const std::string& path, PictureFormat* format, std::string* error);
// Writes `picture` in the format its name asks for. JPEG and BMP drop the alpha channel.
bool WritePicture(const std::string& path, const Picture& picture, std::string* error);

// Reverses the row order in place (top-first <-> bottom-first).
void FlipRows(std::uint8_t* rgba, std::uint32_t width, std::uint32_t height);

// The built-in test picture: grey ramps and steps that reach every brightness level, colour
// gradients, hard-edged shapes, fine lines and rings, and flat areas.
Picture MakeTestPicture(std::uint32_t width, std::uint32_t height);

// Reads "WxH" (e.g. 1280x720); false when it is not two positive whole numbers. Whether the size
// is within plughost's limits and the renderer's is for the caller to ask (SizeRefusal,
// CheckFramebufferSize).
bool ParseSize(const std::string& text, std::uint32_t* width, std::uint32_t* height);

}  // namespace plughost
