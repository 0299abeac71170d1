// plughost's command line as a user meets it: the top-level usage and help, unknown commands,
// every subcommand's help, the option forms (-v, --name=value, "--" ending the options,
// yes/no booleans) and each wrong use, with its exit status (0 success, 1 the run failed, 2 the
// command line is wrong) and the line that says what was wrong.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/plughost/PlughostRun.h"
#include "tools/plughost/cli/CommandLine.h"

namespace {

using namespace plughosttest;

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;  // $DIR is the test's folder, $VEX the effect, $PROBE the probe
  int status;
  std::vector<std::string> out;  // fragments of standard output ($DIR as above)
  std::vector<std::string> err;  // fragments of standard error
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << c.name;
}

std::string Expand(std::string text, const std::string& dir) {
  const std::pair<std::string, std::string> names[] = {
      {"$DIR", dir}, {"$VEX", Vex()}, {"$PROBE", PROBE_MODULE_PATH}};
  for (const auto& [key, value] : names) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

class PlughostCommandLine : public PlughostTest,
                            public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(PlughostCommandLine, AnswersWithItsStatusAndMessage) {
  const CommandLineCase& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Expand(arg, dir));
  const Outcome run = Plughost(args);
  EXPECT_EQ(run.status, c.status) << "stdout: " << run.out << "\nstderr: " << run.err;
  for (const std::string& fragment : c.out) {
    EXPECT_NE(run.out.find(Expand(fragment, dir)), std::string::npos)
        << "missing on stdout: " << Expand(fragment, dir) << "\nstdout: " << run.out;
  }
  for (const std::string& fragment : c.err) {
    EXPECT_NE(run.err.find(Expand(fragment, dir)), std::string::npos)
        << "missing on stderr: " << Expand(fragment, dir) << "\nstderr: " << run.err;
  }
}

const char kUsage[] = "usage: plughost COMMAND";

