// The module under load and at its edges, driven as a host drives it: a thousand
// create-draw-destroy cycles, 64 live instances drawing in turn, input textures from one texel
// to the largest the context allows, and parameter values of NaN, infinity and +-1e9. In every
// case plugMain answers as the host contract says, the module's heap and GL objects do not
// grow, no GL error is left, the bindings a frame touches end at their defaults even when
// the host had others in place, and the rest of the host's GL state is left as the host set it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/GLState.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LoadedModule.h"
#include "tests/support/ModuleHeap.h"

using namespace testsupport;

namespace {

constexpr std::uint32_t kParameterCount = 8;
constexpr std::uint32_t kColorModeId = 1;
constexpr std::uint32_t kCharSizeId = 0;
constexpr std::uint32_t kBlendId = 4;
constexpr int kColorModes = 4;
// The character colours of modes 0, 2 and 3; every output pixel is a multiple of it
// (lit: colour x brightness, unlit: colour x 0.03). Mode 1 takes the input's colours.
constexpr float kModeColor[kColorModes][3] = {
    {0.2f, 1.0f, 0.1f}, {0, 0, 0}, {0.9f, 0.9f, 0.9f}, {1.0f, 0.0f, 0.5f}};

// An RGBA8 picture whose every texel tells its own position: red and green carry the low bits
// of x and y, blue mixes in the high bits, so a texel fetched from the wrong place shows.
std::vector<std::uint8_t> PositionPicture(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  std::size_t at = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      pixels[at++] = static_cast<std::uint8_t>(x);
      pixels[at++] = static_cast<std::uint8_t>(y);
      pixels[at++] = static_cast<std::uint8_t>((x >> 8) * 29 + (y >> 8) * 71 + 5);
      pixels[at++] = 255;
    }
  }
  return pixels;
}

// A picture whose brightness runs from black to white across it, in changing colours, so that
// every glyph level and cell size shows.
std::vector<std::uint8_t> GradientPicture(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  std::size_t at = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      pixels[at++] = static_cast<std::uint8_t>(255 * x / std::max(1u, width - 1));
      pixels[at++] = static_cast<std::uint8_t>(255 * y / std::max(1u, height - 1));
      pixels[at++] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
      pixels[at++] = 255;
    }
  }
  return pixels;
}

// RGBA8 pixels of a rectangle of a framebuffer, first row at the bottom.
std::vector<std::uint8_t> ReadRGBA8(GLuint framebuffer, GLint x, GLint y, GLsizei width,
                                    GLsizei height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return pixels;
}

// Live GL objects of the kinds the module makes (programs, shaders, buffers, vertex arrays),
// counted over every name up to a little beyond the next free ones.
struct LiveGLObjects {
  int programs = 0, shaders = 0, buffers = 0, vertexArrays = 0;
  bool operator==(const LiveGLObjects& other) const {
    return programs == other.programs && shaders == other.shaders && buffers == other.buffers &&
           vertexArrays == other.vertexArrays;
  }
};

LiveGLObjects CountLiveGLObjects() {
  constexpr GLuint kSlack = 64;
  const GLuint probeProgram = glCreateProgram();
  const GLuint probeShader = glCreateShader(GL_VERTEX_SHADER);
  GLuint probeBuffer = 0, probeArray = 0;
  glGenBuffers(1, &probeBuffer);
  glGenVertexArrays(1, &probeArray);
  const GLuint lastName = std::max({probeProgram, probeShader, probeBuffer, probeArray}) + kSlack;
  glDeleteProgram(probeProgram);
  glDeleteShader(probeShader);
  glDeleteBuffers(1, &probeBuffer);
  glDeleteVertexArrays(1, &probeArray);

  LiveGLObjects live;
  for (GLuint name = 1; name <= lastName; ++name) {
    live.programs += glIsProgram(name) ? 1 : 0;
    live.shaders += glIsShader(name) ? 1 : 0;
    live.buffers += glIsBuffer(name) ? 1 : 0;
    live.vertexArrays += glIsVertexArray(name) ? 1 : 0;
  }
  return live;
}

std::ostream& operator<<(std::ostream& out, const LiveGLObjects& live) {
  return out << live.programs << " programs, " << live.shaders << " shaders, " << live.buffers
             << " buffers, " << live.vertexArrays << " vertex arrays";
}

// An input picture of width x height in a texture of hardwareWidth x hardwareHeight.
struct InputSize {
  const char* name;
  std::uint32_t width, height, hardwareWidth, hardwareHeight;
};

// A pixel coordinate along one axis and the picture texel it must show.
using SamplePoint = std::pair<std::uint32_t, std::uint32_t>;

