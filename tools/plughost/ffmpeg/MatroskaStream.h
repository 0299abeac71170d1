// The encoder's input stream: Matroska holding raw RGBA frames, each in a cluster of its own
// that carries the frame's time in microseconds, so that ffmpeg takes every frame at its own
// time (variable-rate clips keep theirs). The header comes once, then per frame its head and
// its width*height*4 pixel bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plughost {

// The EBML header, the segment (of unknown size: it ends with the stream) and its one video
// track of `width` x `height` RGBA frames.
std::string MatroskaStreamHeader(std::uint32_t width, std::uint32_t height);

// Everything of a frame's cluster before its `frameBytes` pixel bytes, at `seconds` from the
// start (rounded to the microsecond; a negative time is 0).
std::string MatroskaFrameHead(double seconds, std::size_t frameBytes);

}  // namespace plughost
