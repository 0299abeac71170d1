// The encoder's Matroska stream: read back by a small EBML reader of the test's own (element
// sizes that add up, the times in microseconds), and by ffmpeg, which must get every frame's
// pixels and time back exactly; a stream cut off mid-frame, as when plughost is killed while
// writing, still gives ffmpeg every whole frame before the cut.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/plughost/PlughostRun.h"
#include "tools/plughost/ffmpeg/MatroskaStream.h"

namespace {

using plughosttest::Execute;
using plughosttest::FrameTimes;
using plughosttest::Outcome;

// One EBML element: its id (with its length marker bits, as ids are written), the size its head
// declares (or kUnknown), and where its data starts.
struct Element {
  std::uint32_t id = 0;
  std::uint64_t size = 0;
  std::size_t data = 0;
};
constexpr std::uint64_t kUnknown = ~0ull;

// Reads a variable-length number at `*at`: `keepMarker` for ids. False when it runs off the end
// or its first byte has no length marker.
bool ReadNumber(const std::string& bytes, std::size_t* at, bool keepMarker, std::uint64_t* value) {
  if (*at >= bytes.size()) return false;
  const auto first = static_cast<std::uint8_t>(bytes[*at]);
  int length = 1;
  while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
  if (length > 8 || *at + length > bytes.size()) return false;
  std::uint64_t number = keepMarker ? first : (first & (0xFF >> length));
  bool allOnes = number == (0xFFu >> length);
  for (int i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[*at + i]);
    number = (number << 8) | byte;
    allOnes = allOnes && byte == 0xFF;
  }
  *at += length;
  *value = (!keepMarker && allOnes) ? kUnknown : number;
  return true;
}

bool ReadElement(const std::string& bytes, std::size_t* at, Element* element) {
  std::uint64_t id = 0;
  if (!ReadNumber(bytes, at, true, &id) || !ReadNumber(bytes, at, false, &element->size)) {
    return false;
  }
  element->id = static_cast<std::uint32_t>(id);
  element->data = *at;
  return true;
}

// The elements directly inside [from, to), each of whose declared size must fit.
std::vector<Element> Children(const std::string& bytes, std::size_t from, std::size_t to) {
  std::vector<Element> children;
  while (from < to) {
    Element element;
    EXPECT_TRUE(ReadElement(bytes, &from, &element)) << "at byte " << from;
    if (::testing::Test::HasFailure()) break;
    EXPECT_LE(element.data + element.size, to) << "element " << std::hex << element.id;
    if (element.size == kUnknown || element.data + element.size > to) break;
    children.push_back(element);
    from = element.data + element.size;
  }
  return children;
}

const Element* Find(const std::vector<Element>& elements, std::uint32_t id) {
  for (const Element& element : elements) {
    if (element.id == id) return &element;
  }
  return nullptr;
}

std::uint64_t UnsignedOf(const std::string& bytes, const Element& element) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < element.size; ++i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[element.data + i]);
  }
  return value;
}

// The header: an EBML head naming matroska, then a segment of unknown size whose info sets
// microsecond timestamps and whose one track is uncompressed RGBA video of the given size.
TEST(MatroskaStream, HeaderDeclaresOneRgbaTrackOfTheSize) {
  const std::string header = plughost::MatroskaStreamHeader(33, 7);
  std::size_t at = 0;
  Element ebml;
  ASSERT_TRUE(ReadElement(header, &at, &ebml));
  ASSERT_EQ(ebml.id, 0x1A45DFA3u);
  const std::vector<Element> head = Children(header, ebml.data, ebml.data + ebml.size);
  const Element* docType = Find(head, 0x4282);
  ASSERT_NE(docType, nullptr);
  EXPECT_EQ(header.substr(docType->data, docType->size), "matroska");

  at = ebml.data + ebml.size;
  Element segment;
  ASSERT_TRUE(ReadElement(header, &at, &segment));
  ASSERT_EQ(segment.id, 0x18538067u);
  EXPECT_EQ(segment.size, kUnknown);
  const std::vector<Element> top = Children(header, segment.data, header.size());
  const Element* info = Find(top, 0x1549A966);
  const Element* tracks = Find(top, 0x1654AE6B);
  ASSERT_TRUE(info && tracks);
  const std::vector<Element> settings = Children(header, info->data, info->data + info->size);
  const Element* scale = Find(settings, 0x2AD7B1);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(UnsignedOf(header, *scale), 1000u);  // nanoseconds a tick
  const std::vector<Element> entries = Children(header, tracks->data, tracks->data + tracks->size);
  ASSERT_EQ(entries.size(), 1u);
  const std::vector<Element> track =
      Children(header, entries[0].data, entries[0].data + entries[0].size);
  const Element* codec = Find(track, 0x86);
  const Element* video = Find(track, 0xE0);
  ASSERT_TRUE(codec && video);
  EXPECT_EQ(header.substr(codec->data, codec->size), "V_UNCOMPRESSED");
  const std::vector<Element> picture = Children(header, video->data, video->data + video->size);
  ASSERT_TRUE(Find(picture, 0xB0) && Find(picture, 0xBA) && Find(picture, 0x2EB524));
  EXPECT_EQ(UnsignedOf(header, *Find(picture, 0xB0)), 33u);
  EXPECT_EQ(UnsignedOf(header, *Find(picture, 0xBA)), 7u);
  const Element* fourcc = Find(picture, 0x2EB524);
  EXPECT_EQ(header.substr(fourcc->data, fourcc->size), "RGBA");
}

