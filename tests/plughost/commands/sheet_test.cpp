// plughost sheet run as a user runs it: the probe module, whose tiles show the values it was
// sent, laid out as `plughost sheet --help` describes (8-pixel margins, a caption strip of
// 4 + 12 pixels per --vary under each tile); the effect on a picture of plughost's own render,
// to see the input scaled to cover the tile; and the --vary mistakes that are usage errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/LoadedModule.h"
#include "tools/glcontext/GLContext.h"
#include "tools/plughost/commands/SheetCaptions.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using plughost::Picture;

constexpr int kMargin = 8;
constexpr int kCaptionPerVary = 12;
constexpr int kCaptionPadding = 4;
constexpr int kBackground = 24;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome Plughost(std::vector<std::string> args) {
  static glcontext::HeadlessDisplay display;  // one display for every run
  std::string error;
  display.Ensure(&error);
  args.insert(args.begin(), PLUGHOST_PATH);
  Outcome run;
  std::string startError;
  if (!plughost::RunAndCollect(args, &run.out, &run.status, &run.err, &startError)) {
    run.err = "cannot start plughost: " + startError;
  }
  return run;
}

Picture Read(const std::string& path) {
  Picture picture;
  std::string error;
  EXPECT_TRUE(plughost::ReadPicture(path, plughost::PictureLimits{}, &picture, &error)) << error;
  return picture;
}

const std::uint8_t* At(const Picture& picture, int x, int y) {
  return &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
}

// Pixels in the rectangle that are not the sheet's background.
int InkIn(const Picture& picture, int left, int top, int width, int height) {
  int ink = 0;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      if (At(picture, x, y)[0] != kBackground) ++ink;
    }
  }
  return ink;
}

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("sheet_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string File(const std::string& name) const { return (folder / name).string(); }

  fs::path folder;
};

// Level across, Mode down: each tile's clear colour is the probe's green = Level, blue = Mode,
// its lowest quarter white; every caption strip carries text, and different values read
// differently.
TEST_F(SheetTest, GridOfTwoVariesPutsEachValueInItsTileWithACaption) {
  const std::string sheet = File("grid.png");
  const Outcome run = Plughost({"sheet", PROBE_MODULE_PATH, "--vary", "Level=0..1:3", "--vary",
                                "Mode", "--tile", "96x32", "-o", sheet});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("9 tiles"), std::string::npos) << run.out;
  const Picture picture = Read(sheet);
  const int caption = kCaptionPadding + 2 * kCaptionPerVary;
  ASSERT_EQ(picture.width, static_cast<std::uint32_t>(kMargin + 3 * (96 + kMargin)));
  ASSERT_EQ(picture.height, static_cast<std::uint32_t>(kMargin + 3 * (32 + caption + kMargin)));

  std::vector<std::uint8_t> firstCaptions[3];
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      const int left = kMargin + column * (96 + kMargin);
      const int top = kMargin + row * (32 + caption + kMargin);
      const std::uint8_t* upper = At(picture, left + 20, top + 4);
      EXPECT_NEAR(upper[1], column * 127.5, 1.5);           // Level 0, 0.5, 1
      EXPECT_NEAR(upper[2], row * 127.5, 1.5);              // Mode Low, Mid, High
      EXPECT_EQ(At(picture, left + 20, top + 30)[0], 255);  // the white quarter, at the bottom
      EXPECT_EQ(At(picture, left - 4, top + 4)[0], kBackground);  // the margin
      EXPECT_GT(InkIn(picture, left, top + 32, 96, caption), 40);
      if (row == 0) {
        for (int y = top + 32; y < top + 32 + kCaptionPadding + kCaptionPerVary; ++y) {
          firstCaptions[column].insert(firstCaptions[column].end(), At(picture, left, y),
                                       At(picture, left + 96, y));
        }
      }
    }
  }
  EXPECT_NE(firstCaptions[0], firstCaptions[1]);
  EXPECT_NE(firstCaptions[1], firstCaptions[2]);
}

