#include "tools/plughost/pictures/PictureDecoding.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

// clang-format off
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace plughost {

namespace {

constexpr std::size_t kChannels = 4;
// Real progressive JPEGs have about ten scans; thousands of them are a way to make one small
// file cost minutes of decoding.
constexpr int kMostJpegScans = 500;
// libjpeg goes on after damaged data (filling in grey) and warns; this many warnings means the
// data is garbage rather than a picture with a flaw.
constexpr int kMostJpegWarnings = 1000;

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

bool WithinLimits(std::uint64_t width, std::uint64_t height, const PictureLimits& limits) {
  return width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide &&
         width * height <= limits.maxPixels;
}

// Why a picture of this declared size is not WithinLimits.
std::string LimitsError(std::uint64_t width, std::uint64_t height, const PictureLimits& limits) {
  if (width == 0 || height == 0)
    return "the picture declares no pixels (" + SizeText(width, height) + ")";
  return SizeRefusal("the picture", width, height, limits);
}

// Takes the pixel memory for a picture WithinLimits; null when the allocation fails. Called
// from inside the decoders' jump scopes, so it lets no exception out.
std::uint8_t* TakePixels(std::vector<std::uint8_t>* pixels, std::size_t bytes) {
  try {
    pixels->assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return pixels->data();
}

// --- the decode job ------------------------------------------------------------------------

// What a decoder reads and answers. Plain data only: libjpeg and libpng leave a decoder by
// longjmp on errors, past any destructor, so the job outlives the jump in its caller's frame.
struct DecodeJob {
  enum class Outcome { kDecoded, kTooLarge, kNoMemory, kDamaged };

  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t offset;  // how far the decoder has read, where it reads through a callback
  PictureLimits limits;
  std::vector<std::uint8_t>* pixels;
  // Answers.
  Outcome outcome;
  std::uint32_t width;  // as declared in the header, also when refused
  std::uint32_t height;
  int orientation;  // EXIF orientation, 1 to 8; 1 when the file has none
  bool cmyk;        // the pixels are CMYK (inverted when adobe), not RGBA
  bool adobe;
  char message[JMSG_LENGTH_MAX];  // the decoder's reason when kDamaged
};

// Ends a decoding run that failed with `outcome`; answers false, for the decoder to return.
bool Failed(DecodeJob* job, DecodeJob::Outcome outcome) {
  job->outcome = outcome;
  return false;
}

// One line for a failed job, following "cannot read input 'NAME': ". `format` names the
// decoder in "damaged JPEG: ...".
std::string DecodeError(const DecodeJob& job, const char* format) {
  switch (job.outcome) {
    case DecodeJob::Outcome::kTooLarge:
      return LimitsError(job.width, job.height, job.limits);
    case DecodeJob::Outcome::kNoMemory:
      return "not enough memory for a " + SizeText(job.width, job.height) + " picture";
    default:
      return std::string("damaged ") + format + ": " + job.message;
  }
}

// --- EXIF -------------------------------------------------------------------------------------

class TiffReader {
 public:
  TiffReader(const std::uint8_t* data, std::size_t size, bool bigEndian)
      : data_(data), size_(size), bigEndian_(bigEndian) {}
  bool Fits(std::size_t offset, std::size_t bytes) const {
    return offset <= size_ && bytes <= size_ - offset;
  }
  std::uint32_t U16(std::size_t offset) const {  // offset + 2 must fit
    const std::uint32_t a = data_[offset], b = data_[offset + 1];
    return bigEndian_ ? (a << 8 | b) : (b << 8 | a);
  }
  std::uint32_t U32(std::size_t offset) const {  // offset + 4 must fit
    const std::uint32_t high = U16(offset), low = U16(offset + 2);
    return bigEndian_ ? (high << 16 | low) : (low << 16 | high);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool bigEndian_;
};

// --- JPEG -------------------------------------------------------------------------------------

// The decoding state that libjpeg's callbacks reach through the error manager. Plain data only:
// its holder jumps back into DecodeJpegPixels past any destructor.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  int warnings;
};

[[noreturn]] void JumpOut(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  std::longjmp(errors->jump, 1);
}

void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  JumpOut(info);
}

// Warnings and traces are kept, never printed. A file that ends early is an error: libjpeg
// would draw the missing part grey. Other damage is tolerated as viewers do (many cameras'
// files carry a stray byte or two), up to kMostJpegWarnings.
void OnJpegMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level >= 0) return;
  if (info->err->msg_code == JWRN_JPEG_EOF || ++errors->warnings > kMostJpegWarnings) {
    info->err->format_message(info, errors->message);
    JumpOut(info);
  }
}

void OnJpegProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMostJpegScans) {
    std::snprintf(reinterpret_cast<JpegErrors*>(info->err)->message, JMSG_LENGTH_MAX,
                  "more than %d scans", kMostJpegScans);
    JumpOut(info);
  }
}

// Bounds libjpeg's own buffers (a progressive picture keeps all its coefficients) by the
// picture's own limit.
void LimitJpegMemory(jpeg_decompress_struct* info, const PictureLimits& limits) {
  const std::uint64_t budget = limits.maxPixels * 16;
  info->mem->max_memory_to_use =
      budget / 16 == limits.maxPixels && budget < LONG_MAX ? static_cast<long>(budget) : LONG_MAX;
}

// The orientation of the first Exif block among the saved APP1 markers, if there is one.
void ReadJpegOrientation(const jpeg_decompress_struct& info, DecodeJob* job) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
        std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
      job->orientation = ExifOrientation(marker->data + 6, marker->data_length - 6);
      return;
    }
  }
}

// The part under setjmp: holds no object with a destructor, since longjmp skips them.
bool DecodeJpegPixels(DecodeJob* job) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  std::memset(&errors, 0, sizeof errors);
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnJpegError;
  errors.manager.emit_message = OnJpegMessage;
  progress.progress_monitor = OnJpegProgress;
  jpeg_create_decompress(&info);
  if (setjmp(errors.jump)) {
    std::memcpy(job->message, errors.message, sizeof job->message);
    jpeg_destroy_decompress(&info);
    return Failed(job, DecodeJob::Outcome::kDamaged);
  }
  info.progress = &progress;
  LimitJpegMemory(&info, job->limits);
  jpeg_mem_src(&info, job->bytes, static_cast<unsigned long>(job->size));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);

  ReadJpegOrientation(info, job);
  job->width = info.image_width;
  job->height = info.image_height;
  if (!WithinLimits(info.image_width, info.image_height, job->limits)) {
    jpeg_destroy_decompress(&info);
    return Failed(job, DecodeJob::Outcome::kTooLarge);
  }

  // CMYK and YCCK come out as CMYK (4 bytes a pixel, like RGBA) and are converted after;
  // everything else libjpeg-turbo turns into RGBA itself.
  job->cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  job->adobe = info.saw_Adobe_marker;
  info.out_color_space = job->cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * kChannels;
  std::uint8_t* pixels = TakePixels(job->pixels, rowBytes * info.output_height);
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    return Failed(job, DecodeJob::Outcome::kNoMemory);
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + info.output_scanline * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  // Every row is in: what follows the last scan (the end marker, trailing bytes) is not read,
  // so a file whose end marker alone is missing still decodes, as it does in viewers.
  jpeg_destroy_decompress(&info);
  return true;
}

// CMYK to RGB the way Photoshop's files are read everywhere: Adobe's JPEGs store the inks
// inverted (255 = no ink), others store them plainly.
void CmykToRgba(std::vector<std::uint8_t>* pixels, bool inverted) {
  for (std::size_t i = 0; i + 3 < pixels->size(); i += 4) {
    std::uint8_t* p = pixels->data() + i;
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    p[3] = 255;
  }
}

