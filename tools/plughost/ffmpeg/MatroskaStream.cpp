/*
 * Builds the encoder's Matroska input one element at a time. Each element is its ID without
 * leading zero bytes, an eight-byte size, then its data. Nested elements are built into strings
 * first, so their sizes are known when the parent is appended. The header is made once, and each
 * frame's cluster head already counts the `frameBytes` pixel bytes the caller writes after it.
 */
#include "tools/plughost/ffmpeg/MatroskaStream.h"

#include <algorithm>
#include <cmath>

namespace plughost {

namespace {

// Sizes are written as eight-byte EBML numbers, so every header has one length whatever it
// holds.
constexpr std::uint64_t kMatroskaUnknownSize = 0x00FFFFFFFFFFFFFFull;  // all ones
// One tick is 1000 ns, so the cluster timestamps written by MatroskaFrameHead count microseconds.
constexpr std::uint64_t kTimestampScaleNanoseconds = 1000;

// Writes the ID high byte first and skips only leading zero bytes: 0x4282 gives 0x42 0x82.
void AppendId(std::string* out, std::uint32_t id) {
  bool started = false;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<char>((id >> shift) & 0xFF);
    if (byte || started) {
      out->push_back(byte);
      started = true;
    }
  }
}

void AppendSize(std::string* out, std::uint64_t size) {
  // The marker 0x01 says seven size bytes follow, so only the low 56 bits of `size` are written.
  out->push_back(0x01);
  for (int shift = 48; shift >= 0; shift -= 8) out->push_back(static_cast<char>(size >> shift));
}

void AppendElement(std::string* out, std::uint32_t id, const std::string& data) {
  AppendId(out, id);
  AppendSize(out, data.size());
  *out += data;
}

// Eight bytes, high first: Unsigned(4) is seven zero bytes and then 0x04.
std::string Unsigned(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i, value >>= 8) bytes[static_cast<std::size_t>(i)] = char(value);
  return bytes;
}

}  // namespace

std::string MatroskaStreamHeader(std::uint32_t width, std::uint32_t height) {
  std::string ebml, header, info, video, track, tracks;
  AppendElement(&ebml, 0x4282, "matroska");   // DocType
  AppendElement(&ebml, 0x4287, Unsigned(4));  // DocTypeVersion
  AppendElement(&ebml, 0x4285, Unsigned(2));  // DocTypeReadVersion
  AppendElement(&header, 0x1A45DFA3, ebml);
  AppendId(&header, 0x18538067);  // Segment, of unknown size: it ends with the stream
  AppendSize(&header, kMatroskaUnknownSize);
  AppendElement(&info, 0x2AD7B1, Unsigned(kTimestampScaleNanoseconds));
  AppendElement(&header, 0x1549A966, info);
  AppendElement(&video, 0xB0, Unsigned(width));
  AppendElement(&video, 0xBA, Unsigned(height));
  AppendElement(&video, 0x2EB524, "RGBA");     // ColourSpace: the pixels' fourcc
  AppendElement(&track, 0xD7, Unsigned(1));    // TrackNumber
  AppendElement(&track, 0x73C5, Unsigned(1));  // TrackUID
  AppendElement(&track, 0x83, Unsigned(1));    // TrackType: video
  AppendElement(&track, 0x86, "V_UNCOMPRESSED");
  AppendElement(&track, 0xE0, video);
  AppendElement(&tracks, 0xAE, track);
  AppendElement(&header, 0x1654AE6B, tracks);
  return header;
}

std::string MatroskaFrameHead(double seconds, std::size_t frameBytes) {
  const auto microseconds = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds) * 1e6));
  std::string timestamp, head;
  AppendElement(&timestamp, 0xE7, Unsigned(microseconds));
  const std::string blockHead = {'\x81', '\0', '\0', '\x80'};  // track 1, +0, key frame
  std::string block;
  AppendId(&block, 0xA3);  // SimpleBlock
  AppendSize(&block, blockHead.size() + frameBytes);
  block += blockHead;
  AppendId(&head, 0x1F43B675);  // Cluster
  // The size counts the 17-byte timestamp element, the 13-byte block start and the pixels: 3686430
  // for a 1280x720 frame of 3686400 bytes.
  AppendSize(&head, timestamp.size() + block.size() + frameBytes);
  return head + timestamp + block;
}

}  // namespace plughost
