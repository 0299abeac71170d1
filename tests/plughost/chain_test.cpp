// plughost on every kind of module and on chains of them, driven as a user drives it: the
// tests' source (a colour with an orientation mark) and crossfade mixer, the probe and the
// effect, run through the built binary; the pictures it writes read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/plughost/PlughostRun.h"
#include "tests/support/LoadedModule.h"
#include "tools/plughost/Picture.h"
#include "tools/plughost/PictureDecoding.h"

namespace {

using namespace plughosttest;
using plughost::Picture;

class ChainTest : public PlughostTest {
 protected:
  // A picture of one colour, written as a PNG.
  std::string Solid(const std::string& name, std::uint32_t width, std::uint32_t height,
                    std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
      picture.rgba.insert(picture.rgba.end(), {red, green, blue, 255});
    }
    std::string error;
    EXPECT_TRUE(plughost::WritePicture(In(name), picture, &error)) << error;
    return In(name);
  }

  Picture Read(const std::string& path) {
    Picture picture;
    std::string error;
    EXPECT_TRUE(plughost::ReadPicture(path, plughost::PictureLimits{}, &picture, &error)) << error;
    return picture;
  }

  // Runs plughost and expects it to succeed.
  void Run(const std::vector<std::string>& args) {
    const Outcome run = Plughost(args);
    ASSERT_EQ(run.status, 0) << run.err;
  }
};

const std::uint8_t* PixelAt(const Picture& picture, std::uint32_t x, std::uint32_t y) {
  return &picture.rgba[(std::size_t{y} * picture.width + x) * 4];
}

std::string Rgb(const std::uint8_t* pixel) {
  return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
}

TEST_F(ChainTest, ASourceDrawsAtSizeWithNoInputTheRightWayUp) {
  Run({"render", SOURCE_MODULE_PATH, "--size", "64x48", "--set", "Red=1", "--set", "Green=0.2",
       "--set", "Blue=0", "-o", In("source.png")});
  const Picture picture = Read(In("source.png"));
  ASSERT_EQ(picture.width, 64u);
  ASSERT_EQ(picture.height, 48u);
  EXPECT_EQ(Rgb(PixelAt(picture, 32, 10)), "255,51,0");     // the colour, above the mark
  EXPECT_EQ(Rgb(PixelAt(picture, 32, 47)), "255,255,255");  // the white band is at the bottom
  EXPECT_EQ(Rgb(PixelAt(picture, 0, 10)), "0,0,0");         // the black band at the left
}

TEST_F(ChainTest, AMixerCrossfadesItsInputsEachAtItsOwnSize) {
  const std::string dark = Solid("dark.png", 40, 30, 40, 40, 40);
  const std::string light = Solid("light.png", 16, 8, 200, 120, 0);
  Run({"render", MIXER_MODULE_PATH, dark, light, "--set", "Mix=0.25", "-o", In("mix.png")});
  Picture mixed = Read(In("mix.png"));
  ASSERT_EQ(mixed.width, 40u);  // the first input's size
  ASSERT_EQ(mixed.height, 30u);
  EXPECT_EQ(Rgb(PixelAt(mixed, 20, 15)), "80,60,30");

  Run({"render", MIXER_MODULE_PATH, dark, light, "--set", "Mix=1", "--size", "24x12", "-o",
       In("sized.png")});
  mixed = Read(In("sized.png"));
  ASSERT_EQ(mixed.width, 24u);
  ASSERT_EQ(mixed.height, 12u);
  EXPECT_EQ(Rgb(PixelAt(mixed, 23, 11)), "200,120,0");
}

