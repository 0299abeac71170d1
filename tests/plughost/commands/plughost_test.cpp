// plughost driven as its users drive it: the built binary run on the built effect and on the
// tests' own modules, its files read back with stb and ffprobe. The parameter resolution is
// also run in-process against the loaded effect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/PluginModule.h"
#include "tests/plughost/PlughostRun.h"
#include "tests/plughost/fixtures/ProbeTempo.h"
#include "tests/support/LoadedModule.h"
#include "tools/glcontext/GLContext.h"
#include "tools/plughost/chain/InputCounts.h"
#include "tools/plughost/chain/ParameterSettings.h"
#include "tools/plughost/ffmpeg/Ffmpeg.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/pictures/PictureDecoding.h"
#include "tools/plughost/platform/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace plughosttest;
using plughost::Picture;

void WritePicture(const std::string& path, std::uint32_t width, std::uint32_t height,
                  std::uint8_t grey) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.assign(static_cast<std::size_t>(width) * height * 4, grey);
  for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
  std::string error;
  ASSERT_TRUE(plughost::WritePicture(path, picture, &error)) << error;
}

Picture ReadBack(const std::string& path) {
  Picture picture;
  std::string error;
  EXPECT_TRUE(plughost::ReadPicture(path, plughost::PictureLimits{}, &picture, &error)) << error;
  return picture;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --- info -------------------------------------------------------------------------------------

TEST_F(PlughostTest, InfoShowsIdentityParametersAndElements) {
  const Outcome run = Plughost({"info", Vex()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"Identifier    VA01", "Name          VEX ASCII", "Interface     2.1",
                           "Version       2.1", "Type          effect", "Inputs        1 to 1",
                           "About         Lanternfish Studios", "Parameters (8)"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  EXPECT_NE(run.out.find("ASCII art effect \xE2\x80\x94 converts video to character grid"),
            std::string::npos);
  struct Row {
    const char* id;
    const char* name;
    const char* type;
    const char* defaultValue;
  };
  const Row rows[] = {{"0", "Char Size", "float", "0\\.3"},
                      {"1", "Color Mode", "option", "0 \\(Green Terminal\\)"},
                      {"2", "Edge Boost", "float", "0\\.3"},
                      {"3", "Invert", "boolean", "0 \\(off\\)"},
                      {"4", "Blend", "float", "1"},
                      {"5", "Contrast", "float", "0\\.3"},
                      {"6", "Hue Shift", "float", "0"},
                      {"7", "Speed", "float", "0\\.5"}};
  for (const Row& row : rows) {
    const std::regex pattern(std::string("\n +") + row.id + " +" + row.name + " +" + row.type +
                             " +" + row.defaultValue + " +0 \\.\\. 1\n");
    EXPECT_TRUE(std::regex_search(run.out, pattern)) << row.name << "\n" << run.out;
  }
  const char* elements[] = {"0 = Green Terminal", "1 = Source Color", "2 = White",
                            "3 = Zirco Pink"};
  for (const char* element : elements) {
    EXPECT_NE(run.out.find(std::string("element ") + element), std::string::npos) << element;
  }
}

TEST_F(PlughostTest, InfoTakesEverythingFromTheModule) {
  const Outcome run = Plughost({"info", PROBE_MODULE_PATH});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* text :
       {"Identifier    PRB1", "Name          Plughost Probe", "Version       3.7",
        "Inputs        0 to 1", "Parameters (4)", "element 0.5 = Mid"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\n +3 +Caption +text +\"\" +-\n"))) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\n +1 +Mode +option +0\\.5 \\(Mid\\)")))
      << run.out;
}

// Answers the module did not give are not shown as if it had.
TEST_F(PlughostTest, InfoSaysWhichAnswersCameBackEmpty) {
  const Outcome run = Plughost({"info", BARE_MODULE_PATH});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Capabilities  base no (QueryCapability 5 answered 0), optional no\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(std::regex_search(
      run.out, std::regex("\n +0 +Amount +float +0\\.5 +not answered \\(0 \\.\\. 1 assumed\\)\n")))
      << run.out;
  const Outcome probe = Plughost({"info", PROBE_MODULE_PATH});
  EXPECT_NE(probe.out.find("Capabilities  base yes, optional no\n"), std::string::npos)
      << probe.out;
}

TEST_F(PlughostTest, InfoNamesTheKindByTheInputCountsBesideTheType) {
  struct Case {
    std::string module;
    const char* lines;  // the type and kind lines, as printed
  };
  const Case cases[] = {
      {SOURCE_MODULE_PATH, "Type          source\nKind          source (0 to 0 inputs)\n"},
      {Vex(), "Type          effect\nKind          effect (1 to 1 inputs)\n"},
      // The mixers report the effect type: the kind comes from the counts alone.
      {MIXER_MODULE_PATH, "Type          effect\nKind          mixer (2 to 2 inputs)\n"},
      {MIXER_CLAIMING_THREE_MODULE_PATH,
       "Type          effect\nKind          mixer (2 to 3 inputs)\n"},
      {PROBE_MODULE_PATH, "Type          effect\nKind          other (0 to 1 inputs)\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = Plughost({"info", c.module});
    ASSERT_EQ(run.status, 0) << c.module << "\n" << run.err;
    EXPECT_NE(run.out.find(c.lines), std::string::npos) << c.lines << "\n" << run.out;
  }
}

// --- render -----------------------------------------------------------------------------------

TEST_F(PlughostTest, RenderWithBlendZeroGivesTheTestPictureBackUpright) {
  // Blend 0 draws the input unchanged, so this checks the whole road: the picture, the
  // flip on upload, the texture the plugin samples, and the flip on read-back.
  const Outcome run =
      Plughost({"render", Vex(), "--size", "96x54", "--set", "Blend=0", "-o", In("pass.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote " + In("pass.png") + " (96x54)"), std::string::npos);
  const Picture out = ReadBack(In("pass.png"));
  const Picture expected = plughost::MakeTestPicture(96, 54);
  ASSERT_EQ(out.width, 96u);
  ASSERT_EQ(out.height, 54u);
  int worst = 0;
  for (std::size_t i = 0; i < out.rgba.size(); ++i) {
    worst = std::max(worst, std::abs(int(out.rgba[i]) - int(expected.rgba[i])));
  }
  EXPECT_LE(worst, 1);
}

// A clip's first frame is drawn as a picture: upright, and the first (this clip fades to black
// after it). Blend 0 hands the input back unchanged.
TEST_F(PlughostTest, RenderDrawsAClipsFirstFrameUpright) {
  const std::string clip = In("fading.mp4");
  const Outcome made = Execute({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                "color=c=white:s=64x48:r=10:d=1,drawbox=y=ih/2:h=ih/"
                                "2:color=black:t=fill,fade=out:st=0:d=0.5",
                                "-pix_fmt", "yuv444p", clip});
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome run = Plughost({"render", Vex(), clip, "--set", "Blend=0", "-o", dir});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote " + In("fading.png") + " (64x48)"), std::string::npos) << run.out;
  const Picture out = ReadBack(In("fading.png"));
  ASSERT_EQ(out.width, 64u);
  ASSERT_EQ(out.height, 48u);
  const auto green = [&out](std::uint32_t x, std::uint32_t y) {
    return int(out.rgba[(std::size_t{y} * out.width + x) * 4 + 1]);
  };
  EXPECT_GE(green(32, 4), 240);  // the top half white: the first frame, not yet faded
  EXPECT_LE(green(32, 44), 16);  // the bottom half black
}

TEST_F(PlughostTest, RenderOfTheSourceIsUprightInItsColour) {
  // The source draws without its input: white along the bottom quarter, black up the left
  // eighth above it, its colour elsewhere. Written top-down, the white rows come last.
  const Outcome run = Plughost({"render", SOURCE_MODULE_PATH, "--size", "64x48", "--set", "Red=0.2",
                                "--verbose", "-o", In("source.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("GL errors"), std::string::npos) << run.err;
  const Picture out = ReadBack(In("source.png"));
  ASSERT_EQ(out.width, 64u);
  ASSERT_EQ(out.height, 48u);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const int white[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 255},
                colour[4] = {51, 128, 64, 255};
      const int* expected = y >= 36 ? white : x < 8 ? black : colour;
      const std::uint8_t* got = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
      for (int channel = 0; channel < 4; ++channel) {
        ASSERT_LE(std::abs(got[channel] - expected[channel]), 1)
            << "pixel " << x << "," << y << " channel " << channel;
      }
    }
  }
}

TEST_F(PlughostTest, RenderOfTheTestPictureIsTheGreenCharacterGrid) {
  const Outcome run = Plughost({"render", Vex(), "--size", "320x180", "-o", In("grid.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture out = ReadBack(In("grid.png"));
  ASSERT_EQ(out.width, 320u);
  ASSERT_EQ(out.height, 180u);
  const Picture input = plughost::MakeTestPicture(320, 180);
  // Green Terminal: every pixel is a shade of (0.2, 1.0, 0.1); bright and dark cells both occur.
  std::size_t changed = 0, bright = 0, dark = 0;
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    const int r = out.rgba[i], g = out.rgba[i + 1], b = out.rgba[i + 2];
    ASSERT_GE(g, r) << "pixel " << i / 4;
    ASSERT_GE(g, b) << "pixel " << i / 4;
    ASSERT_EQ(out.rgba[i + 3], 255);
    if (std::abs(r - input.rgba[i]) + std::abs(g - input.rgba[i + 1]) > 30) ++changed;
    if (g > 200) ++bright;
    if (g < 10) ++dark;
  }
  const std::size_t pixels = out.rgba.size() / 4;
  EXPECT_GT(changed, pixels / 2);
  EXPECT_GT(bright, pixels / 50);
  EXPECT_GT(dark, pixels / 10);
}

class PlughostFramebufferTest : public PlughostTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlughostFramebufferTest, BlackInputGivesEmptyCellsEverywhere) {
  WritePicture(In("black.png"), 40, 30, 0);
  std::vector<std::string> args = {"render", Vex(), In("black.png"), "-o", In("out.png")};
  if (GetParam()) args.push_back("--float");
  const Outcome run = Plughost(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture out = ReadBack(In("out.png"));
  ASSERT_EQ(out.width, 40u);
  ASSERT_EQ(out.height, 30u);
  // An empty cell is the character colour times 0.03: (0.006, 0.03, 0.003) * 255.
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    ASSERT_NEAR(out.rgba[i], 2, 1) << "pixel " << i / 4;
    ASSERT_NEAR(out.rgba[i + 1], 8, 1) << "pixel " << i / 4;
    ASSERT_NEAR(out.rgba[i + 2], 1, 1) << "pixel " << i / 4;
    ASSERT_EQ(out.rgba[i + 3], 255);
  }
}

INSTANTIATE_TEST_SUITE_P(Rgba8AndFloat, PlughostFramebufferTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Rgba16F" : "Rgba8";
                         });

TEST_F(PlughostTest, SettingsByNameIdAndElementReachTheInstance) {
  WritePicture(In("white.png"), 64, 48, 255);
  const Outcome run =
      Plughost({"render", Vex(), In("white.png"), "-o", In("out.png"), "--print-values", "--set",
                "color mode=white", "--set", "0=0.5", "--set", "INVERT=off", "--set", "7=0.875"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"Color Mode = 2 (White)\n", "Char Size = 0.5\n", "Invert = 0 (off)\n",
                           "Speed = 0.875\n", "Blend = 1\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  // And the picture shows it: white glyphs, 0.9 grey where lit.
  const Picture out = ReadBack(In("out.png"));
  int brightest = 0;
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    EXPECT_NEAR(out.rgba[i], out.rgba[i + 1], 2);
    EXPECT_NEAR(out.rgba[i + 1], out.rgba[i + 2], 2);
    brightest = std::max<int>(brightest, out.rgba[i]);
  }
  EXPECT_NEAR(brightest, 230, 2);
}

TEST_F(PlughostTest, TextParametersAreSetAndReadBack) {
  const Outcome run =
      Plughost({"render", PROBE_MODULE_PATH, "--size", "8x8", "-o", In("p.png"), "--print-values",
                "--set", "caption=hello..world", "--set", "Mode=High", "--set", "Enabled=false"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"Caption = \"hello..world\"\n", "Mode = 1 (High)\n",
                           "Enabled = 0 (off)\n", "Level = 0.25\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

TEST_F(PlughostTest, SeveralInputsGoToAFolderWithRampsAndFrameTimes) {
  WritePicture(In("a.png"), 32, 24, 0);
  WritePicture(In("b.png"), 40, 30, 255);
  const Outcome run = Plughost({"render", PROBE_MODULE_PATH, In("a.png"), In("b.png"), "-o",
                                In("out"), "--set", "Level=0..1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("[1/2] " + In("a.png") + " -> " + In("out/a.png")), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("[2/2] " + In("b.png") + " -> " + In("out/b.png")), std::string::npos);
  const Picture first = ReadBack(In("out/a.png"));
  const Picture second = ReadBack(In("out/b.png"));
  ASSERT_EQ(first.width, 32u);
  ASSERT_EQ(second.width, 40u);  // the instance was resized for the second picture
  // Green is Level (ramped 0 to 1); red is the host time, 1/30 s for the second picture.
  EXPECT_EQ(first.rgba[1], 0);
  EXPECT_EQ(second.rgba[1], 255);
  EXPECT_EQ(first.rgba[0], 0);
  EXPECT_NEAR(second.rgba[0], 255.0 / 30.0, 1.0);
  // The probe whitens its lowest GL rows: they must come out as the bottom of the file.
  const std::size_t lastRow = (first.height - 1) * first.width * 4;
  EXPECT_EQ(first.rgba[lastRow + 0], 255);
  EXPECT_EQ(first.rgba[lastRow + 1], 255);
}

// --- the host's clock -------------------------------------------------------------------------

using probetempo::SentTempo;

// Where in its bar a host that has played `beatsPerMinute` in 4/4 since time 0 is at `seconds`.
double BarPhase(double seconds, double beatsPerMinute) {
  const double bars = seconds * beatsPerMinute / 240.0;
  return bars - std::floor(bars);
}

void ExpectTempos(const std::vector<SentTempo>& sent, const std::vector<SentTempo>& expected,
                  const std::string& what) {
  ASSERT_EQ(sent.size(), expected.size()) << what;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].beatsPerMinute, expected[i].beatsPerMinute) << what << ", frame " << i;
    EXPECT_NEAR(sent[i].hostSeconds, expected[i].hostSeconds, 1e-9) << what << ", frame " << i;
    EXPECT_NEAR(sent[i].barPhase, expected[i].barPhase, 1e-6) << what << ", frame " << i;
  }
}

// render sends a tempo only with --tempo, and then with the bar phase of each picture's time:
// --time for the first (default 0), each later one 1/30 s after the one before. --time alone
// moves the host time (the probe draws its fraction in red) and sends no tempo.
TEST_F(PlughostTest, RenderSendsTheTempoOnlyWhenGivenAtThePicturesBarPhase) {
  WritePicture(In("a.png"), 8, 6, 0);
  WritePicture(In("b.png"), 8, 6, 255);
  struct Case {
    std::vector<std::string> args;
    double seconds;                   // the first picture's host time
    std::vector<SentTempo> expected;  // bpm, bar phase, host time: one per picture
  };
  const double second = 0.5 + 1.0 / 30.0;
  const std::vector<Case> cases = {
      {{"--size", "8x6"}, 0.0, {}},
      {{"--size", "8x6", "--time", "2.25"}, 2.25, {}},
      {{"--size", "8x6", "--tempo", "128"}, 0.0, {{128, 0.0, 0.0}}},
      {{"--size", "8x6", "--time", "1", "--tempo", "120"}, 1.0, {{120, 0.5, 1.0}}},
      // 1.25 bars: past the first bar's end.
      {{"--size", "8x6", "--time", "3", "--tempo", "100"}, 3.0, {{100, 0.25, 3.0}}},
      // A hair before a bar's end the phase rounds to 1 as a float: it is sent as the next
      // bar's start, never as 1.
      {{"--size", "8x6", "--time", "1.99999999999999", "--tempo", "120"},
       1.99999999999999,
       {{120, 0.0, 1.99999999999999}}},
      {{In("a.png"), In("b.png"), "--time", "0.5", "--tempo", "90.5"},
       0.5,
       {{90.5, BarPhase(0.5, 90.5), 0.5}, {90.5, BarPhase(second, 90.5), second}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string output = In("out" + std::to_string(i));
    std::vector<std::string> args = {"render", PROBE_MODULE_PATH, "-o", output, "-v"};
    args.insert(args.end(), cases[i].args.begin(), cases[i].args.end());
    const Outcome run = Plughost(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectTempos(probetempo::SentTempos(run.err), cases[i].expected, "case " + std::to_string(i));
    const Picture first = ReadBack(fs::is_directory(output) ? output + "/a.png" : output);
    ASSERT_FALSE(first.rgba.empty());
    const double fraction = cases[i].seconds - std::floor(cases[i].seconds);
    EXPECT_NEAR(first.rgba[0], fraction * 255.0, 1.0) << "case " << i;
  }
}

// video sends the tempo with every frame, 120 bpm unless --tempo gives another, with the bar
// phase of the frame's time.
TEST_F(PlughostTest, VideoSendsTheTempoWithEveryFrameAtItsBarPhase) {
  const std::string clip = MakeClip();  // 20 frames at 10 fps
  const std::pair<std::vector<std::string>, double> cases[] = {
      {{}, 120.0}, {{"--tempo", "300"}, 300.0},  // 2.375 bars in 1.9 s: two bars' ends crossed
  };
  for (const auto& [options, beatsPerMinute] : cases) {
    std::vector<std::string> args = {"video", PROBE_MODULE_PATH, clip, In("out.mkv"), "-v"};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome run = Plughost(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<SentTempo> expected;
    for (int frame = 0; frame < 20; ++frame) {
      const double seconds = frame / 10.0;
      expected.push_back({beatsPerMinute, BarPhase(seconds, beatsPerMinute), seconds});
    }
    ExpectTempos(probetempo::SentTempos(run.err), expected, std::to_string(beatsPerMinute));
  }
}

// --- parameter resolution against the loaded effect --------------------------------------------

TEST(PlughostParameters, ResolveByTheModulesOwnNamesTypesAndElements) {
  client::PluginModule module;
  std::string error;
  ASSERT_TRUE(module.Load(Vex(), &error)) << error;
  struct Case {
    const char* assignment;
    std::uint32_t id;
    float from, to;
    bool ramp;
  };
  const Case cases[] = {
      {"Color Mode=White", 1, 2.0f, 2.0f, false},
      {"color mode = zirco pink", 1, 3.0f, 3.0f, false},
      {"1=Source Color", 1, 1.0f, 1.0f, false},
      {"Color Mode=7", 1, 7.0f, 7.0f, false},
      {"Invert=on", 3, 1.0f, 1.0f, false},
      {"invert=False", 3, 0.0f, 0.0f, false},
      {"Invert=1", 3, 1.0f, 1.0f, false},
      {"CHAR SIZE=0.75", 0, 0.75f, 0.75f, false},
      {"Contrast=1.5", 5, 1.5f, 1.5f, false},
      {"Blend=1..0", 4, 1.0f, 0.0f, true},
      {"Hue Shift=-0.5..0.5", 6, -0.5f, 0.5f, true},
      {"7=.25", 7, 0.25f, 0.25f, false},
  };
  for (const Case& c : cases) {
    client::ParameterSetting setting;
    ASSERT_TRUE(plughost::ResolveSetting(module.Parameters(), c.assignment, &setting, &error))
        << c.assignment << ": " << error;
    EXPECT_EQ(setting.parameter->id, c.id) << c.assignment;
    EXPECT_EQ(setting.from, c.from) << c.assignment;
    EXPECT_EQ(setting.to, c.to) << c.assignment;
    EXPECT_EQ(setting.ramp, c.ramp) << c.assignment;
  }
  client::ParameterSetting ramp;
  ASSERT_TRUE(plughost::ResolveSetting(module.Parameters(), "Blend=1..0", &ramp, &error));
  EXPECT_EQ(ramp.ValueAt(0, 5), 1.0f);
  EXPECT_EQ(ramp.ValueAt(2, 5), 0.5f);
  EXPECT_EQ(ramp.ValueAt(4, 5), 0.0f);
  EXPECT_EQ(ramp.ValueAt(9, 5), 0.0f);  // more frames than announced stay at the end value
  EXPECT_EQ(ramp.ValueAt(0, 1), 1.0f);
}

TEST(PlughostParameters, RefuseUnknownNamesAndValuesThatDoNotParse) {
  client::PluginModule module;
  std::string error;
  ASSERT_TRUE(module.Load(Vex(), &error)) << error;
  const std::pair<const char*, const char*> cases[] = {
      {"Colour Mode=White",
       "no parameter named 'Colour Mode' (valid names: Char Size, Color Mode, Edge Boost, "
       "Invert, Blend, Contrast, Hue Shift, Speed; or ids 0 to 7)"},
      {"8=1", "no parameter named '8'"},
      {"Char Size", "expected NAME=VALUE"},
      {"Char Size=big", "Char Size: 'big' is not a number"},
      {"Char Size=nan", "'nan' is not a number"},
      {"Char Size=", "'' is not a number"},
      {"Blend=1..x", "Blend: 'x' is not a number"},
      {"Color Mode=Blue",
       "Color Mode: 'Blue' is neither one of its elements (Green Terminal, Source Color, White, "
       "Zirco Pink) nor a number"},
      {"Invert=maybe", "Invert: 'maybe' is not a boolean value (use on/off, true/false or 1/0)"},
  };
  for (const auto& c : cases) {
    client::ParameterSetting setting;
    EXPECT_FALSE(plughost::ResolveSetting(module.Parameters(), c.first, &setting, &error))
        << c.first;
    EXPECT_NE(error.find(c.second), std::string::npos) << c.first << ": " << error;
  }
}

// --- input pictures ---------------------------------------------------------------------------

// Every file in tests/plughost/pictures/ (made with ffmpeg, exiftool and a few lines of libpng
// and libjpeg; see the README there) stores one 32x16 picture in four quadrants: red top left,
// green top right, blue bottom left, white bottom right. In the "alpha" files the four are
// opaque, half, fully and three-quarters transparent.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
// The opaque quadrants as grey (0.299 R + 0.587 G + 0.114 B) and the alpha ones over black.
constexpr Rgb kRedGrey{76, 76, 76}, kGreenGrey{150, 150, 150}, kBlueGrey{29, 29, 29};
constexpr Rgb kBlack{0, 0, 0}, kHalfGreen{0, 128, 0}, kQuarterWhite{64, 64, 64};

struct PictureCase {
  const char* file;
  std::uint32_t width, height;
  Rgb topLeft, topRight, bottomLeft, bottomRight;
  int tolerance;  // per channel: JPEG is lossy, and a grey conversion may round differently
};

void PrintTo(const PictureCase& c, std::ostream* out) {
  *out << c.file;
}

class PictureReadingTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureReadingTest, ShowsTheQuadrantsUprightAndOpaque) {
  const PictureCase& c = GetParam();
  const Picture picture = ReadBack(std::string(PICTURES_DIR) + "/" + c.file);
  ASSERT_EQ(picture.width, c.width);
  ASSERT_EQ(picture.height, c.height);
  ASSERT_EQ(picture.rgba.size(), std::size_t{c.width} * c.height * 4);
  const struct {
    const char* name;
    std::uint32_t x, y;
    Rgb expected;
  } samples[] = {{"top left", c.width / 4, c.height / 4, c.topLeft},
                 {"top right", c.width * 3 / 4, c.height / 4, c.topRight},
                 {"bottom left", c.width / 4, c.height * 3 / 4, c.bottomLeft},
                 {"bottom right", c.width * 3 / 4, c.height * 3 / 4, c.bottomRight}};
  for (const auto& sample : samples) {
    const std::uint8_t* p = &picture.rgba[(std::size_t{sample.y} * c.width + sample.x) * 4];
    EXPECT_NEAR(p[0], sample.expected.r, c.tolerance) << sample.name;
    EXPECT_NEAR(p[1], sample.expected.g, c.tolerance) << sample.name;
    EXPECT_NEAR(p[2], sample.expected.b, c.tolerance) << sample.name;
  }
  for (std::size_t i = 3; i < picture.rgba.size(); i += 4) ASSERT_EQ(picture.rgba[i], 255) << i;
}

const PictureCase kPictureCases[] = {
    {"png-rgb8.png", 32, 16, kRed, kGreen, kBlue, kWhite, 0},
    {"png-rgb16.png", 32, 16, kRed, kGreen, kBlue, kWhite, 0},
    {"png-grey8.png", 32, 16, kRedGrey, kGreenGrey, kBlueGrey, kWhite, 2},
    {"png-grey16.png", 32, 16, kRedGrey, kGreenGrey, kBlueGrey, kWhite, 2},
    // ffmpeg's fixed palette has 252 where the picture had 255.
    {"png-palette.png", 32, 16, kRed, kGreen, kBlue, kWhite, 3},
    {"png-rgba8.png", 32, 16, kRed, kHalfGreen, kBlack, kQuarterWhite, 1},
    {"png-rgba16.png", 32, 16, kRed, kHalfGreen, kBlack, kQuarterWhite, 1},
    {"png-palette-trns.png", 32, 16, kRed, kHalfGreen, kBlack, kQuarterWhite, 1},
    {"png-grey-alpha.png", 32, 16, kRedGrey, {75, 75, 75}, kBlack, kQuarterWhite, 2},
    {"png-interlaced-alpha.png", 32, 16, kRed, kHalfGreen, kBlack, kQuarterWhite, 1},
    {"jpeg-420.jpg", 32, 16, kRed, kGreen, kBlue, kWhite, 24},
    {"jpeg-444.jpg", 32, 16, kRed, kGreen, kBlue, kWhite, 24},
    {"jpeg-grey.jpg", 32, 16, kRedGrey, kGreenGrey, kBlueGrey, kWhite, 8},
    {"jpeg-progressive.jpg", 32, 16, kRed, kGreen, kBlue, kWhite, 24},
    {"jpeg-cmyk-adobe.jpg", 32, 16, kRed, kGreen, kBlue, kWhite, 24},
    {"jpeg-ycck-adobe.jpg", 32, 16, kRed, kGreen, kBlue, kWhite, 24},
    // EXIF orientations 2 to 8 (big- and little-endian blocks): shown as a viewer shows them.
    {"jpeg-orientation-2.jpg", 32, 16, kGreen, kRed, kWhite, kBlue, 24},
    {"jpeg-orientation-3.jpg", 32, 16, kWhite, kBlue, kGreen, kRed, 24},
    {"jpeg-orientation-4.jpg", 32, 16, kBlue, kWhite, kRed, kGreen, 24},
    {"jpeg-orientation-5.jpg", 16, 32, kRed, kBlue, kGreen, kWhite, 24},
    {"jpeg-orientation-6.jpg", 16, 32, kBlue, kRed, kWhite, kGreen, 24},
    {"jpeg-orientation-7.jpg", 16, 32, kWhite, kGreen, kBlue, kRed, 24},
    {"jpeg-orientation-8.jpg", 16, 32, kGreen, kWhite, kRed, kBlue, 24},
};

INSTANTIATE_TEST_SUITE_P(Files, PictureReadingTest, ::testing::ValuesIn(kPictureCases),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) ch = std::isalnum(ch) ? ch : '_';
                           return name;
                         });

// EXIF blocks as cameras and editors get them wrong: every malformed one reads as "as stored"
// (1), without reading past the block (the sanitizer build would report that).
TEST(PictureExif, MalformedBlocksMeanAsStored) {
  // A little-endian block: TIFF header, IFD0 at 8 with one entry, orientation (0x0112) SHORT 6.
  const std::vector<std::uint8_t> valid = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01,
                                           3,   0,   1,  0, 0, 0, 6, 0, 0, 0, 0,    0};
  EXPECT_EQ(plughost::ExifOrientation(valid.data(), valid.size()), 6);
  const struct {
    const char* name;
    std::size_t at;  // byte changed, or the length cut to when `cut`
    std::uint8_t value;
    bool cut;
  } cases[] = {
      {"no byte order", 0, 'X', false},      {"not 42", 2, 43, false},
      {"IFD beyond the end", 4, 200, false}, {"IFD at 4 GiB", 7, 0xFF, false},
      {"not a SHORT", 12, 4, false},         {"two values", 14, 2, false},
      {"orientation 9", 18, 9, false},       {"orientation 0", 18, 0, false},
      {"cut inside the entry", 20, 0, true}, {"cut inside the header", 6, 0, true},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> block = valid;
    if (c.cut) {
      block.resize(c.at);
    } else {
      block[c.at] = c.value;
    }
    // An exact-size heap copy, so a read past the end is a read outside the allocation.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[block.size()]);
    std::copy(block.begin(), block.end(), exact.get());
    EXPECT_EQ(plughost::ExifOrientation(exact.get(), block.size()), 1) << c.name;
  }
}

// The declared size is checked from the header: the crafted files declare far more pixels than
// they hold, so only a check made before decoding gives the size as the reason.
TEST(PictureLimits, RefuseADeclaredSizeBeyondThemBeforeDecoding) {
  const std::string pictures = PICTURES_DIR;
  const struct {
    std::string file;
    plughost::PictureLimits limits;
    const char* message;
  } cases[] = {
      // Without the renderer's own maximum, the message does not claim it.
      {"declared-20000x1500.jpg",
       {},
       "the picture is 20000x1500, larger than plughost's limit of 16384 pixels a side"},
      {"declared-60000x60000.png",
       {},
       "the picture is 60000x60000, larger than plughost's limit of 16384 pixels a side"},
      {"png-rgb8.png",
       {16, 1000, true},
       "the picture is 32x16, larger than this renderer's maximum "
       "of 16 pixels a side"},
      {"jpeg-444.jpg",
       {64, 511},
       "the picture is 32x16 (512 pixels), more than plughost's limit of "
       "511 pixels"},
      // Orientation turns a 32x16 picture into 16x32: the same limits hold either way.
      {"jpeg-orientation-6.jpg",
       {31, 1000, true},
       "the picture is 32x16, larger than this "
       "renderer's maximum of 31 pixels a side"},
  };
  for (const auto& c : cases) {
    Picture picture;
    std::string error;
    const std::string path = pictures + "/" + c.file;
    EXPECT_FALSE(plughost::ReadPicture(path, c.limits, &picture, &error)) << c.file;
    EXPECT_EQ(error, "cannot read input '" + path + "': " + c.message);
    EXPECT_TRUE(picture.rgba.empty()) << c.file;
  }
  // At the limits exactly, the picture is read.
  Picture picture;
  std::string error;
  EXPECT_TRUE(plughost::ReadPicture(pictures + "/jpeg-444.jpg", {32, 512}, &picture, &error))
      << error;
}

// --- errors -----------------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  // $DIR is the test's folder, $VEX the effect, $PICTURES tests/plughost/pictures and
  // $REGRESSIONS fuzz/picture-regressions.
  std::vector<std::string> args;
  int status;
  std::vector<std::string> messages;  // $DIR as above
  std::string path = "";              // PATH for the run, when not empty
};

std::string Expand(std::string text, const std::string& dir) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"$DIR", dir},
                                   {"$VEX", testsupport::VexModulePath()},
                                   {"$PICTURES", PICTURES_DIR},
                                   {"$REGRESSIONS", PICTURE_REGRESSIONS_DIR}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << c.name;
}

class PlughostErrorTest : public PlughostTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(PlughostErrorTest, FailsWithOneClearLineAndLeavesOutputsAlone) {
  const ErrorCase& c = GetParam();
  std::ofstream(In("notes.txt")) << "not a picture, not a video, not a module\n";
  std::ofstream(In("keep.png")) << "old";
  std::ofstream(In("keep.mp4")) << "old";
  if (c.args[0] == "video") MakeClip();
  const std::vector<std::string> before = FolderEntries(dir);
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Expand(arg, dir));

  const Outcome run = Plughost(args, c.path);
  EXPECT_EQ(run.status, c.status) << run.err;
  // One line of plughost's own (progress lines and the module's log may surround it).
  std::size_t ownLines = 0;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) ownLines += line.rfind("plughost: ", 0) == 0;
  EXPECT_EQ(ownLines, 1u) << run.err;
  for (const std::string& message : c.messages) {
    EXPECT_NE(run.err.find(Expand(message, dir)), std::string::npos)
        << "missing: " << Expand(message, dir) << "\nstderr: " << run.err;
  }
  // Nothing was written: no new file (not even a temporary one), the old outputs unchanged.
  EXPECT_EQ(FolderEntries(dir), before);
  EXPECT_EQ(FileText(In("keep.png")), "old");
  EXPECT_EQ(FileText(In("keep.mp4")), "old");
}

const ErrorCase kErrorCases[] = {
    {"ModuleMissing",
     {"info", "$DIR/missing.so"},
     1,
     {"cannot load module '$DIR/missing.so': no such file"}},
    {"ModuleNotALibrary",
     {"render", "$DIR/notes.txt", "-o", "$DIR/keep.png"},
     1,
     {"cannot load module '$DIR/notes.txt': "}},
    {"ModuleWithoutPlugMain",
     {"info", NO_ENTRY_MODULE_PATH},
     1,
     {"is not a plugin module: it does not export plugMain"}},
    {"ModuleWithCppPlugMain",
     {"info", BARE_MANGLED_MODULE_PATH},
     1,
     {"is not a plugin module: it does not export plugMain: it exports the C++ name "
      "'_Z8plugMainjmPv'; declare plugMain extern \"C\""}},
    // A source is handed no picture: its refusal names its frame.
    {"SourceRefusesItsFrame",
     {"render", REFUSING_SOURCE_MODULE_PATH, "-o", "$DIR/keep.png"},
     1,
     {"Plughost Source could not draw its frame (DrawFrame failed)"}},
    {"CreateInstanceFails",
     {"render", REFUSING_MODULE_PATH, "-o", "$DIR/keep.png"},
     1,
     {"Plughost Probe could not create an instance (CreateInstance failed); its log:\n",
      "module log: ProbePlugin: InitGL refused on purpose"}},
    {"UnknownParameter",
     {"render", "$VEX", "-o", "$DIR/keep.png", "--set", "Colour=1"},
     2,
     {"no parameter named 'Colour' (valid names: Char Size, Color Mode, Edge Boost"}},
    {"ValueDoesNotParse",
     {"render", "$VEX", "-o", "$DIR/keep.png", "--set", "Blend=lots"},
     2,
     {"Blend: 'lots' is not a number"}},
    {"InputMissing",
     {"render", "$VEX", "$DIR/none.png", "-o", "$DIR/keep.png"},
     1,
     {"cannot read input '$DIR/none.png': No such file or directory"}},
    {"InputIsAFolder",
     {"render", "$VEX", "$DIR", "-o", "$DIR/keep.png"},
     1,
     {"cannot read input '$DIR': it is a folder, not a picture file"}},
    {"InputNotAPicture",
     {"render", "$VEX", "$DIR/notes.txt", "-o", "$DIR/keep.png"},
     1,
     {"cannot read input '$DIR/notes.txt': not a PNG or JPEG picture, nor a video ffmpeg "
      "reads ("}},
    {"InputGifNoLongerRead",
     {"render", "$VEX", "$PICTURES/pattern.gif", "-o", "$DIR/keep.png"},
     1,
     {"cannot read input '$PICTURES/pattern.gif': not a PNG or JPEG picture (a GIF file"}},
    {"InputPngCutInsideAChunk",
     {"render", "$VEX", "$REGRESSIONS/png-cut-inside-idat.png", "-o", "$DIR/keep.png"},
     1,
     {"cannot read input '$REGRESSIONS/png-cut-inside-idat.png': damaged PNG: "}},
    {"InputJpegWithTooManyHuffmanCodes",
     {"render", "$VEX", "$REGRESSIONS/jpeg-huffman-counts-over-256.jpg", "-o", "$DIR/keep.png"},
     1,
     {"cannot read input '$REGRESSIONS/jpeg-huffman-counts-over-256.jpg': damaged JPEG: Bogus "
      "Huffman table definition"}},
    {"InputLargerThanTheRendererTakes",
     {"render", "$VEX", "$PICTURES/declared-20000x1500.jpg", "-o", "$DIR/keep.png"},
     1,
     {"the picture is 20000x1500, larger than this renderer's maximum of 16384 pixels a side"}},
    // sheet scales its input into tiles and never asks the renderer about the picture.
    {"SheetInputOverPlughostsLimit",
     {"sheet", "$VEX", "$PICTURES/declared-20000x1500.jpg", "--vary", "Blend=0..1:2", "-o",
      "$DIR/keep.png"},
     1,
     {"the picture is 20000x1500, larger than plughost's limit of 16384 pixels a side"}},
    {"FfmpegMissing",
     {"video", "$VEX", "$DIR/clip.mp4", "$DIR/keep.mp4"},
     1,
     {"ffprobe not found: install ffmpeg"},
     "/nonexistent"},
    {"FfmpegTooOld",
     {"video", "$VEX", "$DIR/clip.mp4", "$DIR/keep.mp4"},
     2,
     {"Unrecognized option 'fps_mode'", "(plughost needs ffmpeg 5.1 or newer)"},
     OLD_FFMPEG_DIR ":/usr/bin:/bin"},
    {"VideoInputNotAVideo",
     {"video", "$VEX", "$DIR/notes.txt", "$DIR/keep.mp4"},
     1,
     {"cannot read video '$DIR/notes.txt': "}},
    {"VideoInputIsAFolder",
     {"video", "$VEX", "$DIR", "$DIR/keep.mp4"},
     1,
     {"cannot read video '$DIR': it is a folder, not a video file"}},
    // Outputs ffmpeg cannot write are refused before the first frame is drawn.
    {"FfmpegCannotEncode",
     {"video", "$VEX", "$DIR/clip.mp4", "$DIR/keep.unknownformat"},
     2,
     {"ffmpeg could not encode '$DIR/keep.unknownformat': "}},
    {"VideoIntoASinglePicture",
     {"video", "$VEX", "$DIR/clip.mp4", "$DIR/keep.png"},
     2,
     {"ffmpeg could not encode '$DIR/keep.png': "}},
    {"EncodeOptionsFfmpegRejects",
     {"video", "$VEX", "$DIR/clip.mp4", "$DIR/keep.mp4", "--encode", "-crf abc"},
     2,
     {"ffmpeg could not encode '$DIR/keep.mp4': "}},
    {"UnknownOption",
     {"render", "$VEX", "-o", "$DIR/keep.png", "--colour"},
     2,
     {"unknown option '--colour'"}},
    {"OutputFormatNotWritten",
     {"render", "$VEX", "-o", "$DIR/keep.gif"},
     2,
     {"cannot write '$DIR/keep.gif': plughost writes .png, .jpg, .jpeg, .bmp and .tga"}},
    // Sizes beyond what plughost reads back are refused before anything is drawn.
    {"SizeOverTheSideLimit",
     {"render", "$VEX", "--size", "16385x16", "-o", "$DIR/keep.png"},
     2,
     {"plughost: --size is 16385x16, larger than plughost's limit of 16384 pixels a side"}},
    {"SizeOverThePixelLimit",
     {"render", "$VEX", "--size", "16384x16384", "-o", "$DIR/keep.png"},
     2,
     {"plughost: --size is 16384x16384 (268435456 pixels), more than plughost's limit of "
      "134217728 pixels"}},
    {"SheetOverTheSideLimit",
     {"sheet", "$VEX", "--vary", "Blend=0..1:64", "--tile", "300x100", "-o", "$DIR/keep.png"},
     2,
     {"plughost: the sheet is 19720x",
      ", larger than plughost's limit of 16384 pixels a side "
      "(use a smaller --tile)"}},
};

// What a user gets for a wrong command line or an output that cannot be written: what is wrong,
// and what to type instead.
const ErrorCase kMessageCases[] = {
    {"VideoWithoutOutput",
     {"video", "$VEX", "$DIR/clip.mp4"},
     2,
     {"plughost: video needs OUTPUT, the video file to write after the input: plughost video "
      "MODULE INPUT OUTPUT.mp4"}},
    {"VideoMixerWithoutOutput",
     {"video", MIXER_MODULE_PATH, "$DIR/clip.mp4", "$DIR/clip.mp4"},
     2,
     {"plughost: video needs OUTPUT, the video file to write after the inputs: plughost video "
      "MODULE INPUT INPUT... OUTPUT.mp4"}},
    {"VideoSourceWithoutOutput",
     {"video", SOURCE_MODULE_PATH, "--duration", "1"},
     2,
     {"plughost: video needs OUTPUT, the video file to write: plughost video MODULE OUTPUT.mp4 "
      "--duration SECONDS"}},
    {"VideoOutputIsAFolder",
     {"video", "$VEX", "$DIR/clip.mp4", "$DIR"},
     2,
     {"plughost: OUTPUT '$DIR' is a folder; give the video file to write, e.g. '$DIR/clip.mp4'"}},
    {"OutputFileCannotBeReplaced",
     {"render", "$VEX", "--size", "16x12", "-o", "/proc/version"},
     1,
     {"plughost: cannot write '/proc/version': the file cannot be replaced: the folder '/proc' "
      "takes no new file to replace it with (No such file or directory)"}},
    {"OutputFolderMissing",
     {"render", "$VEX", "--size", "16x12", "-o", "$DIR/missing/out.png"},
     1,
     {"plughost: cannot write '$DIR/missing/out.png': there is no folder '$DIR/missing'"}},
};

INSTANTIATE_TEST_SUITE_P(Messages, PlughostErrorTest, ::testing::ValuesIn(kMessageCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Cases, PlughostErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.name);
                         });

// Every output is judged before the work that makes it: a run whose output cannot be written
// ends at once with one line, before any frame or check (nothing on standard output), in far
// less time than the work would take (check's 32 checks at level 10, live's and video's minutes
// of frames), and leaves nothing behind.
class PlughostUnwritableOutputTest : public PlughostTest,
                                     public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(PlughostUnwritableOutputTest, IsRefusedBeforeTheWork) {
  const ErrorCase& c = GetParam();
  if (c.args[0] == "live" && Plughost({"live", "--help"}).status != 0) {
    GTEST_SKIP() << "this plughost has no live";
  }
  std::ofstream(In("notes.txt")) << "a file, not a folder\n";
  const std::vector<std::string> before = FolderEntries(dir);
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Expand(arg, dir));

  const auto start = std::chrono::steady_clock::now();
  const Outcome run = Plughost(args);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err, "plughost: " + Expand(c.messages[0], dir));  // one line, nothing else
  EXPECT_EQ(run.out, "");
  EXPECT_LT(seconds, 30.0) << "the work ran before the output was judged";
  EXPECT_EQ(FolderEntries(dir), before);
}

