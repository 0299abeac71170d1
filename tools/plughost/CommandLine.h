// plughost's command line: the exit statuses, the one-line failure report, and the shape of a
// subcommand. Each subcommand declares its arguments and options on a CLI11 app, so its --help
// lists exactly the options that exist; RunCommandLine reads the words, answers every wrong use
// with one line of reason and exit status 2, and runs the chosen subcommand.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace plughost {

// Exit statuses of every subcommand.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;       // the run failed: module, GL, input, output, ffmpeg
constexpr int kExitUsage = 2;         // the command line is wrong: options, parameters, values
constexpr int kExitDamagedInput = 3;  // the input was damaged; the output holds what decoded
// An interrupt answers 128 + the signal's number: InterruptedExitStatus() in platform/Terminal.h.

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
// `assignments` in order; `help` says what it sets in that subcommand.
void DeclareSetOption(CLI::App& command, std::vector<std::string>* assignments,
                      const std::string& help);

// Reads argv for the subcommands of `table` and runs the chosen one. `footer` ends the
// top-level help. Answers the process's exit status.
int RunCommandLine(int argc, char** argv, const std::vector<Subcommand>& table,
                   const std::string& footer);

// Prints "plughost: <message>" on standard error and returns `status`.
int Fail(int status, const std::string& message);

}  // namespace plughost