// A chain of A then B writes the pixels that rendering A into a PNG, then B on that PNG,
// writes: the picture between the two stays on the GPU and each module gets the state a host
// hands over.
TEST_F(ChainTest, AChainWritesWhatRenderingEachLinkInTurnWrites) {
  const std::string vex = testsupport::VexModulePath();
  const std::string photo = Solid("photo.png", 96, 54, 90, 160, 30);
  const std::string other = Solid("other.png", 50, 20, 250, 10, 100);
  struct Case {
    const char* name;
    std::vector<std::string> first;   // render arguments of the first link (output added)
    std::vector<std::string> second;  // of the second link, its input being the first's output
  };
  const std::vector<Case> cases = {
      {"EffectThenEffect",
       {vex, "--size", "96x54", "--set", "Char Size=0.5"},
       {vex, "--set", "Color Mode=Source Color", "--set", "Invert=on"}},
      {"MixerThenEffect", {MIXER_MODULE_PATH, photo, other, "--set", "Mix=0.3"}, {vex}},
      {"SourceThenMixer",
       {SOURCE_MODULE_PATH, "--size", "50x30", "--set", "Blue=1"},
       {MIXER_MODULE_PATH, "--input", other, "--set", "Mix=0.6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> first = {"render"};
    first.insert(first.end(), c.first.begin(), c.first.end());
    std::vector<std::string> steps = first;
    steps.insert(steps.end(), {"-o", In("step1.png")});
    Run(steps);
    std::vector<std::string> second = {"render", c.second[0], In("step1.png")};
    for (std::size_t i = 1; i < c.second.size(); ++i) {
      // A later link's --input is the mixer's second argument when run on its own.
      second.push_back(c.second[i] == "--input" ? "" : c.second[i]);
    }
    second.erase(std::remove(second.begin(), second.end(), ""), second.end());
    second.insert(second.end(), {"-o", In("step2.png")});
    Run(second);
    std::vector<std::string> chained = first;
    chained.push_back("--then");
    chained.insert(chained.end(), c.second.begin(), c.second.end());
    chained.insert(chained.end(), {"-o", In("chained.png")});
    Run(chained);
    const Picture expected = Read(In("step2.png"));
    const Picture actual = Read(In("chained.png"));
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    EXPECT_TRUE(actual.rgba == expected.rgba);
  }
}

TEST_F(ChainTest, BenchTimesEachLinkAndTheChain) {
  const Outcome run = Plughost({"bench", SOURCE_MODULE_PATH, "--then", MIXER_MODULE_PATH, "--input",
                                Solid("b.png", 8, 8, 1, 2, 3), "--then",
                                testsupport::VexModulePath(), "--size", "64x48", "--frames", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line :
       {"DrawFrame 1 ", "DrawFrame 2 ", "DrawFrame 3 ", "chain total ", "pass-through copy "}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
  }
}

// Each wrong use is answered with one line and the status that says whose fault it is.
TEST_F(ChainTest, WrongInputCountsAndBrokenLinksAreOneLineEach) {
  const std::string vex = testsupport::VexModulePath();
  const std::string picture = Solid("p.png", 8, 8, 1, 2, 3);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"SourceGivenAnInput",
       {"render", SOURCE_MODULE_PATH, picture, "-o", In("x.png")},
       2,
       "takes no input; 1 was given"},
      {"MixerGivenOne",
       {"render", MIXER_MODULE_PATH, picture, "-o", In("x.png")},
       2,
       "takes 2 inputs; 1 was given"},
      {"MixerGivenThree",
       {"render", MIXER_MODULE_PATH, picture, picture, picture, "-o", In("x.png")},
       2,
       "takes 2 inputs; 3 were given"},
      {"LaterMixerWithoutItsInput",
       {"render", vex, picture, "--then", MIXER_MODULE_PATH, "-o", In("x.png")},
       2,
       "(link 2 of 2) takes 2 inputs and would be given 1 (the previous output and 0 --input"},
      {"LaterSource",
       {"render", vex, picture, "--then", SOURCE_MODULE_PATH, "-o", In("x.png")},
       2,
       "(link 2 of 2) takes no input, so it cannot follow another module"},
      {"LinkThatDoesNotLoad",
       {"render", vex, "--then", In("missing.so"), "-o", In("x.png")},
       1,
       "link 2 of 2 (" + In("missing.so") + "): cannot load module '" + In("missing.so") +
           "': no such file"},
      {"SetForALaterLinkNamesIt",
       {"render", vex, "--set", "Blend=0", "--then", MIXER_MODULE_PATH, "--input", picture, "--set",
        "Blend=1", "-o", In("x.png")},
       2,
       "link 2 of 2 (" + std::string(MIXER_MODULE_PATH) + "): no parameter named 'Blend'"},
      {"InputBeforeAnyThen",
       {"render", vex, "--input", picture, "-o", In("x.png")},
       2,
       "--input '" + picture + "' comes before any --then"},
      {"ThenWithoutAModule", {"render", vex, "-o", In("x.png"), "--then"}, 2, "--then"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = Plughost(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), std::string::npos) << run.err;  // one line, its end trimmed
  }
}

}  // namespace