// Turns the stored pixels the way the EXIF orientation says, so they show as the camera meant.
void ApplyOrientation(int orientation, Picture* picture) {
  if (orientation <= 1 || orientation > 8) return;
  const std::size_t width = picture->width, height = picture->height;
  const bool transposed = orientation >= 5;
  const std::size_t outWidth = transposed ? height : width;
  const std::size_t outHeight = transposed ? width : height;
  std::vector<std::uint8_t> out(picture->rgba.size());
  for (std::size_t y = 0; y < outHeight; ++y) {
    for (std::size_t x = 0; x < outWidth; ++x) {
      std::size_t sx = 0, sy = 0;  // the stored pixel shown at (x, y)
      switch (orientation) {
        case 2:  // mirror left-right
          sx = width - 1 - x, sy = y;
          break;
        case 3:  // half a turn
          sx = width - 1 - x, sy = height - 1 - y;
          break;
        case 4:  // mirror top-bottom
          sx = x, sy = height - 1 - y;
          break;
        case 5:  // mirror across the top-left to bottom-right diagonal
          sx = y, sy = x;
          break;
        case 6:  // a quarter turn clockwise
          sx = y, sy = height - 1 - x;
          break;
        case 7:  // mirror across the other diagonal
          sx = width - 1 - y, sy = height - 1 - x;
          break;
        default:  // 8: a quarter turn anticlockwise
          sx = width - 1 - y, sy = x;
          break;
      }
      std::memcpy(&out[(y * outWidth + x) * kChannels],
                  &picture->rgba[(sy * width + sx) * kChannels], kChannels);
    }
  }
  picture->rgba.swap(out);
  picture->width = static_cast<std::uint32_t>(outWidth);
  picture->height = static_cast<std::uint32_t>(outHeight);
}

// --- PNG --------------------------------------------------------------------------------------

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* job = static_cast<DecodeJob*>(png_get_io_ptr(png));
  if (count > job->size - job->offset) png_error(png, "the file is cut short");
  std::memcpy(out, job->bytes + job->offset, count);
  job->offset += count;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<DecodeJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings (a damaged ancillary chunk, an odd colour profile) are not errors, and not printed.
void OnPngWarning(png_structp, png_const_charp) {}

// The part under setjmp: holds no object with a destructor, since longjmp skips them. Every
// kind of PNG (grey, palette, 16-bit, tRNS, interlaced) comes out as 8-bit RGBA, as stored: no
// gamma is applied (16-bit samples keep their upper 8 bits), which is how picture
// viewers show files without colour information.
bool DecodePngPixels(DecodeJob* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Failed(job, DecodeJob::Outcome::kNoMemory);
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Failed(job, DecodeJob::Outcome::kDamaged);
  }
  png_set_read_fn(png, job, ReadPngBytes);
  // libpng's own size limit would answer "Invalid IHDR data"; plughost's limits speak clearer.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  job->width = png_get_image_width(png, info);
  job->height = png_get_image_height(png, info);
  if (!WithinLimits(job->width, job->height, job->limits)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Failed(job, DecodeJob::Outcome::kTooLarge);
  }
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // only where there is no alpha
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(job->width) * kChannels;
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");
  std::uint8_t* pixels = TakePixels(job->pixels, rowBytes * job->height);
  if (!pixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Failed(job, DecodeJob::Outcome::kNoMemory);
  }
  // Row by row, each interlace pass into the same rows (libpng merges them).
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < job->height; ++y)
      png_read_row(png, pixels + y * rowBytes, nullptr);
  }
  // Every row is in: the chunks after the picture data are not read, so a file whose end
  // chunk alone is missing still decodes.
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Runs one decoder over the bytes and makes its pixels what a module gets: CMYK turned to RGB,
// transparency composited over black, the EXIF orientation applied. `format` names the
// decoder in the error line.
bool Decode(bool (*decodePixels)(DecodeJob*), const char* format, const std::uint8_t* bytes,
            std::size_t size, const PictureLimits& limits, Picture* picture, std::string* error) {
  std::vector<std::uint8_t> pixels;
  DecodeJob job{};
  job.bytes = bytes;
  job.size = size;
  job.limits = limits;
  job.pixels = &pixels;
  job.orientation = 1;
  if (!decodePixels(&job)) {
    *error = DecodeError(job, format);
    return false;
  }
  if (job.cmyk) CmykToRgba(&pixels, job.adobe);
  CompositeOverBlack(pixels.data(), pixels.size() / kChannels);
  picture->width = job.width;
  picture->height = job.height;
  picture->rgba.swap(pixels);
  ApplyOrientation(job.orientation, picture);
  return true;
}

