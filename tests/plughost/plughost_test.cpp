// plughost driven as its users drive it: the built binary run on the built effect and on the
// tests' own modules, its files read back with stb and ffprobe. The parameter resolution is
// also run in-process against the loaded effect.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plughost/PlughostRun.h"
#include "tests/support/LoadedModule.h"
#include "tools/plughost/ParameterSettings.h"
#include "tools/plughost/Picture.h"
#include "tools/plughost/PluginModule.h"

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
  ASSERT_TRUE(plughost::WritePng(path, picture, &error)) << error;
}

Picture ReadBack(const std::string& path) {
  Picture picture;
  std::string error;
  EXPECT_TRUE(plughost::ReadPicture(path, &picture, &error)) << error;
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

// --- render -----------------------------------------------------------------------------------

TEST_F(PlughostTest, RenderWithBlendZeroGivesTheTestPictureBackUpright) {
  // Blend 0 draws the input unchanged, so this checks the whole road: the picture, the
  // flip on upload, the texture the plugin samples, and the flip on read-back.
  const Outcome run =
      Plughost({"render", Vex(), "--size", "96x54", "--set", "Blend=0", "-o", In("pass.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The summary line names the output path and its size; matching it also shows that --size
  // reached the render.
  EXPECT_NE(run.out.find("wrote " + In("pass.png") + " (96x54)"), std::string::npos);
  const Picture out = ReadBack(In("pass.png"));
  // MakeTestPicture at the same size is the reference. Blend 0 returns the input, so a flip
  // missing or doubled anywhere on the way shows as a large difference here.
  const Picture expected = plughost::MakeTestPicture(96, 54);
  ASSERT_EQ(out.width, 96u);
  ASSERT_EQ(out.height, 54u);
  // Largest difference between matching bytes, alpha included. A bound of 1 allows an off-by-one
  // in any byte but no visible change.
  int worst = 0;
  for (std::size_t i = 0; i < out.rgba.size(); ++i) {
    worst = std::max(worst, std::abs(int(out.rgba[i]) - int(expected.rgba[i])));
  }
  EXPECT_LE(worst, 1);
}

TEST_F(PlughostTest, RenderOfTheTestPictureIsTheGreenCharacterGrid) {
  // No --set is given, so every parameter keeps the default that info reports: Color Mode 0 (Green
  // Terminal) and Blend 1.
  const Outcome run = Plughost({"render", Vex(), "--size", "320x180", "-o", In("grid.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture out = ReadBack(In("grid.png"));
  ASSERT_EQ(out.width, 320u);
  ASSERT_EQ(out.height, 180u);
  // The input at the same size, used to count the pixels the effect changed.
  const Picture input = plughost::MakeTestPicture(320, 180);
  // Green Terminal: every pixel is a shade of (0.2, 1.0, 0.1); bright and dark cells both occur.
  std::size_t changed = 0, bright = 0, dark = 0;
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    const int r = out.rgba[i], g = out.rgba[i + 1], b = out.rgba[i + 2];
    // Every output colour is a shade of the green terminal colour, so green is never below red or
    // blue. ASSERT stops at the first bad pixel instead of reporting thousands.
    ASSERT_GE(g, r) << "pixel " << i / 4;
    ASSERT_GE(g, b) << "pixel " << i / 4;
    ASSERT_EQ(out.rgba[i + 3], 255);
    // Only red and green are compared. A pixel counts as changed when their summed difference from
    // the input exceeds 30.
    if (std::abs(r - input.rgba[i]) + std::abs(g - input.rgba[i + 1]) > 30) ++changed;
    if (g > 200) ++bright;
    if (g < 10) ++dark;
  }
  // The thresholds are fractions of the pixel count. At 320x180 that is 57600 pixels, so the test
  // needs more than 28800 changed, more than 1152 bright (g > 200) and more than 5760 dark (g <
  // 10).
  const std::size_t pixels = out.rgba.size() / 4;
  EXPECT_GT(changed, pixels / 2);
  EXPECT_GT(bright, pixels / 50);
  EXPECT_GT(dark, pixels / 10);
}

// The bool parameter decides whether --float is passed; the instantiation below names the two runs
// Rgba8 and Rgba16F.
class PlughostFramebufferTest : public PlughostTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlughostFramebufferTest, BlackInputGivesEmptyCellsEverywhere) {
  // A uniform black 40x30 input with no --size. The output must take the input's size.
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
    // The expected bytes come from the character colour times 0.03 times 255. Red 0.2 gives 1.53,
    // green 1.0 gives 7.65 and blue 0.1 gives 0.765, which round to 2, 8 and 1. A tolerance of 1
    // covers both framebuffer formats.
    ASSERT_NEAR(out.rgba[i], 2, 1) << "pixel " << i / 4;
    ASSERT_NEAR(out.rgba[i + 1], 8, 1) << "pixel " << i / 4;
    ASSERT_NEAR(out.rgba[i + 2], 1, 1) << "pixel " << i / 4;
    ASSERT_EQ(out.rgba[i + 3], 255);
  }
}

// Bool() runs the test once with false and once with true. The name generator labels the runs by
// framebuffer format.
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
  // Blend is never set, yet it must still print its default of 1, so parameters that were not set
  // are listed too.
  for (const char* line : {"Color Mode = 2 (White)\n", "Char Size = 0.5\n", "Invert = 0 (off)\n",
                           "Speed = 0.875\n", "Blend = 1\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  // And the picture shows it: white glyphs, 0.9 grey where lit.
  const Picture out = ReadBack(In("out.png"));
  // In White mode every pixel is grey, with R, G and B within 2 of each other. The brightest grey
  // must be about 0.9 * 255 = 229.5, so 230 within 2.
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

// Two inputs of different sizes go to one output folder, and Level ramps from 0 to 1 across them.
TEST_F(PlughostTest, SeveralInputsGoToAFolderWithRampsAndFrameTimes) {
  WritePicture(In("a.png"), 32, 24, 0);
  WritePicture(In("b.png"), 40, 30, 255);
  const Outcome run = Plughost({"render", PROBE_MODULE_PATH, In("a.png"), In("b.png"), "-o",
                                In("out"), "--set", "Level=0..1"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each progress line reads "[k/n] input -> output", and each output file in the folder takes its
  // input's file name.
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

// --- parameter resolution against the loaded effect --------------------------------------------

TEST(PlughostParameters, ResolveByTheModulesOwnNamesTypesAndElements) {
  plughost::PluginModule module;
  std::string error;
  // The effect is loaded into the test process through PluginModule, and ResolveSetting is then
  // called on its parameter list without running the binary.
  ASSERT_TRUE(module.Load(Vex(), &error)) << error;
  struct Case {
    const char* assignment;
    std::uint32_t id;
    float from, to;
    bool ramp;
  };
  // The cases cover names in any case and with spaces round '=', ids, element names, and plain
  // numbers, including 7, which no element has. They also cover booleans as words or digits,
  // values outside the 0..1 that info shows (1.5 and -0.5), FROM..TO ramps and a number with a
  // leading dot.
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
    plughost::ParameterSetting setting;
    ASSERT_TRUE(plughost::ResolveSetting(module.Parameters(), c.assignment, &setting, &error))
        << c.assignment << ": " << error;
    EXPECT_EQ(setting.parameter->id, c.id) << c.assignment;
    // Exact float equality holds because every expected value (0.25, 0.75, 1.5, -0.5 and the
    // integers) is exactly representable.
    EXPECT_EQ(setting.from, c.from) << c.assignment;
    EXPECT_EQ(setting.to, c.to) << c.assignment;
    EXPECT_EQ(setting.ramp, c.ramp) << c.assignment;
  }
  plughost::ParameterSetting ramp;
  ASSERT_TRUE(plughost::ResolveSetting(module.Parameters(), "Blend=1..0", &ramp, &error));
  // The expectations show ValueAt(frame, count) moving linearly over count - 1 steps. For 1..0
  // over 5 frames, frame 2 gives 1 - 2/4 = 0.5, frame 9 stays at 0, and a single frame gives the
  // start value.
  EXPECT_EQ(ramp.ValueAt(0, 5), 1.0f);
  EXPECT_EQ(ramp.ValueAt(2, 5), 0.5f);
  EXPECT_EQ(ramp.ValueAt(4, 5), 0.0f);
  EXPECT_EQ(ramp.ValueAt(9, 5), 0.0f);  // more frames than announced stay at the end value
  EXPECT_EQ(ramp.ValueAt(0, 1), 1.0f);
}

TEST(PlughostParameters, RefuseUnknownNamesAndValuesThatDoNotParse) {
  plughost::PluginModule module;
  std::string error;
  ASSERT_TRUE(module.Load(Vex(), &error)) << error;
  // Each case pairs a bad assignment with text its error must contain. "8" is one past the last
  // id, so it is reported as an unknown name. "nan" and an empty value both count as not a number.
  // A bad ramp end names the parameter, and the unknown-name, unknown-element and bad-boolean
  // messages list what is accepted.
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
    plughost::ParameterSetting setting;
    EXPECT_FALSE(plughost::ResolveSetting(module.Parameters(), c.first, &setting, &error))
        << c.first;
    // Substring matching lets the full message carry more text around the part that is checked.
    EXPECT_NE(error.find(c.second), std::string::npos) << c.first << ": " << error;
  }
}

// --- errors -----------------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // $DIR is the test's folder, $VEX the effect
  int status;
  std::vector<std::string> messages;  // $DIR as above
  // The FfmpegMissing case sets this to a folder that does not exist, so ffprobe cannot be found
  // on PATH.
  std::string path = "";              // PATH for the run, when not empty
};

// Every occurrence of $DIR is replaced first, then every occurrence of $VEX. For example,
// "$DIR/keep.png" with dir /tmp/x becomes /tmp/x/keep.png.
std::string Expand(std::string text, const std::string& dir) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"$DIR", dir}, {"$VEX", testhost::VexModulePath()}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// Googletest uses this PrintTo overload to show an ErrorCase in failure messages, so only the case
// name is printed instead of the struct's raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << c.name;
}

class PlughostErrorTest : public PlughostTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(PlughostErrorTest, FailsWithOneClearLineAndLeavesOutputsAlone) {
  const ErrorCase& c = GetParam();
  // These files exist before every case. notes.txt is a file that is neither picture, video nor
  // module, and keep.png and keep.mp4 hold "old", so any overwrite or truncation on failure would
  // show.
  std::ofstream(In("notes.txt")) << "not a picture, not a video, not a module\n";
  std::ofstream(In("keep.png")) << "old";
  std::ofstream(In("keep.mp4")) << "old";
  // Video cases need a real clip, so one is made before the folder snapshot and does not count as
  // a new file.
  if (c.args[0] == "video") MakeClip();
  const std::vector<std::string> before = FolderEntries(dir);
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Expand(arg, dir));

  const Outcome run = Plughost(args, c.path);
  EXPECT_EQ(run.status, c.status) << run.err;
  // One line of plughost's own (progress lines and the module's log may surround it).
  std::size_t ownLines = 0;
  std::istringstream lines(run.err);
  // rfind(prefix, 0) only matches at position 0, so this counts the lines that start with
  // "plughost: ". Exactly one must do so.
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

// As these cases expect, status 1 marks failures while running (loading, reading, creating,
// encoding) and status 2 marks command-line errors (unknown option, unknown parameter, unparsable
// value).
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
    {"InputNotAPicture",
     {"render", "$VEX", "$DIR/notes.txt", "-o", "$DIR/keep.png"},
     1,
     {"cannot read input '$DIR/notes.txt': "}},
    {"FfmpegMissing",
     {"video", "$VEX", "$DIR/clip.mp4", "$DIR/keep.mp4"},
     1,
     {"ffprobe not found: install ffmpeg"},
     "/nonexistent"},
    {"VideoInputNotAVideo",
     {"video", "$VEX", "$DIR/notes.txt", "$DIR/keep.mp4"},
     1,
     {"cannot read video '$DIR/notes.txt': "}},
    {"FfmpegCannotEncode",
     {"video", "$VEX", "$DIR/clip.mp4", "$DIR/keep.unknownformat"},
     1,
     {"ffmpeg could not encode '$DIR/keep.unknownformat': "}},
    {"UnknownOption",
     {"render", "$VEX", "-o", "$DIR/keep.png", "--colour"},
     2,
     {"unknown option '--colour'"}},
};

// Each run is named after its case, so these names must be unique, valid test names within the
// suite.
INSTANTIATE_TEST_SUITE_P(Cases, PlughostErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.name);
                         });

// --- video ------------------------------------------------------------------------------------

struct Probed {
  // The video stream's line with its leading "codec_type=video|" removed.
  std::string video;  // "width=..|height=..|nb_read_frames=.."
  bool audio = false;
};

// -count_frames makes ffprobe decode the streams to count their frames. compact=p=0 prints each
// stream as key=value pairs joined by '|'. substr(17) drops the 17 characters of
// "codec_type=video|", leaving "width=320|height=240|nb_read_frames=20". If several video streams
// are listed, the last one wins.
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
  // All frames are decoded to raw RGBA on stdout, so the size must be frames * width * height * 4.
  const Outcome run =
      Execute({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  return std::vector<std::uint8_t>(run.out.begin(), run.out.end());
}

// Mean absolute byte difference, alpha included, over the slice [frame * frameBytes, (frame + 1) *
// frameBytes). The callers first check that both vectors hold every frame.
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
  // Width, height and decoded frame count must match the source exactly, so no frame is dropped or
  // added.
  EXPECT_EQ(source.video, "width=320|height=240|nb_read_frames=20");
  EXPECT_EQ(result.video, source.video);
  EXPECT_TRUE(result.audio);

  // Blend runs from 1 (all characters) on the first frame to 0 (the source) on the last.
  const std::size_t frameBytes = 320 * 240 * 4;
  const std::vector<std::uint8_t> in = DecodeFrames(clip);
  const std::vector<std::uint8_t> out = DecodeFrames(In("out.mp4"));
  ASSERT_EQ(in.size(), 20 * frameBytes);
  ASSERT_EQ(out.size(), in.size());
  // The ramp is 1 on frame 0, 1 - 10/19 ≈ 0.47 on frame 10 and 0 on frame 19, so the difference
  // from the source falls from large to small. The bound of 6 leaves room for encoding loss.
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
  // The capture group holds the reported rate. The line gives the frame count and size even when
  // no file is written.
  const std::regex rate(R"(render only VEX ASCII: 20 frames, 320x240, ([0-9.]+) fps)");
  for (const std::vector<std::string>& command : commands) {
    const Outcome run = Plughost(command);
    ASSERT_EQ(run.status, 0) << run.err;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.out, found, rate)) << run.out;
    EXPECT_GT(std::stod(found[1].str()), 0.0) << run.out;
    // This is checked after each command, so the run that names out.mp4 must not create it either.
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
    // Centre pixel of a 320-wide frame, row 120 and column 160: (120 * 320 + 160) * 4 = 154240
    // bytes into the frame.
    const std::uint8_t* centre = &out[frame * frameBytes + (120 * 320 + 160) * 4];
    // At 10 fps, frame 15 is at 1.5 s, so red should be 0.5 * 255 = 127.5 and green 15/19 * 255 ≈
    // 201. A tolerance of 6 covers encoding loss.
    const double seconds = frame / 10.0;
    // Red: the fraction of the frame's time (10 fps); green: Level, 0 to 1 over 20 frames.
    EXPECT_NEAR(centre[0], (seconds - std::floor(seconds)) * 255.0, 6.0) << "frame " << frame;
    EXPECT_NEAR(centre[1], frame / 19.0 * 255.0, 6.0) << "frame " << frame;
  }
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

