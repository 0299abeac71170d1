// plughost's command line: the exit statuses, the one-line failure report, the shape of a
// subcommand and its typed options. Each subcommand declares its arguments and options on a
// CLI11 app, so its --help lists exactly the options that exist; RunCommandLine reads the words,
// answers every wrong use with one line of reason and exit status 2, and runs the subcommand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace plughost {

// Exit statuses of every subcommand.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;       // the run failed: module, GL, input, output, ffmpeg
constexpr int kExitUsage = 2;         // the command line is wrong: options, parameters, values
constexpr int kExitDamagedInput = 3;  // the input was damaged; the output holds what decoded
// An interrupt answers 128 + the signal's number: InterruptedExitStatus() in platform/Signals.h.

// What every subcommand is given besides its own declarations.
struct CommonOptions {
  bool verbose = false;  // -v, --verbose: the module's log lines
  // Every argument word given, also those beyond the declared arguments (which stay unread),
  // so that a run can say the count is wrong in its own words.
  std::size_t argumentWords = 0;
};

// Runs a declared subcommand once its command line has been read into the declared variables.
using CommandRun = std::function<int(const CommonOptions&)>;

struct Subcommand {
  const char* name;
  const char* summary;  // one line for the top-level list
  // Declares the description, arguments (positionals, in order) and options on `command`
  // (arguments and options it cannot run without are marked required(): the usage line shows
  // them bare, and the run itself says what is missing). Answers the run, which reads the
  // variables the declarations write into.
  CommandRun (*declare)(CLI::App& command);
};

// Declares --set NAME=VALUE on `command`, given any number of times, each value appended to
// `assignments` in order (null: kept only as the option's results); `help` says what it sets in
// that subcommand.
CLI::Option* DeclareSetOption(CLI::App& command, std::vector<std::string>* assignments,
                              const std::string& help);

// Typed options. Each reads and checks its value while the command line is read, so the run
// gets it ready to use; a value that does not parse is refused there, with the one message of
// its type and exit status 2. Each answers the declared option (count() says whether it was
// given) and leaves the variable as it was when the option is not given.

// A size in pixels, both sides above 0.
struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// NAME WxH. Refused: "NAME 'TEXT': expected WxH, e.g. EXAMPLE", and a size beyond plughost's
// picture limits with SizeRefusal's line ("NAME is WxH (N pixels), more than ...").
CLI::Option* DeclareSizeOption(CLI::App& command, const std::string& name, PixelSize* size,
                               const std::string& example, const std::string& help);

// NAME N, a whole number from 1 to `largest` written in digits alone. Refused: "NAME 'TEXT':
// expected a count from 1 to LARGEST", or with kAnyCount "NAME 'TEXT': expected a whole number
// above 0".
constexpr std::size_t kAnyCount = SIZE_MAX;
CLI::Option* DeclareCountOption(CLI::App& command, const std::string& name, std::size_t* count,
                                std::size_t largest, const std::string& help);
// The rule DeclareCountOption reads by, for counts inside other values (--vary's N).
bool ParseCount(const std::string& text, std::size_t largest, std::size_t* count);

// NAME S, a time in seconds above 0 written in digits with at most one decimal point ("2",
// "0.5"). Refused: "NAME 'TEXT': expected seconds above 0, e.g. 2.5".
CLI::Option* DeclareSecondsOption(CLI::App& command, const std::string& name, double* seconds,
                                  const std::string& help);
// --time SECONDS, a host time of 0 seconds or more, written as DeclareSecondsOption's are.
// Refused: "--time 'TEXT': expected seconds, 0 or more, e.g. 2.5".
CLI::Option* DeclareTimeOption(CLI::App& command, double* seconds, const std::string& help);
// --tempo BPM, beats per minute above 0 and at most kMostBeatsPerMinute (HostClock.h), written
// in digits with at most one decimal point ("128", "92.5"). The help ends with the default:
// the variable's value when declared, or none sent when that is 0. Refused: "--tempo 'TEXT':
// expected beats per minute above 0 and at most 999, e.g. 128".
CLI::Option* DeclareTempoOption(CLI::App& command, float* beatsPerMinute, const std::string& help);
// NAME RATE, frames per second above 0 and at most kLargestFrameRate: a whole or decimal
// number, or a fraction of whole numbers as ffmpeg writes rates ("30", "29.97", "30000/1001").
// `rate` receives it as a fraction ffmpeg reads exactly ("2997/100" for "29.97"). Refused:
// "NAME 'TEXT': expected frames per second above 0 and at most 1000, e.g. 30 or 30000/1001".
constexpr double kLargestFrameRate = 1000.0;
CLI::Option* DeclareRateOption(CLI::App& command, const std::string& name, std::string* rate,
                               const std::string& help);
// The rule DeclareRateOption reads by.
bool ParseFrameRate(const std::string& text, std::string* rate);

// NAME "TEXT": words split as a shell splits them (SplitOptions). Refused: "NAME: REASON" for
// an unclosed quote or a lone backslash at the end.
CLI::Option* DeclareWordsOption(CLI::App& command, const std::string& name,
                                std::vector<std::string>* words, const std::string& help);

// Reads argv for the subcommands of `table` and runs the chosen one. `footer` ends the
// top-level help. Answers the process's exit status.
int RunCommandLine(int argc, char** argv, const std::vector<Subcommand>& table,
                   const std::string& footer);

// Prints "plughost: <message>" on standard error and returns `status`.
int Fail(int status, const std::string& message);

}  // namespace plughost