const ErrorCase kUnwritableOutputCases[] = {
    {"CheckJsonInAMissingFolder",
     {"check", "$VEX", "--level", "10", "--json", "$DIR/missing/r.json"},
     2,
     {"cannot write '$DIR/missing/r.json': there is no folder '$DIR/missing'"}},
    {"CheckJunitUnderAFile",
     {"check", "$VEX", "--level", "10", "--junit", "$DIR/notes.txt/r.xml"},
     2,
     {"cannot write '$DIR/notes.txt/r.xml': Not a directory"}},
    {"CheckJsonIsAFolder",
     {"check", "$VEX", "--level", "10", "--json", "$DIR"},
     2,
     {"cannot write '$DIR': it is a folder (outputs go to files, character devices and FIFOs)"}},
    {"LiveSnapshotInAMissingFolder",
     {"live", "$VEX", "--frames", "100000", "--snapshot", "$DIR/missing/x.png"},
     1,
     {"cannot write '$DIR/missing/x.png': there is no folder '$DIR/missing'"}},
    {"LiveRecordingInAMissingFolder",
     {"live", "$VEX", "--frames", "100000", "--record", "$DIR/missing/x.mp4"},
     1,
     {"cannot write '$DIR/missing/x.mp4': there is no folder '$DIR/missing'"}},
    {"SheetInAMissingFolder",
     {"sheet", "$VEX", "--vary", "Blend=0..1:40", "-o", "$DIR/missing/s.png"},
     1,
     {"cannot write '$DIR/missing/s.png': there is no folder '$DIR/missing'"}},
    {"RenderInAMissingFolder",
     {"render", "$VEX", "-o", "$DIR/missing/x.png"},
     1,
     {"cannot write '$DIR/missing/x.png': there is no folder '$DIR/missing'"}},
    {"RenderUnderAFile",
     {"render", "$VEX", "-o", "$DIR/notes.txt/x.png"},
     1,
     {"cannot write '$DIR/notes.txt/x.png': Not a directory"}},
    {"VideoInAMissingFolder",
     {"video", SOURCE_MODULE_PATH, "--duration", "600", "$DIR/missing/x.mp4"},
     1,
     {"cannot write '$DIR/missing/x.mp4': there is no folder '$DIR/missing'"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlughostUnwritableOutputTest,
                         ::testing::ValuesIn(kUnwritableOutputCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.name);
                         });

// A module file cut short, as a build still being written leaves it: the loader would map it
// and touch pages past its end (a bus error), so it is refused before, with one line.
class PlughostCutModuleTest : public PlughostTest, public ::testing::WithParamInterface<long> {};

TEST_P(PlughostCutModuleTest, IsRefusedWithOneLineByInfoAndRender) {
  std::ifstream file(Vex(), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const long length = GetParam() >= 0 ? GetParam() : static_cast<long>(whole.size()) + GetParam();
  ASSERT_LT(static_cast<std::size_t>(length), whole.size());
  const std::string cut = In("cut.so");
  std::ofstream(cut, std::ios::binary) << whole.substr(0, static_cast<std::size_t>(length));

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", cut}, {"render", cut, "-o", In("out.png")}}) {
    const Outcome run = Plughost(args);
    EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
    EXPECT_EQ(run.err.rfind("plughost: cannot load module '" + cut + "': ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), std::string::npos) << run.err;  // one line (its end cut off)
    // Below four bytes it is not recognisably a module, and the loader's reason is given.
    if (length >= 4) {
      EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  EXPECT_FALSE(fs::exists(In("out.png")));
}

INSTANTIATE_TEST_SUITE_P(Lengths, PlughostCutModuleTest,
                         ::testing::Values(3, 64, 500, 800, 4096, 20000, 40000, -1),
                         [](const ::testing::TestParamInfo<long>& info) {
                           return info.param < 0 ? std::string("OneByteShort")
                                                 : std::to_string(info.param) + "Bytes";
                         });

TEST_F(PlughostTest, AWindowsModuleIsNamedAsOneWithTheProgramThatLoadsIt) {
  // The DOS header of a DLL; that is all it takes to know one.
  std::string dll(64, '\0');
  dll[0] = 'M', dll[1] = 'Z';
  std::ofstream(In("VexASCII.dll"), std::ios::binary) << dll;
  const Outcome run = Plughost({"info", In("VexASCII.dll")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "plughost: cannot load module '" + In("VexASCII.dll") +
                         "': this is a Windows module (a DLL): use plughost.exe on Windows");
}

// --- video ------------------------------------------------------------------------------------

struct Probed {
  std::string video;  // "width=..|height=..|nb_read_frames=.."
  bool audio = false;
};

Probed ProbeStreams(const std::string& path) {
  const Outcome run =
      Execute({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
               "stream=codec_type,width,height,nb_read_frames", "-of", "compact=p=0", path});
  EXPECT_EQ(run.status, 0) << run.err;
  Probed probed;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("codec_type=video|", 0) == 0) probed.video = line.substr(17);
    if (line.rfind("codec_type=audio", 0) == 0) probed.audio = true;
  }
  return probed;
}

// Every frame of a video as RGBA, top row first.
std::vector<std::uint8_t> DecodeFrames(const std::string& path) {
  const Outcome run =
      Execute({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  return std::vector<std::uint8_t>(run.out.begin(), run.out.end());
}

double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      std::size_t frame, std::size_t frameBytes) {
  double sum = 0.0;
  for (std::size_t i = frame * frameBytes; i < (frame + 1) * frameBytes; ++i) {
    sum += std::abs(int(a[i]) - int(b[i]));
  }
  return sum / static_cast<double>(frameBytes);
}

TEST_F(PlughostTest, VideoKeepsFramesSizeAndAudioAndARampChangesTheFrames) {
  const std::string clip = MakeClip();
  const Outcome run = Plughost({"video", Vex(), clip, In("out.mp4"), "--set", "Blend=1..0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote " + In("out.mp4") + ": 20 frames, 320x240"), std::string::npos)
      << run.out;
  const Probed source = ProbeStreams(clip);
  const Probed result = ProbeStreams(In("out.mp4"));
  EXPECT_EQ(source.video, "width=320|height=240|nb_read_frames=20");
  EXPECT_EQ(result.video, source.video);
  EXPECT_TRUE(result.audio);

  // Blend runs from 1 (all characters) on the first frame to 0 (the source) on the last.
  const std::size_t frameBytes = 320 * 240 * 4;
  const std::vector<std::uint8_t> in = DecodeFrames(clip);
  const std::vector<std::uint8_t> out = DecodeFrames(In("out.mp4"));
  ASSERT_EQ(in.size(), 20 * frameBytes);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_GT(MeanDifference(in, out, 0, frameBytes), 40.0);
  EXPECT_GT(MeanDifference(in, out, 10, frameBytes), 15.0);
  EXPECT_LT(MeanDifference(in, out, 19, frameBytes), 6.0);
}

// --render-only draws the whole clip but writes nothing, with or without an OUTPUT named.
TEST_F(PlughostTest, VideoRenderOnlyDrawsEveryFrameWritesNothingAndPrintsItsRate) {
  const std::string clip = MakeClip();
  const std::vector<std::string> before = FolderEntries(dir);
  const std::vector<std::vector<std::string>> commands = {
      {"video", Vex(), clip, In("out.mp4"), "--render-only", "--set", "Blend=1..0"},
      {"video", Vex(), clip, "--render-only"}};
  const std::regex rate(R"(render only VEX ASCII: 20 frames, 320x240, ([0-9.]+) fps)");
  for (const std::vector<std::string>& command : commands) {
    const Outcome run = Plughost(command);
    ASSERT_EQ(run.status, 0) << run.err;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.out, found, rate)) << run.out;
    EXPECT_GT(std::stod(found[1].str()), 0.0) << run.out;
    EXPECT_EQ(FolderEntries(dir), before);
  }
}

TEST_F(PlughostTest, VideoSendsEachFrameItsTimeAndRampsEveryFrame) {
  const std::string clip = MakeClip();
  const Outcome run =
      Plughost({"video", PROBE_MODULE_PATH, clip, In("probe.mkv"), "--set", "Level=0..1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::uint8_t> out = DecodeFrames(In("probe.mkv"));
  const std::size_t frameBytes = 320 * 240 * 4;
  ASSERT_EQ(out.size(), 20 * frameBytes);
  for (std::size_t frame = 0; frame < 20; ++frame) {
    const std::uint8_t* centre = &out[frame * frameBytes + (120 * 320 + 160) * 4];
    const double seconds = frame / 10.0;
    // Red: the fraction of the frame's time (10 fps); green: Level, 0 to 1 over 20 frames.
    EXPECT_NEAR(centre[0], (seconds - std::floor(seconds)) * 255.0, 6.0) << "frame " << frame;
    EXPECT_NEAR(centre[1], frame / 19.0 * 255.0, 6.0) << "frame " << frame;
  }
}

// --- video faults -----------------------------------------------------------------------------

// Runs ffmpeg to make a test clip; `args` go between "-y" and the output path.
void MakeVideo(const std::vector<std::string>& args, const std::string& path) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(path);
  const Outcome made = Execute(argv);
  ASSERT_EQ(made.status, 0) << made.err;
}

// What ffprobe says of the video stream, as "|key=value|...|" to search for "|key=value|".
std::string VideoFacts(const std::string& path) {
  const Outcome run = Execute({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream=width,height,pix_fmt,color_space,color_range,"
                               "color_primaries,color_transfer:format=duration:format_tags=title",
                               "-of", "compact=p=0", path});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string facts = "|" + run.out;
  std::replace(facts.begin(), facts.end(), '\n', '|');
  return facts;
}

// Every frame as RGBA, top row first, upright and in the colours its tags say, as a player
// shows it; one picture per frame whatever the frame times.
std::vector<std::uint8_t> PlayerFrames(const std::string& path) {
  const Outcome run = Execute({"ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough",
                               "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  return std::vector<std::uint8_t>(run.out.begin(), run.out.end());
}

// A clip whose rate changes: 1 s at 10 fps, 1 s at 30 fps, 0.8 s at 5 fps; 2.8 s, 44 frames.
const std::vector<std::string> kVariableRateClip = {
    "-filter_complex",
    "testsrc2=s=64x48:r=10:d=1[a];testsrc2=s=64x48:r=30:d=1[b];"
    "testsrc2=s=64x48:r=5:d=0.8[c];[a][b][c]concat=n=3:v=1:a=0",
    "-fps_mode",
    "passthrough",
    "-r",
    "5",
    "-enc_time_base",
    "1:1000",
    "-pix_fmt",
    "yuv420p"};

// Each frame keeps its time in the output, and the module is sent that time: the probe module
// draws the fraction of the host time in red.
TEST_F(PlughostTest, VideoKeepsEveryFrameTimeOfAVariableRateClip) {
  const std::string clip = In("variable.mkv");
  MakeVideo(kVariableRateClip, clip);
  const std::vector<double> source = FrameTimes(clip);
  ASSERT_EQ(source.size(), 44u);
  ASSERT_NE(VideoFacts(clip).find("|duration=2.8"), std::string::npos);
  for (const char* output : {"out.mp4", "out.mkv"}) {
    const Outcome run = Plughost({"video", PROBE_MODULE_PATH, clip, In(output)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(VideoFacts(In(output)).find("|duration=2.8"), std::string::npos)
        << output << VideoFacts(In(output));
    const std::vector<double> times = FrameTimes(In(output));
    ASSERT_EQ(times.size(), source.size()) << output;
    const std::vector<std::uint8_t> frames = PlayerFrames(In(output));
    const std::size_t frameBytes = 64 * 48 * 4;
    ASSERT_EQ(frames.size(), source.size() * frameBytes) << output;
    for (std::size_t i = 0; i < source.size(); ++i) {
      // Within a third of the shortest frame (1/30 s) of where it was.
      EXPECT_NEAR(times[i], source[i], 0.011) << output << " frame " << i;
      const std::uint8_t* centre = &frames[i * frameBytes + (24 * 64 + 32) * 4];
      EXPECT_NEAR(centre[0], (source[i] - std::floor(source[i])) * 255.0, 6.0)
          << output << " frame " << i;
      if (HasFailure()) break;  // one frame out of place says enough
    }
  }
}

struct PictureFault {
  const char* name;
  std::vector<std::string> clip;   // ffmpeg's arguments to make the input
  std::vector<std::string> retag;  // when not empty: the clip copied again with these options
  std::string encode;              // --encode, when not empty
  std::vector<std::string> facts;  // "key=value" the output's video stream must show
  std::uint32_t width, height;     // the picture as a player shows the input
};

void PrintTo(const PictureFault& c, std::ostream* out) {
  *out << c.name;
}

class PlughostPictureFaultTest : public PlughostTest,
                                 public ::testing::WithParamInterface<PictureFault> {};

// With Blend=0 the effect draws its input unchanged, so the output must show what a player
// shows of the input: the same way up, the same colours, every pixel.
TEST_P(PlughostPictureFaultTest, OutputShowsWhatAPlayerShowsOfTheInput) {
  const PictureFault& c = GetParam();
  std::string clip = In("in.mp4");
  MakeVideo(c.clip, clip);
  if (!c.retag.empty()) {
    std::vector<std::string> copy = {"-i", clip, "-c", "copy"};
    copy.insert(copy.end(), c.retag.begin(), c.retag.end());
    clip = In("retagged.mp4");
    MakeVideo(copy, clip);
  }
  std::vector<std::string> args = {"video", Vex(), clip, In("out.mp4"), "--set", "Blend=0"};
  if (!c.encode.empty()) args.insert(args.end(), {"--encode", c.encode});
  const Outcome run = Plughost(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string facts = VideoFacts(In("out.mp4"));
  for (const std::string& fact : c.facts) {
    EXPECT_NE(facts.find("|" + fact + "|"), std::string::npos) << fact << " in " << facts;
  }
  const std::vector<std::uint8_t> in = PlayerFrames(clip);
  const std::vector<std::uint8_t> out = PlayerFrames(In("out.mp4"));
  const std::size_t inBytes = std::size_t{c.width} * c.height * 4;
  ASSERT_GE(in.size(), inBytes);
  ASSERT_GE(out.size(), inBytes);
  // The first frame. An output made even has one more column or row, which must repeat the
  // last one: it is compared with the input's nearest pixel, apart from the rest.
  const auto side = [&](const std::string& key) {
    return std::stoul(facts.substr(facts.find("|" + key + "=") + key.size() + 2));
  };
  const std::size_t outWidth = side("width"), outHeight = side("height");
  ASSERT_GE(out.size(), outWidth * outHeight * 4);
  double difference[2] = {0.0, 0.0};  // inside the input's size, and on the added edge
  std::size_t samples[2] = {0, 0};
  for (std::size_t y = 0; y < outHeight; ++y) {
    for (std::size_t x = 0; x < outWidth; ++x) {
      const std::size_t nearest =
          std::min<std::size_t>(y, c.height - 1) * c.width + std::min<std::size_t>(x, c.width - 1);
      const int edge = x >= c.width || y >= c.height;
      for (int k = 0; k < 3; ++k) {
        difference[edge] +=
            std::abs(int(in[nearest * 4 + k]) - int(out[(y * outWidth + x) * 4 + k]));
        ++samples[edge];
      }
    }
  }
  EXPECT_LT(difference[0] / samples[0], 6.0);
  if (samples[1] > 0) {
    EXPECT_LT(difference[1] / samples[1], 6.0);
  }
}

const PictureFault kPictureFaults[] = {
    // Stored 64x48 with a quarter-turn tag: a player shows it 48x64.
    {"Rotated",
     {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=0.5", "-pix_fmt", "yuv420p"},
     {"-metadata:s:v:0", "rotate=90"},
     "",
     {"width=48", "height=64", "pix_fmt=yuv420p"},
     48,
     64},
    // A flat green, BT.709 and limited range as HD video is: converted and tagged the same way.
    {"Bt709Green",
     {"-f", "lavfi", "-i", "color=c=0x0CDC02:s=64x48:r=10:d=0.5,format=rgb24", "-vf",
      "scale=out_color_matrix=bt709:out_range=tv", "-colorspace", "bt709", "-color_primaries",
      "bt709", "-color_trc", "bt709", "-color_range", "tv", "-pix_fmt", "yuv420p"},
     {},
     "",
     {"color_space=bt709", "color_range=tv", "color_primaries=bt709", "color_transfer=bt709"},
     64,
     48},
    // 4:2:0 needs an even size: the odd sides gain a column and a row.
    {"OddSize",
     {"-f", "lavfi", "-i", "testsrc2=s=321x241:r=10:d=0.3,format=yuv444p"},
     {},
     "",
     {"width=322", "height=242", "pix_fmt=yuv420p"},
     321,
     241},
    // ...unless the user asks for another pixel format; quoted words reach ffmpeg whole.
    {"OddSizeAsAsked",
     {"-f", "lavfi", "-i", "testsrc2=s=321x241:r=10:d=0.3,format=yuv444p"},
     {},
     "-pix_fmt yuv444p -metadata title=\"a b\" -metadata 'comment=it'\\''s'",
     {"width=321", "height=241", "pix_fmt=yuv444p", "tag:title=a b"},
     321,
     241},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlughostPictureFaultTest, ::testing::ValuesIn(kPictureFaults),
                         [](const ::testing::TestParamInfo<PictureFault>& info) {
                           return std::string(info.param.name);
                         });

// A clip with transparency reaches the module as the same picture does through render: over
// black. Its one frame's left half is red under alpha 0 (red would show if alpha were
// dropped), its right half orange under alpha 128. The output is qtrle RGB: nothing is lost.
TEST_F(PlughostTest, VideoCompositesTransparencyOverBlackAsRenderDoes) {
  MakeVideo({"-f", "lavfi", "-i", "color=c=black:s=64x48:r=10:d=0.1", "-vf",
             "format=rgba,geq=r=255:g='if(lt(X,32),0,200)':b=40:a='if(lt(X,32),0,128)'", "-c:v",
             "qtrle", "-pix_fmt", "argb"},
            In("alpha.mov"));
  MakeVideo({"-i", In("alpha.mov"), "-frames:v", "1"}, In("alpha.png"));
  const Outcome rendered =
      Plughost({"render", Vex(), In("alpha.png"), "--set", "Blend=0", "-o", In("render.png")});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const Outcome video = Plughost({"video", Vex(), In("alpha.mov"), In("out.mov"), "--set",
                                  "Blend=0", "--encode", "-c:v qtrle -pix_fmt rgb24"});
  ASSERT_EQ(video.status, 0) << video.err;
  EXPECT_NE(video.out.find("wrote " + In("out.mov") + ": 1 frame, 64x48"), std::string::npos)
      << video.out;
  const Picture still = ReadBack(In("render.png"));
  ASSERT_EQ(still.rgba.size(), 64u * 48u * 4u);
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* at = &still.rgba[(std::size_t{y} * still.width + x) * 4];
    return std::vector<int>(at, at + 4);
  };
  EXPECT_EQ(pixel(5, 20), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(50, 20), (std::vector<int>{128, 100, 20, 255}));
  const std::vector<std::uint8_t> frames = DecodeFrames(In("out.mov"));
  ASSERT_GE(frames.size(), still.rgba.size());
  EXPECT_TRUE(std::equal(still.rgba.begin(), still.rgba.end(), frames.begin()))
      << "video's first frame starts " << int(frames[0]) << "," << int(frames[1]) << ","
      << int(frames[2]);
}

// A damaged input still gives the frames that could be decoded, but says so and exits 3.
TEST_F(PlughostTest, VideoReportsDamagedInputAndKeepsWhatDecoded) {
  const std::string whole = In("whole.mp4");
  MakeVideo({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=3", "-pix_fmt", "yuv420p", "-g", "5",
             "-movflags", "+faststart"},
            whole);
  const std::string bytes = FileText(whole);
  std::string garbled = bytes;
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 400; ++i) {
    garbled[i] = static_cast<char>(garbled[i] * 7 + 13);
  }
  const std::pair<const char*, std::string> inputs[] = {
      {"cut.mp4", bytes.substr(0, bytes.size() * 6 / 10)}, {"garbled.mp4", garbled}};
  for (const auto& [name, content] : inputs) {
    std::ofstream(In(name), std::ios::binary) << content;
    const Outcome run = Plughost({"video", Vex(), In(name), In("out.mkv")});
    EXPECT_EQ(run.status, 3) << name << ": " << run.err;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(
        run.err, found,
        std::regex("plughost: '.*" + std::string(name) +
                   "' is damaged: decoded ([0-9]+) of 30 frames; ffmpeg said: [^\n]*[a-z]")))
        << name << ": " << run.err;
    EXPECT_EQ(ProbeStreams(In("out.mkv")).video,
              "width=64|height=48|nb_read_frames=" + found[1].str());
    fs::remove(In("out.mkv"));
  }
}

TEST(PlughostEncodeOptions, SplitIntoWordsAsAShellDoes) {
  const std::pair<const char*, std::vector<std::string>> words[] = {
      {"  -crf   18 ", {"-crf", "18"}},
      {"-metadata title=\"a b\"", {"-metadata", "title=a b"}},
      {"'a \"b\" c' d\\ e", {"a \"b\" c", "d e"}},
      {"\"say \\\"hi\\\" \\\\ \\n\"", {"say \"hi\" \\ \\n"}},
      {"'' x", {"", "x"}},
  };
  for (const auto& [text, expected] : words) {
    std::vector<std::string> split;
    std::string error;
    EXPECT_TRUE(plughost::SplitOptions(text, &split, &error)) << text << ": " << error;
    EXPECT_EQ(split, expected) << text;
  }
  for (const char* text : {"-metadata title=\"a b", "'a", "a\\"}) {
    std::vector<std::string> split;
    std::string error;
    EXPECT_FALSE(plughost::SplitOptions(text, &split, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// A run with one picture hands a module the inputs it needs, and live shows the test picture
// alone exactly when that is one; a module whose counts cannot be met is refused either way.
TEST(PlughostInputCounts, OnePictureMeetsTheMinimumAndTheRefusalNamesBothCounts) {
  struct Case {
    std::uint32_t minimum, maximum, forOnePicture;
    const char* refusalOfOne;
  };
  const Case cases[] = {
      {0, 0, 0, "M takes no input; 1 was given"},
      {1, 1, 1, ""},
      {0, 1, 1, ""},
      {0, 4, 1, ""},
      {2, 2, 2, "M takes 2 inputs; 1 was given"},
      {2, 4, 2, "M takes 2 to 4 inputs; 1 was given"},
      {2, 0, 0, "M takes no input; 1 was given"},  // a maximum below the minimum
  };
  for (const Case& c : cases) {
    client::ModuleIdentity identity;
    identity.minimumInputs = c.minimum;
    identity.maximumInputs = c.maximum;
    const std::string counts = std::to_string(c.minimum) + " to " + std::to_string(c.maximum);
    EXPECT_EQ(plughost::InputsForOnePicture(identity), c.forOnePicture) << counts;
    EXPECT_EQ(plughost::InputCountRefusal("M", identity, 1), c.refusalOfOne) << counts;
  }
  client::ModuleIdentity mixer;
  mixer.minimumInputs = mixer.maximumInputs = 2;
  EXPECT_EQ(plughost::InputCountRefusal("M", mixer, 3), "M takes 2 inputs; 3 were given");
  EXPECT_EQ(plughost::InputCountRefusal("M", mixer, 0), "M takes 2 inputs; 0 were given");
}

TEST_F(PlughostTest, VideoRefusesAnUnclosedQuoteInEncode) {
  const Outcome run = Plughost(
      {"video", Vex(), In("none.mp4"), In("out.mp4"), "--encode", "-metadata title=\"a b"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("plughost: --encode: '-metadata title=\"a b' opens a double quote that "
                         "is never closed"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(FolderEntries(dir).empty());
}

// --- refusals, bench, --float and --encode ----------------------------------------------------
// The paths a run takes when the module refuses a request, bench, and the options that change
// what the module draws into or how the video is encoded.

const ErrorCase kRefusalCases[] = {
    {"VideoOutputIsAnImageSequence",
     {"video", "$VEX", "$DIR/clip.mp4", "$DIR/frame%04d.png"},
     2,
     {"OUTPUT '$DIR/frame%04d.png' names an image sequence"}},
    {"WriteParameterRefused",
     {"render", REFUSING_WRITE_MODULE_PATH, "--size", "16x12", "-o", "$DIR/keep.png", "--set",
      "Level=0.5"},
     1,
     {"Plughost Probe refused the value of Level (WriteParameter failed)"}},
    {"RenderDrawFrameRefused",
     {"render", REFUSING_DRAW_MODULE_PATH, "--size", "16x12", "-o", "$DIR/keep.png"},
     1,
     {"Plughost Probe could not draw 'test-picture' (DrawFrame failed)",
      "module log: ProbePlugin: DrawFrame refused on purpose"}},
    {"VideoDrawFrameRefused",
     {"video", REFUSING_DRAW_MODULE_PATH, "$DIR/clip.mp4", "$DIR/keep.mp4"},
     1,
     {"Plughost Probe could not draw frame 0 (DrawFrame failed)",
      "module log: ProbePlugin: DrawFrame refused on purpose"}},
    {"BenchDrawFrameRefused",
     {"bench", REFUSING_DRAW_MODULE_PATH, "--size", "16x12", "--frames", "2"},
     1,
     {"Plughost Probe could not draw (DrawFrame failed)"}},
};

INSTANTIATE_TEST_SUITE_P(Refusals, PlughostErrorTest, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PlughostTest, ResizeRefusedStopsBeforeTheNextPicture) {
  WritePicture(In("a.png"), 32, 24, 0);
  WritePicture(In("b.png"), 40, 30, 255);
  const Outcome run =
      Plughost({"render", REFUSING_RESIZE_MODULE_PATH, In("a.png"), In("b.png"), "-o", In("out")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("plughost: Plughost Probe refused the new size 40x30 (ResizeInstance)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(FolderEntries(In("out")), std::vector<std::string>{"a.png"});
}

// Every command hands the module the state a host hands over before each DrawFrame: the
// viewport over the output, scissor and blending off, whatever the module left set the frame
// before (the probe's leaving build changes all three after each frame).
TEST_F(PlughostTest, EveryDrawFrameIsHandedTheViewportOverTheOutputAndDefaultState) {
  WritePicture(In("a.png"), 32, 24, 0);
  WritePicture(In("b.png"), 40, 30, 255);
  const std::string clip = MakeClip();
  const std::string handed = "[module] ProbePlugin: handed viewport ";
  const std::string clean = ", scissor off, blend off";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;  // the handed-state lines, in order
  };
  const std::vector<Case> cases = {
      {{"render", In("a.png"), In("b.png"), "-o", In("out")},
       {handed + "0,0 32x24" + clean, handed + "0,0 40x30" + clean}},
      {{"render", "--size", "64x48", "-o", In("one.png")}, {handed + "0,0 64x48" + clean}},
      {{"video", clip, In("out.mkv")}, {handed + "0,0 320x240" + clean}},
      {{"bench", "--size", "16x12", "--frames", "3"}, {handed + "0,0 16x12" + clean}},
      {{"sheet", "--vary", "Level=0..1:3", "--tile", "40x30", "-o", In("sheet.png")},
       {handed + "0,0 40x30" + clean}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, LEAVING_STATE_MODULE_PATH);
    args.push_back("--verbose");
    const Outcome run = Plughost(args);
    ASSERT_EQ(run.status, 0) << args[0] << ": " << run.err;
    std::vector<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
      if (line.rfind(handed, 0) == 0) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.expected) << args[0];
  }
}

TEST_F(PlughostTest, VideoWithoutFramesIsAFailureAndWritesNothing) {
  // A stream header and no frame: ffprobe finds a 32x24 video, ffmpeg decodes nothing.
  std::ofstream(In("empty.y4m")) << "YUV4MPEG2 W32 H24 F10:1 Ip A1:1 C420jpeg\n";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"video", PROBE_MODULE_PATH, In("empty.y4m"), In("out.mkv")},
        std::vector<std::string>{"video", PROBE_MODULE_PATH, In("empty.y4m"), "--render-only"}}) {
    const Outcome run = Plughost(command);
    EXPECT_EQ(run.status, 1) << command.back();
    EXPECT_NE(run.err.find("plughost: no frames could be decoded from '" + In("empty.y4m") + "'"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"empty.y4m"});
}

TEST_F(PlughostTest, BenchTimesDrawFrameBesideTheCopy) {
  const Outcome run = Plughost(
      {"bench", PROBE_MODULE_PATH, "--size", "16x12", "--frames", "3", "--set", "Level=0.75"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("plughost bench: Plughost Probe, 16x12, RGBA8 framebuffer, 3 frames"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");  // no progress: standard error is not a terminal
  for (const char* pattern :
       {"\ninstance creation +[0-9.]+ ms\n",
        "\nDrawFrame +[0-9.]+ ms/frame median \\([0-9.]+ fps\\)\n",
        "\npass-through copy +[0-9.]+ ms/frame median", "\nratio +[0-9.]+x the copy\n"}) {
    EXPECT_TRUE(std::regex_search(run.out, std::regex(pattern))) << pattern << "\n" << run.out;
  }
}

// What plughost wrote on a terminal, and on its standard output (a pipe).
struct TerminalOutcome {
  int status = -1;
  std::string out;
  std::string terminal;
};

// Runs plughost with its standard error on a pseudo-terminal 100 columns wide, as a user's
// shell runs it.
TerminalOutcome PlughostOnATerminal(const std::vector<std::string>& args) {
  TerminalOutcome run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  ioctl(terminal, TIOCSWINSZ, &size);
  int output[2];
  EXPECT_EQ(pipe(output), 0);
  std::vector<std::string> words = {PLUGHOST_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    dup2(terminal, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(terminal);
  close(output[1]);
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
      run.out.append(buffer, got);
  });
  char buffer[4096];
  // The terminal's end reads until every copy of the other end is closed (then EIO).
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) {
    run.terminal.append(buffer, got);
  }
  reader.join();
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(master);
  close(output[0]);
  return run;
}

// bench says what it times as soon as it starts, not when it ends: its first line is read while
// the run (half a minute of frames that take 30 ms each) is still going.
TEST_F(PlughostTest, BenchPrintsItsHeaderAtOnce) {
  plughost::ChildProcess bench;
  std::string error;
  ASSERT_TRUE(bench.Start(
      {PLUGHOST_PATH, "bench", SLOW_DRAW_MODULE_PATH, "--size", "16x12", "--frames", "1000"},
      plughost::ChildProcess::Pipe::kFromChildOutput, &error))
      << error;
  std::string line;
  for (char c = 0; bench.Read(&c, 1) == 1 && c != '\n';) line += c;
  EXPECT_EQ(line,
            "plughost bench: Plughost Probe, 16x12, RGBA8 framebuffer, 1000 frames after 10 "
            "warm-up");
  EXPECT_FALSE(bench.WaitFor(0.0)) << "bench had ended by its first line";
  bench.Kill();
}

// On a terminal, a run that takes longer than two seconds (here 100 frames of 30 ms) shows what
// it does and how far it is; one that is quick, or whose standard error is not a terminal,
// shows nothing of it.
TEST_F(PlughostTest, SlowRunsShowTheirProgressOnATerminal) {
  const TerminalOutcome slow =
      PlughostOnATerminal({"bench", SLOW_DRAW_MODULE_PATH, "--size", "16x12", "--frames", "90"});
  ASSERT_EQ(slow.status, 0) << slow.terminal;
  EXPECT_NE(slow.out.find("plughost bench: Plughost Probe"), std::string::npos) << slow.out;
  EXPECT_TRUE(std::regex_search(slow.terminal,
                                std::regex("\rbench \\[#*\\.*\\] [0-9]+/200 frames  0:0[2-9]")))
      << slow.terminal;
  EXPECT_NE(slow.terminal.find("timing DrawFrame"), std::string::npos) << slow.terminal;
  // Each redraw fits the terminal's 100 columns, so it stays on its line.
  std::istringstream redraws(slow.terminal);
  for (std::string redraw; std::getline(redraws, redraw, '\r');) {
    EXPECT_LT(redraw.find_last_not_of("\n") + 1, 100u) << redraw;
  }

  const TerminalOutcome quick =
      PlughostOnATerminal({"render", Vex(), "--size", "64x48", "-o", In("quick.png")});
  ASSERT_EQ(quick.status, 0) << quick.terminal;
  EXPECT_EQ(quick.terminal, "");
}

// The module's own first-frame log line tells which framebuffer it was given.
TEST_F(PlughostTest, FloatGivesTheModuleAHalfFloatFramebuffer) {
  const std::string clip = MakeClip();
  const std::vector<std::vector<std::string>> commands = {
      {"render", PROBE_MODULE_PATH, "--size", "16x12", "-o", In("out.png")},
      {"video", PROBE_MODULE_PATH, clip, "--render-only"},
      {"bench", PROBE_MODULE_PATH, "--size", "16x12", "--frames", "1"},
  };
  for (std::vector<std::string> command : commands) {
    command.push_back("-v");
    for (const bool floatTarget : {false, true}) {
      if (floatTarget) command.push_back("--float");
      const Outcome run = Plughost(command);
      ASSERT_EQ(run.status, 0) << command[0] << ": " << run.err;
      const std::string expected = floatTarget ? "framebuffer of 16-bit float channels"
                                               : "framebuffer of 8-bit normalized channels";
      EXPECT_NE(run.err.find("[module] ProbePlugin: " + expected), std::string::npos)
          << command[0] << (floatTarget ? " --float" : "") << "\n"
          << run.err;
    }
  }
}

TEST_F(PlughostTest, VideoEncodeOptionsReachTheEncoder) {
  const std::string clip = MakeClip();
  const Outcome run =
      Plughost({"video", PROBE_MODULE_PATH, clip, In("out.mkv"), "--encode", "-c:v ffv1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Outcome probed =
      Execute({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
               "stream=codec_name", "-of", "csv=p=0", In("out.mkv")});
  EXPECT_EQ(probed.out, "ffv1\n");
}

// --- outputs and interrupts ------------------------------------------------------------------

TEST_F(PlughostTest, OverwritingWritesThroughLinksAndKeepsModeAndHardLinks) {
  // Each output already exists in a way a plain rename would destroy.
  std::ofstream(In("real.png")) << "old";
  fs::create_symlink("real.png", In("link.png"));
  std::ofstream(In("private.png")) << "old";
  fs::permissions(In("private.png"), fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(In("first.png")) << "old";
  fs::create_hard_link(In("first.png"), In("second.png"));

  for (const char* name : {"link.png", "private.png", "first.png"}) {
    const Outcome run = Plughost({"render", Vex(), "--size", "32x16", "-o", In(name)});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
  }
  EXPECT_TRUE(fs::is_symlink(In("link.png")));
  EXPECT_EQ(ReadBack(In("real.png")).width, 32u);
  EXPECT_EQ(fs::status(In("private.png")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::hard_link_count(In("first.png")), 2u);
  EXPECT_EQ(FileText(In("second.png")), FileText(In("first.png")));
  EXPECT_EQ(ReadBack(In("second.png")).width, 32u);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"first.png", "link.png", "private.png",
                                                          "real.png", "second.png"}));
}

// No command writes over a file it reads, however the output names it: the same name, another
// spelling of it, a link, a hard link, a folder that would take the input's own name, or the
// module itself as a report. Refused before any drawing, with one line, every input unchanged.
TEST_F(PlughostTest, AnOutputThatIsAnInputIsRefusedHoweverItIsNamed) {
  const std::string picture = FileText(PICTURES_DIR "/png-rgb8.png");
  std::ofstream(In("photo.png"), std::ios::binary) << picture;
  fs::create_symlink("photo.png", In("link.png"));
  fs::create_hard_link(In("photo.png"), In("hard.png"));
  const std::string clip = MakeClip();
  const std::string clipBytes = FileText(clip);
  std::ofstream(In("module.so"), std::ios::binary) << FileText(Vex());
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"render", Vex(), In("photo.png"), "-o", In("photo.png")}, "is an input"},
      {{"render", Vex(), In("photo.png"), "-o", dir + "/./photo.png"}, "is an input"},
      {{"render", Vex(), In("photo.png"), "-o", In("link.png")}, "is an input"},
      {{"render", Vex(), In("hard.png"), "-o", In("photo.png")}, "is an input"},
      {{"render", Vex(), In("photo.png"), In("hard.png"), "-o", dir}, "is an input"},
      {{"render", Vex(), "--size", "8x8", "-o", In("photo.png"), "--then", MIXER_MODULE_PATH,
        "--input", In("photo.png")},
       "is an input"},
      {{"video", Vex(), clip, clip}, "is an input"},
      {{"sheet", Vex(), In("photo.png"), "--vary", "Blend=0..1:2", "-o", In("link.png")},
       "is an input"},
      {{"live", Vex(), In("photo.png"), "--frames", "1", "--snapshot", In("photo.png")},
       "is an input"},
      {{"check", In("module.so"), "--json", In("module.so")}, "is an input"},
  };
  for (const auto& c : cases) {
    const Outcome run = Plughost(c.args);
    EXPECT_EQ(run.status, 2) << c.args[0] << " " << c.args.back() << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(FileText(In("photo.png")), picture) << c.args[0];
    EXPECT_EQ(FileText(clip), clipBytes);
  }
  EXPECT_EQ(FileText(In("module.so")), FileText(Vex()));
}

// A link into another folder is written through with the temporary file beside the file it
// points to (a rename across folders could meet another file system), and a link to a name
// that does not exist yet makes that file; both links stay.
TEST_F(PlughostTest, LinksIntoOtherFoldersAndToMissingNamesAreWrittenThrough) {
  fs::create_directory(In("elsewhere"));
  std::ofstream(In("elsewhere/real.png")) << "old";
  fs::create_symlink("elsewhere/real.png", In("across.png"));
  fs::create_symlink("elsewhere/made.png", In("dangling.png"));

  for (const char* name : {"across.png", "dangling.png"}) {
    const Outcome run = Plughost({"render", Vex(), "--size", "32x16", "-o", In(name)});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_TRUE(fs::is_symlink(In(name))) << name;
  }
  EXPECT_EQ(ReadBack(In("elsewhere/real.png")).width, 32u);
  EXPECT_EQ(ReadBack(In("elsewhere/made.png")).width, 32u);
  EXPECT_EQ(FolderEntries(dir),
            (std::vector<std::string>{"across.png", "dangling.png", "elsewhere"}));
  EXPECT_EQ(FolderEntries(In("elsewhere")), (std::vector<std::string>{"made.png", "real.png"}));
}

TEST_F(PlughostTest, DevicesAndFifosAreWrittenIntoAndSocketsRefused) {
  const Outcome toNull = Plughost({"render", Vex(), "--size", "32x16", "-o", "/dev/null"});
  EXPECT_EQ(toNull.status, 0) << toNull.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  ASSERT_EQ(mkfifo(In("pipe.png").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = FileText(In("pipe.png")); });
  const Outcome toFifo = Plughost({"render", Vex(), "--size", "32x16", "-o", In("pipe.png")});
  reader.join();
  EXPECT_EQ(toFifo.status, 0) << toFifo.err;
  EXPECT_TRUE(fs::is_fifo(In("pipe.png")));
  EXPECT_EQ(received.compare(0, 4, "\x89PNG"), 0);

  const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = In("socket.png");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const Outcome toSocket = Plughost({"render", Vex(), "--size", "32x16", "-o", socketPath});
  close(socketFd);
  EXPECT_EQ(toSocket.status, 1);
  EXPECT_NE(toSocket.err.find("it is a socket"), std::string::npos) << toSocket.err;
  EXPECT_TRUE(fs::is_socket(socketPath));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"pipe.png", "socket.png"}));
}

TEST_F(PlughostTest, TheOutputsExtensionPicksTheFormat) {
  struct Case {
    const char* name;
    std::string signature;  // the file's first bytes
  };
  const Case cases[] = {{"out.png", "\x89PNG"},
                        {"out.JPG", "\xFF\xD8\xFF"},
                        {"out.jpeg", "\xFF\xD8\xFF"},
                        {"out.bmp", "BM"},
                        // Uncompressed or run-length true colour, after an empty id and no map.
                        {"out.tga", std::string("\0\0", 2)},
                        {"noextension", "\x89PNG"}};
  for (const Case& c : cases) {
    const Outcome run = Plughost({"render", Vex(), "--size", "32x16", "-o", In(c.name)});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(FileText(In(c.name)).compare(0, c.signature.size(), c.signature), 0) << c.name;
  }
}

TEST_F(PlughostTest, APictureOverTheRenderersMaximumIsRefusedPlainly) {
  WritePicture(In("panorama.png"), 20000, 4, 128);
  const Outcome run = Plughost({"render", Vex(), In("panorama.png"), "-o", In("out.png")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is 20000x4, larger than this renderer's maximum of "), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(In("out.png")));
}

// An interrupt as a user causes one: Ctrl-C on a terminal signals the whole foreground process
// group (plughost, its ffmpegs, and the X server it started), SIGTERM and SIGHUP reach plughost.
// Whatever the moment, the old output stays, nothing new is left behind, and the exit status
// says which signal it was.
TEST_F(PlughostTest, InterruptsStopCleanlyWithTheSignalsExitStatus) {
  struct Case {
    const char* name;
    const char* signal;
    bool wholeGroup;
    int status;
  };
  const Case cases[] = {{"render", "INT", true, 130},
                        {"render", "TERM", false, 143},
                        {"video", "INT", true, 130},
                        {"video", "HUP", true, 129}};
  const std::string clip = In("long.mp4");
  const Outcome made = Execute({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=320x240:rate=30:duration=30", "-preset", "ultrafast",
                                "-pix_fmt", "yuv420p", clip});
  ASSERT_EQ(made.status, 0) << made.err;
  for (const Case& c : cases) {
    const std::string output = In(std::string("out.") + (c.name[0] == 'r' ? "png" : "mp4"));
    std::ofstream(output) << "old";
    std::vector<std::string> command = {PLUGHOST_PATH, c.name, Vex()};
    if (c.name[0] == 'r') {
      command.insert(command.end(), {"--size", "4096x4096", "-o", output});
    } else {
      command.insert(command.end(), {clip, output});
    }
    // Its own session and process group, with its own X server (no DISPLAY), as from a shell.
    std::string script = "env -u DISPLAY setsid";
    for (const std::string& word : command) script += " '" + word + "'";
    script += std::string(" 2>'") + In("stderr.txt") + "' & pid=$!; sleep 1.5; kill -" + c.signal +
              (c.wholeGroup ? " -$pid" : " $pid") + "; wait $pid; echo $?";
    const Outcome run = Execute({"sh", "-c", script});
    const std::string said = FileText(In("stderr.txt"));
    EXPECT_EQ(std::atoi(run.out.c_str()), c.status) << c.name << " " << c.signal << ": " << said;
    EXPECT_EQ(said.find("XIO"), std::string::npos) << said;
    EXPECT_EQ(FileText(output), "old") << c.name << " " << c.signal;
    for (const std::string& entry : FolderEntries(dir)) {
      EXPECT_EQ(entry.find(".partial"), std::string::npos) << entry;
    }
  }
}

// A module that crashes is named with the call it crashed in, whatever the command, and the
// crashing thread's frames follow, the module's marked; plughost ends as the signal would (128 +
// its number) but says so itself, and leaves no temporary file.
TEST_F(PlughostTest, AModuleCrashIsNamedWithItsCallAndLeavesNothingBehind) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
    int status;
    const char* frame;  // a frame line of the backtrace
  };
  const std::string output = In("out.png");
  const char* inIdentity =
      "plughost: the module crashed (SIGSEGV) in its identity query (QueryInfo)";
  const char* inWriter =
      "\nplughost:   #0 [module] PlughostCrashing.so: crashplugin::WriteThroughNowhere()+0x";
  const Case cases[] = {
      {{"info", CRASHING_MODULE_PATH}, inIdentity, 139, inWriter},
      {{"render", CRASHING_MODULE_PATH, "-o", output}, inIdentity, 139, inWriter},
      {{"render", ABORTING_MODULE_PATH, "--size", "8x6", "-o", output},
       "plughost: the module crashed (SIGABRT) in its frame drawing (DrawFrame)",
       134,
       " [module] PlughostProbe_ABORT_DRAW.so"},
  };
  for (const Case& c : cases) {
    std::ofstream(output) << "old";
    const Outcome run = Plughost(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.frame), std::string::npos) << run.err;
    EXPECT_EQ(FileText(output), "old") << c.args[0];
    for (const std::string& entry : FolderEntries(dir)) {
      EXPECT_EQ(entry.find(".partial"), std::string::npos) << entry;
    }
  }
}

// A module that never comes back from DrawFrame: after the first Ctrl-C plughost says where it
// is stuck; a second Ctrl-C ends it, and so does SIGTERM, at once once the call has run 2 s or
// within 2 s when sent earlier. The old output stays and no temporary file is left.
TEST_F(PlughostTest, AHungModuleIsNamedAndASecondInterruptOrSigtermEndsPlughost) {
  struct Case {
    const char* name;
    const char* afterDrawing;  // shell commands once the module has been in DrawFrame 0.5 s
    int status;
    const char* said;
  };
  const std::string waitForWarning = "for i in $(seq 100); do grep -q 'Ctrl-C again' '" +
                                     In("stderr.txt") + "' && break; sleep 0.1; done; ";
  const std::string inDraw = "the module has been in its frame drawing (DrawFrame) for ";
  const Case cases[] = {
      {"two Ctrl-C", nullptr, 130, nullptr},
      {"SIGTERM after 2 s", "sleep 2; kill -TERM $pid; ", 143,
       "plughost: ended by SIGTERM while the module was in its frame drawing (DrawFrame) for 2."},
      {"SIGTERM at once", "kill -TERM $pid; ", 143, "; SIGTERM ends plughost now"},
  };
  const std::string output = In("out.png");
  for (const Case& c : cases) {
    std::ofstream(output) << "old";
    const std::string steps = c.afterDrawing
                                  ? std::string(c.afterDrawing)
                                  : "kill -INT $pid; " + waitForWarning + "kill -INT $pid; ";
    // -v prints the renderer once the GL context is up; the first frame follows at once.
    const std::string script =
        std::string("setsid '") + PLUGHOST_PATH + "' render '" + HANGING_MODULE_PATH +
        "' --size 16x16 -v -o '" + output + "' 2>'" + In("stderr.txt") + "' & pid=$!; " +
        "for i in $(seq 100); do grep -q 'plughost: OpenGL' '" + In("stderr.txt") +
        "' && break; sleep 0.1; done; sleep 0.5; " + steps + "wait $pid; echo $?";
    const Outcome run = Execute({"timeout", "30", "sh", "-c", script});
    const std::string said = FileText(In("stderr.txt"));
    EXPECT_EQ(std::atoi(run.out.c_str()), c.status) << c.name << ": " << said;
    if (c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
    } else {
      EXPECT_NE(said.find("plughost: " + inDraw), std::string::npos) << c.name << ": " << said;
      EXPECT_NE(said.find("; Ctrl-C again ends plughost now"), std::string::npos) << said;
    }
    EXPECT_EQ(FileText(output), "old") << c.name;
    for (const std::string& entry : FolderEntries(dir)) {
      EXPECT_EQ(entry.find(".partial"), std::string::npos) << entry;
    }
  }
}

}  // namespace