// The refusal cases run through the same error test, so each must also print exactly one plughost
// line and leave the folder and keep files untouched.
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
  // Only a.png is in the output folder: the picture already written stays, and nothing is written
  // for the refused one.
  EXPECT_EQ(FolderEntries(In("out")), std::vector<std::string>{"a.png"});
}

TEST_F(PlughostTest, VideoWithoutFramesIsAFailureAndWritesNothing) {
  // A stream header and no frame: ffprobe finds a 32x24 video, ffmpeg decodes nothing.
  std::ofstream(In("empty.y4m")) << "YUV4MPEG2 W32 H24 F10:1 Ip A1:1 C420jpeg\n";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"video", PROBE_MODULE_PATH, In("empty.y4m"), In("out.mkv")},
        std::vector<std::string>{"video", PROBE_MODULE_PATH, In("empty.y4m"), "--render-only"}}) {
    const Outcome run = Plughost(command);
    // Both the writing run and the render-only run must fail with status 1 and the same message.
    EXPECT_EQ(run.status, 1) << command.back();
    EXPECT_NE(run.err.find("plughost: no frames could be decoded from '" + In("empty.y4m") + "'"),
              std::string::npos)
        << run.err;
  }
  // Only the input file remains, so neither run left an output or a temporary file.
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"empty.y4m"});
}