// Pixel coordinates along one axis of `textureSize` pixels whose texel in a picture of
// `pictureSize` (stretched over the whole texture by MaxUV) is far from a texel border, with the
// texel each of them must show. The first and last pixel are always among them.
std::vector<SamplePoint> SamplePoints(std::uint32_t pictureSize, std::uint32_t textureSize) {
  constexpr std::uint32_t kWanted = 9;
  std::vector<SamplePoint> points;
  for (std::uint32_t k = 0; k < kWanted; ++k) {
    const std::uint64_t start =
        textureSize == 1 ? 0 : static_cast<std::uint64_t>(k) * (textureSize - 1) / (kWanted - 1);
    for (std::uint64_t pixel = start; pixel < textureSize; ++pixel) {
      const double texel = (static_cast<double>(pixel) + 0.5) * pictureSize / textureSize;
      const double fraction = texel - std::floor(texel);
      if (fraction > 0.2 && fraction < 0.8) {
        points.emplace_back(static_cast<std::uint32_t>(pixel), static_cast<std::uint32_t>(texel));
        break;
      }
    }
  }
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// Channels, at the sample points, of a framebuffer showing the position picture of `size` that
// differ by more than one step from the texel the point must show.
int ChannelsShowingAnotherTexel(GLuint framebuffer, const InputSize& size,
                                const std::vector<SamplePoint>& columns,
                                const std::vector<SamplePoint>& rows) {
  const std::vector<std::uint8_t> expected = PositionPicture(size.width, size.height);
  int wrong = 0;
  for (const auto& [y, texelY] : rows) {
    for (const auto& [x, texelX] : columns) {
      const std::vector<std::uint8_t> shown = ReadRGBA8(framebuffer, x, y, 1, 1);
      const std::uint8_t* want =
          &expected[(static_cast<std::size_t>(texelY) * size.width + texelX) * 4];
      for (int c = 0; c < 4; ++c) {
        if (std::abs(shown[c] - want[c]) > 1) ++wrong;
      }
    }
  }
  return wrong;
}

class Stress : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(EnsureGLContext(&error)) << error;
    module = std::make_unique<LoadedModule>(VexModulePath());
    ASSERT_TRUE(module->ok()) << module->error();
  }

  void TearDown() override {
    if (module && module->ok()) module->Call(FunctionCode::ReleaseModule);  // as a host unloads
    module.reset();
  }

  std::uint32_t Draw(void* instance, const TextureInfo& texture, GLuint framebuffer) const {
    const TextureInfo* textures[] = {&texture};
    FrameInput frame{1, 0, textures, framebuffer};
    return LoadedModule::Low(module->Call(FunctionCode::DrawFrame, &frame, instance));
  }

  std::uint32_t Write(void* instance, std::uint32_t id, float value) const {
    ParameterValueInput input{};
    input.id = id;
    input.value.floatValue = value;
    return LoadedModule::Low(module->Call(FunctionCode::WriteParameter, &input, instance));
  }

  float Default(std::uint32_t id) const {
    return FloatOf(module->Call(FunctionCode::QueryParameterDefault, id));
  }

  // `count` instances of `width` x `height`, each with its own colour mode and cell size
  // (4 colour modes x 16 cell sizes: 64 different settings), added to `instances`.
  void CreateInstancesWithTheirOwnSettings(int count, std::uint32_t width, std::uint32_t height,
                                           std::vector<void*>* instances) const {
    for (int i = 0; i < count; ++i) {
      void* instance = module->CreateInstance(width, height);
      ASSERT_NE(instance, nullptr) << "instance " << i;
      instances->push_back(instance);
      ASSERT_EQ(Write(instance, kColorModeId, static_cast<float>(i % kColorModes)), kSuccess);
      ASSERT_EQ(Write(instance, kCharSizeId, static_cast<float>(i / kColorModes) / 15.0f),
                kSuccess);
    }
  }

  // Each instance in turn draws `input` into `target` under the host's state; its picture is
  // kept in `pictures`.
  void DrawEachInTurn(const std::vector<void*>& instances, const HostTexture& input,
                      const Framebuffer& target, const TestHostState& host,
                      std::vector<std::vector<float>>* pictures) const {
    for (std::size_t i = 0; i < instances.size(); ++i) {
      const GLSettingsRecord hostState = host.Apply();
      ASSERT_EQ(Draw(instances[i], input.info, target.framebuffer), kSuccess) << "instance " << i;
      ASSERT_EQ(FrameStateProblems(hostState, target.framebuffer, target.width, target.height), "")
          << "instance " << i;
      (*pictures)[i] = ReadPixels(target);
    }
  }

  // A second round in the opposite order gives every instance the same picture again: no
  // instance's settings leak into another's frame.
  void ExpectSamePicturesInReverseOrder(const std::vector<void*>& instances,
                                        const HostTexture& input, const Framebuffer& target,
                                        const TestHostState& host,
                                        const std::vector<std::vector<float>>& pictures) const {
    for (int i = static_cast<int>(instances.size()) - 1; i >= 0; --i) {
      host.Apply();
      ASSERT_EQ(Draw(instances[i], input.info, target.framebuffer), kSuccess) << "instance " << i;
      EXPECT_TRUE(ReadPixels(target) == pictures[i]) << "instance " << i << " drew differently";
    }
  }

  void ExpectInstancesDestroyed(const std::vector<void*>& instances) const {
    for (void* instance : instances) {
      EXPECT_EQ(LoadedModule::Low(module->Call(FunctionCode::DestroyInstance, 0, instance)),
                kSuccess);
    }
  }

  // Blend 0 shows the input alone: the picture stretched over the whole texture area.
  void ExpectThePictureAlone(void* instance, const InputSize& size, const HostTexture& input,
                             const Framebuffer& target, const TestHostState& host,
                             const std::vector<SamplePoint>& columns,
                             const std::vector<SamplePoint>& rows) const {
    ASSERT_EQ(Write(instance, kBlendId, 0.0f), kSuccess);
    const GLSettingsRecord hostState = host.Apply();
    ASSERT_EQ(Draw(instance, input.info, target.framebuffer), kSuccess);
    EXPECT_EQ(
        FrameStateProblems(hostState, target.framebuffer, size.hardwareWidth, size.hardwareHeight),
        "");
    EXPECT_EQ(ChannelsShowingAnotherTexel(target.framebuffer, size, columns, rows), 0)
        << "channels showing another texel than the picture's";
  }

  // The character picture itself: drawn, with alpha 1 everywhere it was sampled.
  void ExpectTheCharacterPicture(void* instance, const InputSize& size, const HostTexture& input,
                                 const Framebuffer& target, const TestHostState& host,
                                 const std::vector<SamplePoint>& columns,
                                 const std::vector<SamplePoint>& rows) const {
    ASSERT_EQ(Write(instance, kBlendId, Default(kBlendId)), kSuccess);
    const GLSettingsRecord hostState = host.Apply();
    ASSERT_EQ(Draw(instance, input.info, target.framebuffer), kSuccess);
    EXPECT_EQ(
        FrameStateProblems(hostState, target.framebuffer, size.hardwareWidth, size.hardwareHeight),
        "");
    for (const auto& [y, texelY] : rows) {
      for (const auto& [x, texelX] : columns) {
        EXPECT_EQ(ReadRGBA8(target.framebuffer, x, y, 1, 1)[3], 255) << x << "," << y;
      }
    }
  }

  // The instance draws an input of `size`, first alone and then as characters. A fatal failure
  // leaves the textures it made, as the test stops there.
  void CheckInputSize(void* instance, const InputSize& size, const TestHostState& host) const {
    HostTexture input =
        MakeInputTexture(size.width, size.height, size.hardwareWidth, size.hardwareHeight,
                         PositionPicture(size.width, size.height));
    Framebuffer target =
        MakeFramebuffer(size.hardwareWidth, size.hardwareHeight, ColorFormat::kRGBA8);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the test could not make its textures";
    const auto columns = SamplePoints(size.width, size.hardwareWidth);
    const auto rows = SamplePoints(size.height, size.hardwareHeight);
    ASSERT_NO_FATAL_FAILURE(
        ExpectThePictureAlone(instance, size, input, target, host, columns, rows));
    ASSERT_NO_FATAL_FAILURE(
        ExpectTheCharacterPicture(instance, size, input, target, host, columns, rows));
    DeleteFramebuffer(&target);
    DeleteTexture(&input);
  }

  std::unique_ptr<LoadedModule> module;
};