const CommandLineCase kCases[] = {
    // The top level.
    {"NoCommand", {}, 2, {}, {kUsage}},
    {"UnknownCommand", {"frobnicate"}, 2, {}, {kUsage, "plughost: unknown command 'frobnicate'"}},
    {"Help", {"help"}, 0, {kUsage, "bench MODULE", "Exit status"}, {}},
    {"DashDashHelp", {"--help"}, 0, {kUsage}, {}},
    {"DashH", {"-h"}, 0, {kUsage}, {}},
    {"HelpOfACommand", {"help", "render"}, 0, {"usage: plughost render MODULE", "--float"}, {}},
    {"HelpOfAnUnknownCommand",
     {"help", "frobnicate"},
     2,
     {},
     {"plughost: help: unknown command 'frobnicate'"}},
    {"HelpOfTwoCommands", {"help", "render", "video"}, 2, {}, {"plughost: help takes one"}},
    // Each subcommand's own help, whatever else is on the line.
    {"InfoHelp", {"info", "--help"}, 0, {"usage: plughost info MODULE"}, {}},
    {"RenderHelp", {"render", "-h", "$VEX"}, 0, {"usage: plughost render MODULE", "--float"}, {}},
    {"VideoHelp", {"video", "--help"}, 0, {"usage: plughost video MODULE", "--encode"}, {}},
    {"BenchHelp", {"bench", "--help"}, 0, {"usage: plughost bench MODULE", "--frames"}, {}},
    // Option forms.
    {"VerboseShowsTheRenderer",
     {"render", "$PROBE", "--size", "8x6", "-o", "$DIR/v.png", "-v"},
     0,
     {"wrote $DIR/v.png (8x6)"},
     {"plughost: OpenGL ", "[module] ProbePlugin: framebuffer of"}},
    {"NameEqualsValue",
     {"render", "$PROBE", "--size=8x6", "--output=$DIR/eq.png"},
     0,
     {"wrote $DIR/eq.png (8x6)"},
     {}},
    {"DoubleDashEndsTheOptions",
     {"info", "--", "-v"},
     1,
     {},
     {"plughost: cannot load module '-v'"}},
    {"YesTurnsABooleanOn",
     {"render", "$VEX", "--size", "8x6", "-o", "$DIR/y.png", "--print-values", "--set",
      "Invert=yes"},
     0,
     {"Invert = 1 (on)\n"},
     {}},
    {"NoTurnsABooleanOff",
     {"render", "$PROBE", "--size", "8x6", "-o", "$DIR/n.png", "--print-values", "--set",
      "Enabled=no"},
     0,
     {"Enabled = 0 (off)\n"},
     {}},
    // Wrong use.
    {"FlagGivenAValue",
     {"render", "$VEX", "-o", "$DIR/f.png", "--float=yes"},
     2,
     {},
     {"plughost: option --float takes no value"}},
    {"ValueMissingAtTheEnd",
     {"render", "$VEX", "-o"},
     2,
     {},
     {"plughost: option --output needs a value"}},
    {"RenderWithoutOutput", {"render", "$VEX"}, 2, {}, {"plughost: render needs -o OUTPUT"}},
    {"RenderWithoutModule", {"render"}, 2, {}, {"plughost: render needs a MODULE"}},
    {"SizeWithInputs",
     {"render", "$VEX", "$DIR/in.png", "--size", "8x6", "-o", "$DIR/s.png"},
     2,
     {},
     {"plughost: --size is for the built-in test picture only"}},
    {"SizeMalformed",
     {"render", "$VEX", "--size", "8by6", "-o", "$DIR/m.png"},
     2,
     {},
     {"plughost: --size '8by6': expected WxH"}},
    {"SizeOfZero",
     {"render", "$VEX", "--size", "0x6", "-o", "$DIR/z.png"},
     2,
     {},
     {"plughost: --size '0x6': expected WxH"}},
    {"BenchSizeMalformed",
     {"bench", "$VEX", "--size", "8x"},
     2,
     {},
     {"plughost: --size '8x': expected WxH"}},
    {"BenchFramesNotACount",
     {"bench", "$VEX", "--frames", "0"},
     2,
     {},
     {"plughost: --frames '0': expected a count from 1 to"}},
    // Typed options: each kind refuses a value with its one message, whichever command and
    // option declared it, before anything is loaded; --help still wins.
    {"TileMalformed",
     {"sheet", "$VEX", "--vary", "Invert", "--tile", "320", "-o", "$DIR/t.png"},
     2,
     {},
     {"plughost: --tile '320': expected WxH, e.g. 320x180"}},
    {"ColumnsBeyondTheLargest",
     {"sheet", "$VEX", "--vary", "Invert", "--columns", "65", "-o", "$DIR/c.png"},
     2,
     {},
     {"plughost: --columns '65': expected a count from 1 to 64"}},
    {"FramesWithASign",
     {"bench", "$VEX", "--frames", "+5"},
     2,
     {},
     {"plughost: --frames '+5': expected a count from 1 to 100000"}},
    {"FramesPastTheLargest",
     {"bench", "$VEX", "--frames", "18446744073709551617"},
     2,
     {},
     {"plughost: --frames '18446744073709551617': expected a count from 1 to 100000"}},
    {"EncodeEndsWithABackslash",
     {"video", "$VEX", "$DIR/in.mp4", "$DIR/out.mp4", "--encode", "-crf 18\\"},
     2,
     {},
     {"plughost: --encode: '-crf 18\\' ends with a lone backslash"}},
    {"HelpWinsOverARefusedValue",
     {"bench", "--size", "8by6", "--help"},
     0,
     {"usage: plughost bench MODULE"},
     {}},
    {"InfoOfTwoModules",
     {"info", "$VEX", "$VEX"},
     2,
     {},
     {"plughost: info takes exactly one MODULE"}},
    {"BenchWithoutModule", {"bench"}, 2, {}, {"plughost: bench takes exactly one MODULE"}},
    {"DurationWithAUnit",
     {"video", "$VEX", "$DIR/out.mp4", "--duration", "2s"},
     2,
     {},
     {"plughost: --duration '2s': expected seconds above 0, e.g. 2.5"}},
    {"RatePastTheLargest",
     {"video", "$VEX", "$DIR/out.mp4", "--rate", "1001"},
     2,
     {},
     {"plughost: --rate '1001': expected frames per second above 0 and at most 1000"}},
    // The host's clock: a tempo above 0 and at most 999 beats per minute, a time of 0 seconds
    // or more, each written in digits.
    {"TempoOfZero",
     {"render", "$VEX", "--tempo", "0", "-o", "$DIR/t.png"},
     2,
     {},
     {"plughost: --tempo '0': expected beats per minute above 0 and at most 999, e.g. 128"}},
    {"TempoPastTheMost",
     {"video", "$VEX", "$DIR/in.mp4", "$DIR/out.mp4", "--tempo", "999.5"},
     2,
     {},
     {"plughost: --tempo '999.5': expected beats per minute above 0 and at most 999"}},
    {"TempoNotFinite",
     {"render", "$VEX", "--tempo", "inf", "-o", "$DIR/t.png"},
     2,
     {},
     {"plughost: --tempo 'inf': expected beats per minute above 0 and at most 999"}},
    {"TempoNegative",
     {"render", "$VEX", "--tempo=-120", "-o", "$DIR/t.png"},
     2,
     {},
     {"plughost: --tempo '-120': expected beats per minute above 0 and at most 999"}},
    {"TimeNegative",
     {"render", "$VEX", "--time=-1", "-o", "$DIR/t.png"},
     2,
     {},
     {"plughost: --time '-1': expected seconds, 0 or more, e.g. 2.5"}},
    {"TimeNotFinite",
     {"render", "$VEX", "--time", "nan", "-o", "$DIR/t.png"},
     2,
     {},
     {"plughost: --time 'nan': expected seconds, 0 or more, e.g. 2.5"}},
    {"VideoWithoutOutput",
     {"video", "$VEX", "$DIR/in.mp4"},
     2,
     {},
     {"plughost: video needs OUTPUT, the video file to write after the input: plughost video "
      "MODULE INPUT OUTPUT.mp4"}},
    // Every size plughost draws at is held to the picture limits the reader has, at once.
    {"BenchSizeOverTheSideLimit",
     {"bench", "$VEX", "--size", "16x16385"},
     2,
     {},
     {"plughost: --size is 16x16385, larger than plughost's limit of 16384 pixels a side"}},
    {"VideoSizeOverThePixelLimit",
     {"video", "$VEX", "$DIR/out.mp4", "--duration", "1", "--size", "16384x8193"},
     2,
     {},
     {"plughost: --size is 16384x8193 (134234112 pixels), more than plughost's limit of "
      "134217728 pixels"}},
    {"SheetTileOverThePixelLimit",
     {"sheet", "$VEX", "--vary", "Blend=0..1:2", "--tile", "12000x12000", "-o", "$DIR/s.png"},
     2,
     {},
     {"plughost: --tile is 12000x12000 (144000000 pixels), more than plughost's limit of "
      "134217728 pixels"}},
    // The fastest tempo and time 0 pass their options: the run goes on to load the module.
    {"LargestTempoAndTimeZeroAreTaken",
     {"render", "$DIR/none.so", "--tempo", "999", "--time", "0", "-o", "$DIR/out.png"},
     1,
     {},
     {"plughost: cannot load module '$DIR/none.so'"}},
    // The largest size passes the option: the run goes on to load the module.
    {"LargestSizeIsTaken",
     {"render", "$DIR/none.so", "--size", "16384x8192", "-o", "$DIR/out.png"},
     1,
     {},
     {"plughost: cannot load module '$DIR/none.so'"}},
};

// --rate takes a rate as people write it and hands ffmpeg a fraction it reads exactly (the
// encoder's time base is its inverse).
TEST(PlughostFrameRate, ReadsWholeDecimalAndFractionalRates) {
  const std::pair<const char*, const char*> cases[] = {
      {"25", "25"},     {"29.97", "2997/100"}, {"30000/1001", "30000/1001"},
      {"30/1", "30"},   {"1000", "1000"},      {"0", nullptr},
      {"1/0", nullptr}, {"1.5/2", nullptr},    {"30fps", nullptr},
      {"", nullptr},    {"1000.5", nullptr},   {"-30", nullptr},
  };
  for (const auto& [text, expected] : cases) {
    std::string rate = "unchanged";
    EXPECT_EQ(plughost::ParseFrameRate(text, &rate), expected != nullptr) << text;
    EXPECT_EQ(rate, expected ? expected : "unchanged") << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlughostCommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