TEST_F(PlughostTest, BenchTimesDrawFrameBesideTheCopy) {
  const Outcome run = Plughost(
      {"bench", PROBE_MODULE_PATH, "--size", "16x12", "--frames", "3", "--set", "Level=0.75"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The header gives the module name, size, framebuffer format and frame count. The timing lines
  // are checked only for their shape, because their numbers vary from run to run.
  EXPECT_NE(run.out.find("plughost bench: Plughost Probe, 16x12, RGBA8 framebuffer, 3 frames"),
            std::string::npos)
      << run.out;
  for (const char* pattern :
       {"\ninstance creation +[0-9.]+ ms\n",
        "\nDrawFrame +[0-9.]+ ms/frame median \\([0-9.]+ fps\\)\n",
        "\npass-through copy +[0-9.]+ ms/frame median", "\nratio +[0-9.]+x the copy\n"}) {
    EXPECT_TRUE(std::regex_search(run.out, std::regex(pattern))) << pattern << "\n" << run.out;
  }
}

// The module's own first-frame log line tells which framebuffer it was given.
TEST_F(PlughostTest, FloatGivesTheModuleAHalfFloatFramebuffer) {
  const std::string clip = MakeClip();
  const std::vector<std::vector<std::string>> commands = {
      {"render", PROBE_MODULE_PATH, "--size", "16x12", "-o", In("out.png")},
      {"video", PROBE_MODULE_PATH, clip, "--render-only"},
      {"bench", PROBE_MODULE_PATH, "--size", "16x12", "--frames", "1"},
  };
  // Each command is a copy, so the -v and --float added here do not carry over to the next
  // command. The false pass runs first, then --float is appended for the true pass.
  for (std::vector<std::string> command : commands) {
    command.push_back("-v");
    for (const bool floatTarget : {false, true}) {
      if (floatTarget) command.push_back("--float");
      const Outcome run = Plughost(command);
      ASSERT_EQ(run.status, 0) << command[0] << ": " << run.err;
      const std::string expected = floatTarget ? "framebuffer of 16-bit float channels"
                                               : "framebuffer of 8-bit normalized channels";
      // Under -v, the module's log lines appear on stderr with a "[module] " prefix.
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
  // ffprobe reads the codec of the first video stream, and csv=p=0 prints only the value and a
  // newline, so "ffv1\n" shows that the options reached the encoder.
  EXPECT_EQ(probed.out, "ffv1\n");
}

}  // namespace
