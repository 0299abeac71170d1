// plughost on every kind of module and on chains of them, driven as a user drives it: the
// tests' source (a colour with an orientation mark) and crossfade mixer, the probe and the
// effect, run through the built binary; the pictures it writes read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plughost/PlughostRun.h"
#include "tests/support/LoadedModule.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/pictures/PictureDecoding.h"

namespace {

using namespace plughosttest;
using plughost::Picture;

class ChainTest : public PlughostTest {
 public:
  // A file in the test's folder, for the tables of cases built outside the test body.
  std::string Path(const std::string& name) const { return In(name); }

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

  // A clip made by ffmpeg from the lavfi graph `graph`, in QuickTime Animation RGB: it decodes
  // to exactly the pixels the graph made.
  std::string Clip(const std::string& name, const std::string& graph) {
    const Outcome made = Execute({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-c:v",
                                  "qtrle", "-pix_fmt", "rgb24", In(name)});
    EXPECT_EQ(made.status, 0) << made.err;
    return In(name);
  }
};

const std::uint8_t* PixelAt(const Picture& picture, std::uint32_t x, std::uint32_t y) {
  return &picture.rgba[(std::size_t{y} * picture.width + x) * 4];
}

std::string Rgb(const std::uint8_t* pixel) {
  return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
}

// plughost video's output options for a lossless output, as Clip makes them.
const char kLossless[] = "-c:v qtrle -pix_fmt rgb24";

// Every frame of a video, decoded by ffmpeg as RGB, rows top first.
struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::size_t Frames() const { return rgb.size() / (std::size_t{width} * height * 3); }
  std::string At(std::size_t frame, std::uint32_t x, std::uint32_t y) const {
    return Rgb(&rgb[((frame * height + y) * width + x) * 3]);
  }
};