bool StartsWith(const std::uint8_t* bytes, std::size_t size, const char* magic, std::size_t n) {
  return size >= n && std::memcmp(bytes, magic, n) == 0;
}

// The formats plughost once read and reads no more, by name; null for any other file.
const char* RetiredKind(const std::uint8_t* bytes, std::size_t size) {
  if (StartsWith(bytes, size, "GIF8", 4)) return "a GIF";
  if (StartsWith(bytes, size, "BM", 2)) return "a BMP";
  if (StartsWith(bytes, size, "8BPS", 4)) return "a PSD";
  if (StartsWith(bytes, size, "#?RADIANCE", 10) || StartsWith(bytes, size, "#?RGBE", 6)) {
    return "an HDR";
  }
  if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return "a PNM";
  return nullptr;
}

// For the formats plughost once read and reads no more, the error names them.
std::string NotAPicture(const std::uint8_t* bytes, std::size_t size) {
  const char* kind = RetiredKind(bytes, size);
  if (!kind) return "not a PNG or JPEG picture, the two kinds plughost reads";
  return std::string("not a PNG or JPEG picture (") + kind +
         " file: convert it to PNG first, e.g. with ffmpeg -i IN OUT.png)";
}

}  // namespace

int ExifOrientation(const std::uint8_t* block, std::size_t size) {
  if (size < 8) return 1;
  bool bigEndian = false;
  if (block[0] == 'M' && block[1] == 'M') {
    bigEndian = true;
  } else if (!(block[0] == 'I' && block[1] == 'I')) {
    return 1;
  }
  const TiffReader tiff(block, size, bigEndian);
  if (tiff.U16(2) != 42) return 1;
  const std::size_t ifd = tiff.U32(4);
  if (!tiff.Fits(ifd, 2)) return 1;
  const std::size_t entries = tiff.U16(ifd);
  constexpr std::size_t kEntryBytes = 12;
  constexpr std::uint32_t kOrientationTag = 0x0112, kShortType = 3;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = ifd + 2 + i * kEntryBytes;
    if (!tiff.Fits(entry, kEntryBytes)) return 1;
    if (tiff.U16(entry) != kOrientationTag) continue;
    if (tiff.U16(entry + 2) != kShortType || tiff.U32(entry + 4) != 1) return 1;
    const std::uint32_t value = tiff.U16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

bool HasRetiredPictureSignature(const std::uint8_t* bytes, std::size_t size) {
  return RetiredKind(bytes, size) != nullptr;
}

bool HasPictureSignature(const std::uint8_t* bytes, std::size_t size) {
  return StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8) ||
         StartsWith(bytes, size, "\xFF\xD8\xFF", 3);
}

std::string SizeRefusal(const std::string& what, std::uint64_t width, std::uint64_t height,
                        const PictureLimits& limits) {
  if (width > limits.maxSide || height > limits.maxSide) {
    return what + " is " + SizeText(width, height) + ", larger than " +
           (limits.sideIsRenderers ? "this renderer's maximum" : "plughost's limit") + " of " +
           std::to_string(limits.maxSide) + " pixels a side";
  }
  if (width * height > limits.maxPixels) {
    return what + " is " + SizeText(width, height) + " (" + std::to_string(width * height) +
           " pixels), more than plughost's limit of " + std::to_string(limits.maxPixels) +
           " pixels";
  }
  return "";
}

bool DecodePicture(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits,
                   Picture* picture, std::string* error) {
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8)) {
    return Decode(DecodePngPixels, "PNG", bytes, size, limits, picture, error);
  }
  if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) {
    return Decode(DecodeJpegPixels, "JPEG", bytes, size, limits, picture, error);
  }
  *error = size == 0 ? "the file is empty" : NotAPicture(bytes, size);
  return false;
}

void CompositeOverBlack(std::uint8_t* rgba, std::size_t pixelCount) {
  for (std::uint8_t* pixel = rgba; pixel < rgba + pixelCount * 4; pixel += 4) {
    const unsigned alpha = pixel[3];
    if (alpha == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      pixel[c] = static_cast<std::uint8_t>((pixel[c] * alpha + 127) / 255);
    }
    pixel[3] = 255;
  }
}

}  // namespace plughost