TEST_F(Stress, ThousandCreateDrawDestroyCyclesLeaveNoHeapAndNoGLObjects) {
  constexpr int kCycles = 1000;
  constexpr int kStateCheckEvery = 50;
  constexpr std::uint32_t kSize = 32;
  ModuleHeapWatch watch(module->Symbol("plugMain"));
  ASSERT_TRUE(watch.ok());
  HostTexture input = MakeInputTexture(kSize, kSize, kSize, kSize, PositionPicture(kSize, kSize));
  Framebuffer target = MakeFramebuffer(kSize, kSize, ColorFormat::kRGBA8);
  TestHostState host;

  // The first creation also makes the prototype and loads the GL entry points, once.
  void* warmUp = module->CreateInstance(kSize, kSize);
  ASSERT_NE(warmUp, nullptr);
  ASSERT_EQ(LoadedModule::Low(module->Call(FunctionCode::DestroyInstance, 0, warmUp)), kSuccess);
  const LiveGLObjects objectsBefore = CountLiveGLObjects();

  watch.Start();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    void* instance = module->CreateInstance(kSize, kSize);
    ASSERT_NE(instance, nullptr) << "cycle " << cycle;
    const GLSettingsRecord hostState = host.Apply();
    ASSERT_EQ(Draw(instance, input.info, target.framebuffer), kSuccess) << "cycle " << cycle;
    ASSERT_EQ(LoadedModule::Low(module->Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess)
        << "cycle " << cycle;
    if (cycle % kStateCheckEvery == 0) {
      ASSERT_EQ(FrameStateProblems(hostState, target.framebuffer, kSize, kSize), "")
          << "cycle " << cycle;
    }
  }
  watch.Stop();

  const ModuleHeapCounts heap = watch.Counts();
  EXPECT_GE(heap.allocations, static_cast<std::uint64_t>(kCycles)) << "the watch saw no instance";
  EXPECT_EQ(heap.liveBlocks, 0u) << heap.liveBytes << " bytes of the module's heap left behind";
  EXPECT_EQ(heap.unattributed, 0u);
  EXPECT_EQ(CountLiveGLObjects(), objectsBefore);
  EXPECT_EQ(GLStateProblems(), "");
  DeleteFramebuffer(&target);
  DeleteTexture(&input);
}