Decoded DecodeVideo(const std::string& path, std::uint32_t width, std::uint32_t height) {
  const Outcome run =
      Execute({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  return {width, height, std::vector<std::uint8_t>(run.out.begin(), run.out.end())};
}

// What ffprobe says of the video: "WxH, N frames, D s" (D to two decimals).
std::string VideoShape(const std::string& path) {
  const Outcome run = Execute(
      {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=width,height,nb_read_frames:format=duration", "-of", "default=nw=1:nk=1", path});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream values(run.out);
  std::string width, height, frames, duration;
  values >> width >> height >> frames >> duration;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", std::atof(duration.c_str()));
  return width + "x" + height + ", " + frames + " frames, " + seconds;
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

// A source has no clip to follow: it is recorded for --duration at --rate, frame n at n / rate,
// upright and in exactly its colour.
TEST_F(ChainTest, VideoRecordsASourceForItsDurationAtItsRate) {
  struct Case {
    const char* duration;
    const char* rate;
    std::string shape;
    double frameSeconds;
  };
  const Case cases[] = {{"0.5", "10", "32x24, 5 frames, 0.50 s", 0.1},
                        {"0.2", "30000/1001", "32x24, 6 frames, 0.20 s", 1001.0 / 30000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::string out = In("source.mov");
    Run({"video", SOURCE_MODULE_PATH, out, "--duration", c.duration, "--rate", c.rate, "--size",
         "32x24", "--set", "Red=1", "--set", "Green=0.2", "--set", "Blue=0", "--encode",
         kLossless});
    EXPECT_EQ(VideoShape(out), c.shape);
    const std::vector<double> times = FrameTimes(out);
    for (std::size_t n = 0; n < times.size(); ++n) {
      EXPECT_NEAR(times[n], n * c.frameSeconds, 1e-3) << "frame " << n;
    }
    const Decoded frames = DecodeVideo(out, 32, 24);
    ASSERT_GE(frames.Frames(), 1u);
    const std::size_t last = frames.Frames() - 1;
    EXPECT_EQ(frames.At(last, 16, 5), "255,51,0");
    EXPECT_EQ(frames.At(last, 16, 23), "255,255,255");  // the white band at the bottom
    EXPECT_EQ(frames.At(last, 0, 5), "0,0,0");          // the black band at the left
  }
}

// A mixer's first clip sets the frames and the size; a still second input is the same on every
// frame, a shorter clip starts again where it ends.
TEST_F(ChainTest, VideoMixesTheFirstClipWithAStillOrALoopingClip) {
  const std::string first =
      Clip("first.mov", "color=s=32x24:r=10:d=0.6,format=rgb24,geq=r=40:g=40:b=40");
  const std::string still = Solid("still.png", 16, 8, 200, 120, 0);
  // Two frames: green 100, then red 200.
  const std::string twoFrames =
      Clip("two.mov", "color=s=16x8:r=10:d=0.2,format=rgb24,geq=r='N*200':g='100-N*100':b=0");
  Run({"video", MIXER_MODULE_PATH, first, still, In("still-mix.mov"), "--set", "Mix=0.25",
       "--encode", kLossless});
  Run({"video", MIXER_MODULE_PATH, first, twoFrames, In("clip-mix.mov"), "--set", "Mix=0.25",
       "--encode", kLossless});
  for (const char* out : {"still-mix.mov", "clip-mix.mov"}) {
    EXPECT_EQ(VideoShape(In(out)), "32x24, 6 frames, 0.60 s") << out;
  }
  const Decoded withStill = DecodeVideo(In("still-mix.mov"), 32, 24);
  const Decoded withClip = DecodeVideo(In("clip-mix.mov"), 32, 24);
  ASSERT_EQ(withStill.Frames(), 6u);
  ASSERT_EQ(withClip.Frames(), 6u);
  for (std::size_t n = 0; n < 6; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    EXPECT_EQ(withStill.At(n, 10, 10), "80,60,30");  // 0.75 * 40 + 0.25 * (200, 120, 0)
    EXPECT_EQ(withClip.At(n, 10, 10), n % 2 == 0 ? "30,55,30" : "80,30,30");
  }
}

// The frames of `video` through a chain are what `render` makes of the same chain on each of
// the clip's frames as a picture (its first frame is drawn at time 0 in both).
TEST_F(ChainTest, VideoThroughAChainDrawsWhatRenderDrawsOfItsFirstFrame) {
  const std::string vex = testsupport::VexModulePath();
  const std::string clip = Clip("clip.mov", "testsrc2=s=96x64:r=10:d=0.3,format=rgb24");
  const std::string still = Solid("still.png", 20, 10, 250, 10, 100);
  const Outcome extracted =
      Execute({"ffmpeg", "-v", "error", "-i", clip, "-frames:v", "1", In("first.png")});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  const std::vector<std::string> chain = {"--set",   "Char Size=0.5", "--then", MIXER_MODULE_PATH,
                                          "--input", still,           "--set",  "Mix=0.3"};
  std::vector<std::string> video = {"video", vex, clip, In("chain.mov"), "--encode", kLossless};
  std::vector<std::string> render = {"render", vex, In("first.png"), "-o", In("chain.png")};
  video.insert(video.end(), chain.begin(), chain.end());
  render.insert(render.end(), chain.begin(), chain.end());
  Run(video);
  Run(render);
  EXPECT_EQ(VideoShape(In("chain.mov")), "96x64, 3 frames, 0.30 s");
  const Decoded frames = DecodeVideo(In("chain.mov"), 96, 64);
  const Picture rendered = Read(In("chain.png"));
  ASSERT_EQ(rendered.width, 96u);
  ASSERT_EQ(rendered.height, 64u);
  std::vector<std::uint8_t> renderedRgb;
  for (std::size_t i = 0; i < rendered.rgba.size(); i += 4) {
    renderedRgb.insert(renderedRgb.end(), &rendered.rgba[i], &rendered.rgba[i + 3]);
  }
  ASSERT_GE(frames.rgb.size(), renderedRgb.size());
  EXPECT_TRUE(std::equal(renderedRgb.begin(), renderedRgb.end(), frames.rgb.begin()));
}

// A wrong use of the command line, the exit status it gets and the one line that says why.
struct WrongUse {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string message;
};

// render's wrong input counts and broken chain links; `picture` is any picture to give.
std::vector<WrongUse> RenderWrongUses(const ChainTest& test, const std::string& picture) {
  const std::string vex = testsupport::VexModulePath();
  const auto In = [&test](const std::string& name) { return test.Path(name); };
  return {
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
}

// video's wrong input counts and options for a kind that does not take them.
std::vector<WrongUse> VideoWrongUses(const ChainTest& test, const std::string& picture) {
  const std::string vex = testsupport::VexModulePath();
  const auto In = [&test](const std::string& name) { return test.Path(name); };
  return {
      {"VideoSourceGivenAnInput",
       {"video", SOURCE_MODULE_PATH, picture, In("x.mp4"), "--duration", "1"},
       2,
       "video takes MODULE OUTPUT: Plughost Source takes no input; 1 was given"},
      {"VideoMixerGivenOne",
       {"video", MIXER_MODULE_PATH, picture, In("x.mp4")},
       2,
       "video takes MODULE INPUT... OUTPUT: Plughost Mixer takes 2 inputs; 1 was given"},
      {"VideoMixerGivenThree",
       {"video", MIXER_MODULE_PATH, picture, picture, picture, In("x.mp4")},
       2,
       "Plughost Mixer takes 2 inputs; 3 were given"},
      {"VideoLaterMixerWithoutItsInput",
       {"video", vex, picture, In("x.mp4"), "--then", MIXER_MODULE_PATH},
       2,
       "(link 2 of 2) takes 2 inputs and would be given 1"},
      {"VideoSourceWithoutDuration",
       {"video", SOURCE_MODULE_PATH, In("x.mp4")},
       2,
       "video needs --duration SECONDS to record Plughost Source"},
      {"VideoDurationForAnEffect",
       {"video", vex, picture, In("x.mp4"), "--duration", "1"},
       2,
       "--duration is for a source"},
      {"VideoSizeForAnEffect",
       {"video", vex, picture, In("x.mp4"), "--size", "8x8"},
       2,
       "--size is for a source or a mixer"},
  };
}

// Each wrong use is answered with one line and the status that says whose fault it is.
TEST_F(ChainTest, WrongInputCountsAndBrokenLinksAreOneLineEach) {
  const std::string picture = Solid("p.png", 8, 8, 1, 2, 3);
  std::vector<WrongUse> uses = RenderWrongUses(*this, picture);
  const std::vector<WrongUse> video = VideoWrongUses(*this, picture);
  uses.insert(uses.end(), video.begin(), video.end());
  for (const WrongUse& use : uses) {
    SCOPED_TRACE(use.name);
    const Outcome run = Plughost(use.args);
    EXPECT_EQ(run.status, use.status);
    EXPECT_NE(run.err.find(use.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), std::string::npos) << run.err;  // one line, its end trimmed
  }
}

}  // namespace
