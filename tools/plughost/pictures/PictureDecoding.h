// From a picture file's bytes to plughost's Picture: PNG through libpng, JPEG through
// libjpeg-turbo, both decoders that are fuzzed upstream and trusted with files from anywhere.
// Everything between the bytes and the pixels lives here, so the fuzzer runs exactly this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/plughost/pictures/Picture.h"

namespace plughost {

// Decodes a PNG or JPEG file held in `bytes` into 8-bit RGBA, top row first, opaque: a JPEG's
// EXIF orientation is applied (as picture viewers show it) and a PNG's transparency is
// composited over black. A picture whose declared size exceeds `limits` is refused from its
// header, before any pixel memory is taken. On failure `error` holds one line that follows
// "cannot read input 'NAME': ", and `picture` is left as it was.
bool DecodePicture(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits,
                   Picture* picture, std::string* error);

// True when `bytes` (a file's first bytes, 8 are enough) start as a PNG or JPEG file does: the
// files DecodePicture reads. Whatever else a file is, it is not one of plughost's pictures.
bool HasPictureSignature(const std::uint8_t* bytes, std::size_t size);
constexpr std::size_t kPictureSignatureBytes = 8;
// True when `bytes` start as a still-picture format plughost once read and reads no more (GIF,
// BMP, PSD, HDR, PNM): DecodePicture refuses it, naming the format and how to convert it.
bool HasRetiredPictureSignature(const std::uint8_t* bytes, std::size_t size);

// Makes 8-bit RGBA pixels opaque over black, in place: colour c under alpha a becomes
// c * a / 255, rounded, and alpha 255. Every input a module gets (pictures, video frames) goes
// through here, so a transparent pixel shows black, never the colour a file keeps under it.
void CompositeOverBlack(std::uint8_t* rgba, std::size_t pixelCount);

// The orientation (1 to 8) recorded in an EXIF block: the payload of a JPEG APP1 segment that
// starts with "Exif\0\0". 1 (as stored) when the block has none or is malformed.
int ExifOrientation(const std::uint8_t* block, std::size_t size);

}  // namespace plughost