// Channels of an RGBA32F picture that are not the mode colour `color` scaled to the pixel's
// brightness, and alphas other than 1.
int ChannelsOffTheModeColor(const std::vector<float>& picture, const float* color) {
  int off = 0;
  for (std::size_t p = 0; p < picture.size(); p += 4) {
    // Scale the mode colour to the pixel's largest channel and compare channel by channel.
    const float* pixel = &picture[p];
    const float scale =
        std::max({pixel[0], pixel[1], pixel[2]}) / std::max({color[0], color[1], color[2]});
    for (int c = 0; c < 3; ++c) {
      if (std::fabs(pixel[c] - color[c] * scale) > 1e-4f) ++off;
    }
    if (pixel[3] != 1.0f) ++off;
  }
  return off;
}

// Every picture differs from the others, and those of the modes with a character colour are
// drawn in that colour alone.
void ExpectDistinctPicturesInTheirModeColor(const std::vector<std::vector<float>>& pictures) {
  std::set<std::vector<float>> distinct(pictures.begin(), pictures.end());
  EXPECT_EQ(distinct.size(), pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const int mode = static_cast<int>(i % kColorModes);
    if (mode == 1) continue;
    EXPECT_EQ(ChannelsOffTheModeColor(pictures[i], kModeColor[mode]), 0)
        << "instance " << i << " (colour mode " << mode << ")";
  }
}

TEST_F(Stress, SixtyFourLiveInstancesEachDrawTheirOwnPicture) {
  constexpr int kInstances = 64;
  constexpr std::uint32_t kWidth = 64, kHeight = 48;
  HostTexture input =
      MakeInputTexture(kWidth, kHeight, kWidth, kHeight, GradientPicture(kWidth, kHeight));
  Framebuffer target = MakeFramebuffer(kWidth, kHeight, ColorFormat::kRGBA32F);
  TestHostState host;

  std::vector<void*> instances;
  ASSERT_NO_FATAL_FAILURE(
      CreateInstancesWithTheirOwnSettings(kInstances, kWidth, kHeight, &instances));
  std::vector<std::vector<float>> pictures(kInstances);
  ASSERT_NO_FATAL_FAILURE(DrawEachInTurn(instances, input, target, host, &pictures));
  ASSERT_NO_FATAL_FAILURE(
      ExpectSamePicturesInReverseOrder(instances, input, target, host, pictures));
  ExpectDistinctPicturesInTheirModeColor(pictures);

  ExpectInstancesDestroyed(instances);
  DeleteFramebuffer(&target);
  DeleteTexture(&input);
}

// The module's viewport is the texture's size, so the largest texture it can draw whole is
// also bounded by the largest viewport (both 16384 on llvmpipe).
void FindLargestDrawableSide(std::uint32_t* largest) {
  GLint maxTextureSize = 0;
  GLint maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  const GLint largestSide = std::min({maxTextureSize, maxViewport[0], maxViewport[1]});
  ASSERT_GT(largestSide, 0);
  *largest = static_cast<std::uint32_t>(largestSide);
}