// NAME alone takes every element of an option and both values of a boolean; --columns wraps.
TEST_F(SheetTest, NameAloneListsEveryValue) {
  struct Case {
    std::vector<std::string> args;
    int columns, rows;
    std::vector<std::vector<int>> greenBlue;  // per tile, in reading order
  } cases[] = {
      {{"--vary", "Mode"}, 3, 1, {{64, 0}, {64, 128}, {64, 255}}},
      {{"--vary", "Mode", "--columns", "2"}, 2, 2, {{64, 0}, {64, 128}, {64, 255}}},
      {{"--vary", "Enabled"}, 2, 1, {{0, 0}, {64, 128}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.args[1] + (test.args.size() > 2 ? " --columns" : ""));
    const std::string sheet = File("values.png");
    std::vector<std::string> args = {"sheet", PROBE_MODULE_PATH, "--tile", "24x16", "-o", sheet};
    args.insert(args.end(), test.args.begin(), test.args.end());
    const Outcome run = Plughost(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = Read(sheet);
    const int caption = kCaptionPadding + kCaptionPerVary;
    ASSERT_EQ(picture.width, static_cast<std::uint32_t>(kMargin + test.columns * (24 + kMargin)));
    ASSERT_EQ(picture.height,
              static_cast<std::uint32_t>(kMargin + test.rows * (16 + caption + kMargin)));
    for (std::size_t i = 0; i < test.greenBlue.size(); ++i) {
      const int left = kMargin + static_cast<int>(i % test.columns) * (24 + kMargin);
      const int top = kMargin + static_cast<int>(i / test.columns) * (16 + caption + kMargin);
      const std::uint8_t* pixel = At(picture, left + 12, top + 2);
      EXPECT_NEAR(pixel[1], test.greenBlue[i][0], 1.5) << "tile " << i;
      EXPECT_NEAR(pixel[2], test.greenBlue[i][1], 1.5) << "tile " << i;
    }
  }
}

// An option takes nothing between its elements: stepped values land on the nearest element.
TEST_F(SheetTest, RangesOverAnOptionLandOnItsElements) {
  struct Case {
    const char* vary;
    std::vector<int> blue;  // per tile: the probe's blue is the Mode value it received
  } cases[] = {
      {"Mode=0..0.8:2", {0, 255}},
      {"Mode=0.1..0.9:3", {0, 128, 255}},
      {"Mode=High..Low:3", {255, 128, 0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.vary);
    const std::string sheet = File("snap.png");
    const Outcome run =
        Plughost({"sheet", PROBE_MODULE_PATH, "--tile", "24x16", "-o", sheet, "--vary", test.vary});
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = Read(sheet);
    for (std::size_t i = 0; i < test.blue.size(); ++i) {
      const int left = kMargin + static_cast<int>(i) * (24 + kMargin);
      EXPECT_NEAR(At(picture, left + 12, kMargin + 2)[2], test.blue[i], 1.5) << "tile " << i;
    }
  }
}

// A caption names a boolean off/on and an option by its element alone, whatever number the
// module's display text gives; other parameters keep the module's text.
TEST(SheetCaptionTest, NamesValuesAsTheCommandLineDoes) {
  client::ParameterInfo boolean;
  boolean.type = ParamTypeBoolean;
  client::ParameterInfo option;
  option.type = ParamTypeOption;
  option.elements = {{"Green Terminal", 0.0f}, {"White", 2.0f}};
  client::ParameterInfo number;
  number.type = ParamTypeUnitFloat;
  const struct {
    const client::ParameterInfo* parameter;
    float value;
    const char* moduleText;
    const char* caption;
  } cases[] = {
      {&boolean, 0.0f, "0.000000", "off"},
      {&boolean, 1.0f, "1.000000", "on"},
      {&option, 0.0f, "0.000000", "Green Terminal"},
      {&option, 2.0f, "", "White"},
      {&option, 1.0f, "1.000000", "1.000000"},  // between the elements: the module's text
      {&number, 0.3f, "0.30", "0.30"},
      {&number, 0.3f, "", "0.3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plughost::CaptionValue(*c.parameter, c.value, c.moduleText), c.caption)
        << c.moduleText;
  }
}

// A caption too wide for its tile is cut at a character and ends with "...": whatever the
// width, what is drawn fits, and is either the whole text or a start of it with the dots.
TEST(SheetCaptionTest, ACutCaptionFitsAndEndsWithAnEllipsis) {
  const std::string text = "Color Mode: Green Terminal";
  const std::uint32_t whole = plughost::CaptionWidth(text);
  for (const std::uint32_t scale : {1u, 2u}) {
    for (std::uint32_t width = 0; width <= whole * scale + 2; ++width) {
      SCOPED_TRACE("width " + std::to_string(width) + ", scale " + std::to_string(scale));
      const std::string shown = plughost::FitCaption(text, width, scale);
      EXPECT_LE(plughost::CaptionWidth(shown) * scale, width);
      if (width >= whole * scale) {
        EXPECT_EQ(shown, text);
      } else if (shown.size() > 3) {
        ASSERT_EQ(shown.substr(shown.size() - 3), "...");
        const std::string start = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(text.rfind(start, 0), 0u) << shown;
        EXPECT_NE(start.back(), ' ') << shown;
      } else {
        EXPECT_EQ(std::string("...").rfind(shown, 0), 0u) << shown;
      }
    }
  }
  EXPECT_EQ(plughost::FitCaption(text, 39, 1), "Color...");  // --tile 40x30
}

// The input is scaled to cover the tile and centred: with Blend 0 the effect shows its input,
// so an 80x40 picture in a 20x20 tile is its middle 40x40 at half size.
TEST_F(SheetTest, InputCoversTheTileCentred) {
  const std::string input = File("input.png");
  ASSERT_EQ(Plughost({"render", testsupport::VexModulePath(), "--size", "80x40", "--set", "Blend=0",
                      "-o", input})
                .status,
            0);
  const std::string sheet = File("cover.png");
  const Outcome run = Plughost({"sheet", testsupport::VexModulePath(), input, "--set", "Blend=0",
                                "--vary", "Invert", "--tile", "20x20", "-o", sheet});
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture source = Read(input);
  const Picture picture = Read(sheet);
  ASSERT_EQ(source.width, 80u);
  int worst = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) sum += At(source, 20 + 2 * x + dx, 2 * y + dy)[c];
        }
        const int shown = At(picture, kMargin + x, kMargin + y)[c];
        worst = std::max(worst, std::abs(shown - (sum + 2) / 4));
      }
    }
  }
  EXPECT_LE(worst, 2);
}