// A frame's head: a cluster whose size covers its timestamp, its block and the pixels that
// follow the head, the time rounded to the microsecond and never negative.
TEST(MatroskaStream, FrameHeadSizesAndTimes) {
  const struct {
    double seconds;
    std::uint64_t microseconds;
  } cases[] = {{0.0, 0},
               {1.5, 1500000},
               {1.0 / 3.0, 333333},
               {0.0000006, 1},
               {0.0000004, 0},
               {7200.25, 7200250000},
               {-2.0, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    constexpr std::size_t kPixels = 5 * 3 * 4;
    const std::string bytes =
        plughost::MatroskaFrameHead(c.seconds, kPixels) + std::string(kPixels, 'p');
    std::size_t at = 0;
    Element cluster;
    ASSERT_TRUE(ReadElement(bytes, &at, &cluster));
    ASSERT_EQ(cluster.id, 0x1F43B675u);
    ASSERT_EQ(cluster.data + cluster.size, bytes.size());
    const std::vector<Element> inside = Children(bytes, cluster.data, bytes.size());
    ASSERT_EQ(inside.size(), 2u);
    ASSERT_EQ(inside[0].id, 0xE7u);
    EXPECT_EQ(UnsignedOf(bytes, inside[0]), c.microseconds);
    ASSERT_EQ(inside[1].id, 0xA3u);  // a simple block: track 1, no offset, a key frame
    EXPECT_EQ(bytes.substr(inside[1].data, 4), std::string("\x81\0\0\x80", 4));
    EXPECT_EQ(inside[1].size, 4 + kPixels);
  }
}

class MatroskaThroughFfmpeg : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWidth = 3;  // odd, as plughost's sizes may be
  static constexpr std::uint32_t kHeight = 2;
  static constexpr std::size_t kFrameBytes = kWidth * kHeight * 4;

  void SetUp() override {
    char pattern[] = "/tmp/plughost-matroska-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    stream = plughost::MatroskaStreamHeader(kWidth, kHeight);
    for (std::size_t i = 0; i < std::size(kTimes); ++i) {
      std::string pixels(kFrameBytes, '\0');
      for (std::size_t b = 0; b < kFrameBytes; ++b) pixels[b] = static_cast<char>(i * 40 + b * 7);
      frames.push_back(pixels);
      stream += plughost::MatroskaFrameHead(kTimes[i], kFrameBytes) + pixels;
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // ffmpeg's reading of the first `length` bytes of the stream: the RGBA pixels of every frame
  // it decoded, and its frame times.
  std::string Decode(std::size_t length, std::vector<double>* times) {
    const std::string in = dir + "/in.mkv";
    const std::string out = dir + "/out.rgba";
    std::ofstream(in, std::ios::binary).write(stream.data(), static_cast<long>(length));
    const Outcome run = Execute({"ffmpeg", "-v", "error", "-y", "-i", in, "-f", "rawvideo",
                                 "-pix_fmt", "rgba", "-fps_mode", "passthrough", out});
    EXPECT_EQ(run.status, 0) << run.err;
    *times = FrameTimes(in);
    std::ifstream read(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(read), {});
  }

  static constexpr double kTimes[] = {0.0, 0.04, 0.5, 0.52};  // a variable rate
  std::string dir;
  std::string stream;
  std::vector<std::string> frames;
};

TEST_F(MatroskaThroughFfmpeg, GivesBackEveryFrameAtItsTime) {
  std::vector<double> times;
  const std::string pixels = Decode(stream.size(), &times);
  EXPECT_EQ(pixels, frames[0] + frames[1] + frames[2] + frames[3]);
  ASSERT_EQ(times.size(), std::size(kTimes));
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], kTimes[i], 1e-6);
}

// Cut inside the last frame's pixels, or inside its cluster's head: the frames before it
// arrive whole, and nothing made up for the lost one.
TEST_F(MatroskaThroughFfmpeg, StreamCutMidFrameKeepsTheWholeFramesBefore) {
  const std::size_t lastStart =
      stream.size() - kFrameBytes - plughost::MatroskaFrameHead(kTimes[3], kFrameBytes).size();
  for (const std::size_t cut : {stream.size() - kFrameBytes / 2, lastStart + 5}) {
    SCOPED_TRACE(cut);
    std::vector<double> times;
    const std::string pixels = Decode(cut, &times);
    EXPECT_EQ(pixels, frames[0] + frames[1] + frames[2]);
    EXPECT_EQ(times.size(), 3u);
  }
}

}  // namespace