// The input sizes to draw when the largest side allowed is `largest`.
std::vector<InputSize> InputSizes(std::uint32_t largest) {
  // The largest texture on each axis is allowed at its full length when the other side is one
  // texel (64 KiB at 16384). A square of the largest size is 1 GiB of RGBA8 at 16384, plus as
  // much again for the framebuffer that shows it, which a shared test machine cannot spare; the
  // large square is therefore 4096 (64 MiB each), with an odd picture inside it.
  const std::uint32_t square = std::min<std::uint32_t>(4096, largest);
  return {
      {"one texel", 1, 1, 1, 1},
      {"odd 333x177", 333, 177, 333, 177},
      {"16x9 picture in a 1024x1024 texture", 16, 9, 1024, 1024},
      {"widest: the largest size by one texel", largest, 1, largest, 1},
      {"tallest: one texel by the largest size", 1, largest, 1, largest},
      {"large square with an odd picture", square - 3, square - 5, square, square},
  };
}

TEST_F(Stress, InputTexturesFromOneTexelToTheLargestAllowed) {
  std::uint32_t largest = 0;
  ASSERT_NO_FATAL_FAILURE(FindLargestDrawableSide(&largest));
  const std::vector<InputSize> sizes = InputSizes(largest);

  void* instance = module->CreateInstance(64, 64);
  ASSERT_NE(instance, nullptr);
  TestHostState host;
  for (const InputSize& size : sizes) {
    SCOPED_TRACE(size.name);
    ASSERT_NO_FATAL_FAILURE(CheckInputSize(instance, size, host));
  }
  EXPECT_EQ(LoadedModule::Low(module->Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
}

TEST_F(Stress, NonFiniteAndHugeParameterValues) {
  constexpr std::uint32_t kSize = 40;
  const float kValues[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), -1e9f, 1e9f};
  HostTexture input = MakeInputTexture(kSize, kSize, kSize, kSize, PositionPicture(kSize, kSize));
  Framebuffer target = MakeFramebuffer(kSize, kSize, ColorFormat::kRGBA32F);
  void* instance = module->CreateInstance(kSize, kSize);
  ASSERT_NE(instance, nullptr);
  TestHostState host;

  // Every parameter alone at each value, then all of them at once.
  for (const float value : kValues) {
    for (std::uint32_t only = 0; only <= kParameterCount; ++only) {
      const bool all = only == kParameterCount;
      SCOPED_TRACE(::testing::Message()
                   << "value " << value << (all ? " on every parameter" : " on parameter ")
                   << (all ? "" : std::to_string(only)));
      for (std::uint32_t id = 0; id < kParameterCount; ++id) {
        ASSERT_EQ(Write(instance, id, (all || id == only) ? value : Default(id)), kSuccess);
      }
      for (std::uint32_t id = 0; id < kParameterCount; ++id) {
        if (!all && id != only) continue;
        EXPECT_EQ(LoadedModule::Low(module->Call(FunctionCode::ReadParameter, id, instance)),
                  BitsOf(value));
        // The display text is "%f" of the value, cut to 15 characters so that it stays a
        // terminated text within its 16 bytes.
        const auto* text = reinterpret_cast<const char*>(
            module->Call(FunctionCode::QueryParameterDisplay, id, instance));
        ASSERT_NE(text, nullptr);
        ASSERT_NE(std::memchr(text, '\0', 16), nullptr) << "display text not terminated";
        char full[64];
        std::snprintf(full, sizeof full, "%f", static_cast<double>(value));
        EXPECT_EQ(std::string(text), std::string(full).substr(0, 15));
      }
      const GLSettingsRecord hostState = host.Apply();
      ASSERT_EQ(Draw(instance, input.info, target.framebuffer), kSuccess);
      EXPECT_EQ(FrameStateProblems(hostState, target.framebuffer, kSize, kSize), "");
      const std::vector<float> pixels = ReadPixels(target);
      int alphaOff = 0;
      for (std::size_t p = 3; p < pixels.size(); p += 4) alphaOff += pixels[p] != 1.0f ? 1 : 0;
      EXPECT_EQ(alphaOff, 0) << "pixels not drawn with alpha 1";
    }
  }
  EXPECT_EQ(LoadedModule::Low(module->Call(FunctionCode::DestroyInstance, 0, instance)), kSuccess);
  DeleteFramebuffer(&target);
  DeleteTexture(&input);
}

}  // namespace