TEST_F(SheetTest, WrongVaryIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {},                                             // no --vary
      {"--vary", "Nothing=0..1:3"},                   // no such parameter
      {"--vary", "Level=0..1"},                       // no count
      {"--vary", "Level=0..1:0"},                     // count out of range
      {"--vary", "Level=0..1:65"},                    //
      {"--vary", "Level=0.5:3"},                      // no range for three values
      {"--vary", "Level"},                            // a float has no elements to list
      {"--vary", "Caption=a..b:2"},                   // text
      {"--vary", "Level=0..1:2", "--vary", "level"},  // the same parameter twice
      {"--vary", "Level=0..1:2", "--vary", "Mode", "--vary", "Enabled"},  // three
      {"--vary", "Mode", "--set", "Level=0..1"},                          // a ramp in --set
      {"--vary", "Level=0...1:3"},    // three dots: a typo, not 0 to .1
      {"--vary", "Mode=0..1:5"},      // five steps over three elements would repeat one
      {"--vary", "Enabled=0..1:3"},   // a boolean is off or on
      {"--vary", "Mode=Low..Mid:3"},  // two elements in the range
  };
  for (const std::vector<std::string>& extra : cases) {
    std::string shown;
    for (const std::string& word : extra) shown += word + " ";
    SCOPED_TRACE(shown);
    const std::string sheet = File("wrong.png");
    std::vector<std::string> args = {"sheet", PROBE_MODULE_PATH, "-o", sheet};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome run = Plughost(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("plughost: ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(sheet));
  }
}

}  // namespace
