// The kinds of module: the rule that names a kind from the input counts, and the source and
// mixer modules of plughost's tests drawn in this process as a host draws them, so that
// plughost's own tests can rely on what they say they draw: every pixel of a frame against the
// module's contract, and the GL state the host handed over unchanged after it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "client/ModuleKind.h"
#include "tests/support/GLState.h"
#include "tests/support/GLTest.h"
#include "tests/support/LoadedModule.h"

namespace {

using namespace testsupport;

struct Colour {
  float r, g, b, a;
};

void* CreateOver(const LoadedModule& module, const ViewportRect& viewport) {
  const HostWord answer = module.Call(FunctionCode::CreateInstance, &viewport);
  return answer == kFailureWord ? nullptr : reinterpret_cast<void*>(answer);
}

void WriteFloat(const LoadedModule& module, void* instance, std::uint32_t id, float value) {
  ParameterValueInput input{id, 0, {}};
  input.value.floatValue = value;
  ASSERT_EQ(LoadedModule::Low(module.Call(FunctionCode::WriteParameter, &input, instance)),
            kSuccess);
}

// One frame with the viewport and framebuffer a host hands over; the answer, and the GL state
// changes or problems the frame left ("" when none).
std::uint32_t DrawFrame(const LoadedModule& module, void* instance, const FrameInput& frame,
                        const ViewportRect& viewport, std::string* stateChanges) {
  glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
  glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
             static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
  const GLSettingsRecord before = GLSettingsRecord::Capture();
  const std::uint32_t answer =
      LoadedModule::Low(module.Call(FunctionCode::DrawFrame, &frame, instance));
  *stateChanges = GLStateProblems();  // first: it reads the errors a record would clear
  *stateChanges += GLSettingsRecord::Capture().ChangesFrom(before);
  return answer;
}

// The first pixel (bottom row first, as GL reads back) that differs from `expected`, or "".
template <typename Expected>
std::string FirstDifference(const Framebuffer& target, Expected expected) {
  const std::vector<float> pixels = ReadPixels(target);
  for (std::uint32_t y = 0; y < target.height; ++y) {
    for (std::uint32_t x = 0; x < target.width; ++x) {
      const Colour want = expected(x, y);
      const float* got = &pixels[(static_cast<std::size_t>(y) * target.width + x) * 4];
      const float wanted[4] = {want.r, want.g, want.b, want.a};
      for (int channel = 0; channel < 4; ++channel) {
        if (std::fabs(got[channel] - wanted[channel]) > 1e-4f) {
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                 std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                 std::to_string(got[2]) + " " + std::to_string(got[3]) + ", wanted " +
                 std::to_string(want.r) + " " + std::to_string(want.g) + " " +
                 std::to_string(want.b) + " " + std::to_string(want.a);
        }
      }
    }
  }
  return "";
}

// A texture of hardwareWidth x hardwareHeight whose picture is its lower-left width x height
// corner, coloured by picture(x, y) (bottom row 0); the unused rest of the allocation is blue,
// so a module that samples outside the picture shows it.
template <typename Picture>
HostTexture MakePictureTexture(std::uint32_t width, std::uint32_t height,
                               std::uint32_t hardwareWidth, std::uint32_t hardwareHeight,
                               Picture picture) {
  std::vector<std::uint8_t> texels;
  for (std::uint32_t y = 0; y < hardwareHeight; ++y) {
    for (std::uint32_t x = 0; x < hardwareWidth; ++x) {
      const bool inside = x < width && y < height;
      const Colour colour = inside ? picture(x, y) : Colour{0, 0, 1, 1};
      for (float channel : {colour.r, colour.g, colour.b, colour.a}) {
        texels.push_back(static_cast<std::uint8_t>(std::lround(channel * 255.0f)));
      }
    }
  }
  HostTexture texture =
      MakeInputTexture(hardwareWidth, hardwareHeight, hardwareWidth, hardwareHeight, texels);
  texture.info.width = width;
  texture.info.height = height;
  return texture;
}

// The pairs `plughost info` meets through the test modules (0-0, 1-1, 2-2, 2-3, 0-1) are its
// tests'; here the rest of the edges, and the names the commands' messages use.
TEST(ModuleKind, EdgesOfEachKindAndTheNamesOfPairsOfNoKind) {
  struct Case {
    std::uint32_t minimum, maximum;
    client::ModuleKind kind;
    const char* name;
  };
  const Case cases[] = {
      {0, 0, client::ModuleKind::kSource, "source"},
      {1, 1, client::ModuleKind::kEffect, "effect"},
      {2, 2, client::ModuleKind::kMixer, "mixer"},
      {3, 3, client::ModuleKind::kMixer, "mixer"},
      {0, 1, client::ModuleKind::kOther, "0 to 1 inputs"},
      {1, 2, client::ModuleKind::kOther, "1 to 2 inputs"},
      {0, 2, client::ModuleKind::kOther, "0 to 2 inputs"},
      // A maximum below the minimum: no count of inputs satisfies it.
      {2, 1, client::ModuleKind::kOther, "2 to 1 inputs"},
      {1, 0, client::ModuleKind::kOther, "1 to 0 inputs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client::KindOf(c.minimum, c.maximum), c.kind) << c.minimum << " to " << c.maximum;
    EXPECT_EQ(client::ModuleKindName(c.minimum, c.maximum), c.name);
  }
}

class KindModules : public GLTest {};

TEST_F(KindModules, SourceFillsTheViewportItIsHandedWithItsColourAndPattern) {
  LoadedModule module(SOURCE_MODULE_PATH);
  ASSERT_TRUE(module.ok()) << module.error();
  // A viewport inside a larger framebuffer: nothing outside it may change.
  const ViewportRect viewport{8, 4, 32, 24};
  void* instance = CreateOver(module, viewport);
  ASSERT_NE(instance, nullptr);
  WriteFloat(module, instance, 0, 0.2f);  // Red; Green and Blue keep 0.5 and 0.25
  Framebuffer target = MakeFramebuffer(48, 40, ColorFormat::kRGBA32F);
  glClearColor(0.0f, 0.0f, 1.0f, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

  const FrameInput frame{0, 0, nullptr, target.framebuffer};
  std::string stateChanges;
  EXPECT_EQ(DrawFrame(module, instance, frame, viewport, &stateChanges), kSuccess);
  EXPECT_EQ(stateChanges, "");
  // Rows 0-5 of the viewport's 24 white, then columns 0-3 of its 32 black.
  EXPECT_EQ(FirstDifference(target,
                            [](std::uint32_t x, std::uint32_t y) {
                              if (x < 8 || x >= 40 || y < 4 || y >= 28) {
                                return Colour{0, 0, 1, 0.5f};
                              }
                              if (y - 4 < 6) return Colour{1, 1, 1, 1};
                              if (x - 8 < 4) return Colour{0, 0, 0, 1};
                              return Colour{0.2f, 0.5f, 0.25f, 1};
                            }),
            "");

  module.Call(FunctionCode::DestroyInstance, 0, instance);
  module.Call(FunctionCode::ReleaseModule);
  DeleteFramebuffer(&target);
}

TEST_F(KindModules, MixerWeighsEachInputOverItsOwnPicture) {
  LoadedModule module(MIXER_MODULE_PATH);
  ASSERT_TRUE(module.ok()) << module.error();
  const ViewportRect viewport{0, 0, 40, 20};
  void* instance = CreateOver(module, viewport);
  ASSERT_NE(instance, nullptr);
  WriteFloat(module, instance, 0, 0.25f);  // Mix
  // Input 0, 4x2 in an 8x4 allocation: red left half, green right half. Input 1, 2x2 in 4x4:
  // black bottom row, white top row. Both are stretched over the 40x20 output.
  HostTexture first = MakePictureTexture(4, 2, 8, 4, [](std::uint32_t x, std::uint32_t) {
    return x < 2 ? Colour{1, 0, 0, 1} : Colour{0, 1, 0, 1};
  });
  HostTexture second = MakePictureTexture(2, 2, 4, 4, [](std::uint32_t, std::uint32_t y) {
    return y < 1 ? Colour{0, 0, 0, 1} : Colour{1, 1, 1, 1};
  });
  Framebuffer target = MakeFramebuffer(40, 20, ColorFormat::kRGBA32F);

  const TextureInfo* textures[] = {&first.info, &second.info};
  const FrameInput frame{2, 0, textures, target.framebuffer};
  std::string stateChanges;
  EXPECT_EQ(DrawFrame(module, instance, frame, viewport, &stateChanges), kSuccess);
  EXPECT_EQ(stateChanges, "");
  EXPECT_EQ(FirstDifference(target,
                            [](std::uint32_t x, std::uint32_t y) {
                              const float red = x < 20 ? 1.0f : 0.0f;
                              const float white = y < 10 ? 0.0f : 1.0f;
                              return Colour{0.75f * red + 0.25f * white,
                                            0.75f * (1.0f - red) + 0.25f * white, 0.25f * white,
                                            1.0f};
                            }),
            "");

  module.Call(FunctionCode::DestroyInstance, 0, instance);
  module.Call(FunctionCode::ReleaseModule);
  DeleteFramebuffer(&target);
  DeleteTexture(&first);
  DeleteTexture(&second);
}

TEST_F(KindModules, MixerRefusesAFrameWithoutTwoUsableInputs) {
  LoadedModule module(MIXER_MODULE_PATH);
  ASSERT_TRUE(module.ok()) << module.error();
  const ViewportRect viewport{0, 0, 8, 8};
  void* instance = CreateOver(module, viewport);
  ASSERT_NE(instance, nullptr);
  HostTexture picture = MakeInputTexture(8, 8, 8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 128));
  TextureInfo unallocated = picture.info;
  unallocated.hardwareWidth = 0;
  Framebuffer target = MakeFramebuffer(8, 8, ColorFormat::kRGBA8);

  const TextureInfo* one[] = {&picture.info};
  const TextureInfo* secondNull[] = {&picture.info, nullptr};
  const TextureInfo* firstNull[] = {nullptr, &picture.info};
  const TextureInfo* secondUnallocated[] = {&picture.info, &unallocated};
  struct Case {
    const char* what;
    std::uint32_t count;
    const TextureInfo* const* textures;
  };
  const Case cases[] = {{"no inputs", 0, nullptr},
                        {"one input", 1, one},
                        {"a count of two and no array", 2, nullptr},
                        {"a null second input", 2, secondNull},
                        {"a null first input", 2, firstNull},
                        {"an input of no allocated width", 2, secondUnallocated}};
  for (const Case& c : cases) {
    const FrameInput frame{c.count, 0, c.textures, target.framebuffer};
    std::string stateChanges;
    EXPECT_EQ(DrawFrame(module, instance, frame, viewport, &stateChanges), kFailure) << c.what;
    EXPECT_EQ(stateChanges, "") << c.what;
  }

  module.Call(FunctionCode::DestroyInstance, 0, instance);
  module.Call(FunctionCode::ReleaseModule);
  DeleteFramebuffer(&target);
  DeleteTexture(&picture);
}

}  // namespace
