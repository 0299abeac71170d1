#include "tools/plughost/cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "VexVersion.h"
#include "tools/plughost/chain/HostClock.h"
#include "tools/plughost/cli/Progress.h"
#include "tools/plughost/ffmpeg/EncodeOptions.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/PlughostIdentity.h"
#include "tools/plughost/platform/Signals.h"

namespace plughost {

namespace {

// A typed option's value that does not parse, with the one line that says so.
class OptionRefused : public CLI::ParseError {
 public:
  explicit OptionRefused(const std::string& message)
      : CLI::ParseError("OptionRefused", message, kExitUsage) {}
};

// An option given more than once keeps every value (--set, --vary); any other keeps the last.
bool IsRepeatable(const CLI::Option& option) {
  return option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
}

bool IsFlag(const CLI::Option& option) {
  return option.get_items_expected_max() == 0;
}

// "-o OUTPUT", or "--vary NAME=A..B:N" for an option without a one-letter form.
std::string ShortestForm(const CLI::Option& option) {
  const std::string name = option.get_snames().empty() ? "--" + option.get_lnames().front()
                                                       : "-" + option.get_snames().front();
  return IsFlag(option) ? name : name + " " + option.get_type_name();
}

// "render MODULE [INPUT...] -o OUTPUT": the subcommand, its arguments, and the options it cannot
// run without, from the declarations.
std::string Synopsis(const CLI::App& command) {
  std::string text = command.get_name();
  for (const CLI::Option* argument :
       command.get_options([](const CLI::Option* option) { return option->get_positional(); })) {
    std::string name = argument->get_name(true, false);
    if (argument->get_expected_max() > 1) name += "...";
    text += " " + (argument->get_required() ? name : "[" + name + "]");
  }
  for (const CLI::Option* option : command.get_options([](const CLI::Option* option) {
         return option->nonpositional() && option->get_required();
       })) {
    text += " " + ShortestForm(*option);
    if (IsRepeatable(*option)) text += " [--" + option->get_lnames().front() + " ...]";
  }
  return text;
}

// A subcommand's --help: the usage line, the description, then every declared argument and
// option with its description.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    column_width(26);
    label("Positionals", "Arguments");
  }

  std::string make_help(const CLI::App* command, std::string, CLI::AppFormatMode) const override {
    std::string text = "usage: plughost " + Synopsis(*command) + " [options]\n";
    if (!command->get_description().empty()) text += "\n" + command->get_description() + "\n";
    text += make_positionals(command);
    text += make_groups(command, CLI::AppFormatMode::Normal);
    if (!command->get_footer().empty()) text += "\n" + command->get_footer();
    return text;
  }

  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    if (positional) return option->get_name(true, false);
    std::string names;
    for (const std::string& name : option->get_snames()) names += "-" + name + ", ";
    if (names.empty()) names = "    ";
    for (const std::string& name : option->get_lnames()) names += "--" + name + ", ";
    names.resize(names.size() - 2);
    return names;
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_positional()) return option->get_expected_max() > 1 ? " ..." : "";
    if (IsFlag(*option)) return "";
    return " " + option->get_type_name() + (IsRepeatable(*option) ? " (repeatable)" : "");
  }
};

std::string TopLevelHelp(const std::vector<std::unique_ptr<CLI::App>>& commands,
                         const std::vector<Subcommand>& table, const std::string& footer) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (std::size_t i = 0; i < table.size(); ++i) {
    rows.emplace_back(Synopsis(*commands[i]), table[i].summary);
  }
  rows.emplace_back("--version", "plughost's version");
  // The summaries line up after the synopses; a synopsis too long for that takes a line alone.
  constexpr std::size_t kWidestAligned = 36;
  std::size_t width = 0;
  for (const auto& row : rows) {
    if (row.first.size() <= kWidestAligned) width = std::max(width, row.first.size());
  }
  const std::string indent(2 + width + 3, ' ');
  std::string text =
      "usage: plughost COMMAND [ARGS...]   (plughost COMMAND --help for details)\n\n";
  for (const auto& [synopsis, summary] : rows) {
    text += "  " + synopsis;
    text +=
        synopsis.size() <= width ? std::string(width + 3 - synopsis.size(), ' ') : "\n" + indent;
    text += summary + "\n";
  }
  return text + "\n" + footer;
}

// Declares one subcommand: its own arguments and options, then the ones every subcommand has.
std::unique_ptr<CLI::App> Declare(const Subcommand& entry, CommonOptions* common, CommandRun* run) {
  auto command = std::make_unique<CLI::App>("", entry.name);
  command->formatter(std::make_shared<HelpFormatter>());
  command->set_help_flag();
  // Unknown options are collected, not thrown, so that the report can name the first one.
  command->allow_extras();
  // The same options on every platform: a word starting with '/' is a path, also on Windows.
  command->allow_windows_style_options(false);
  command->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  command->option_defaults()->disable_flag_override();
  *run = entry.declare(*command);
  command->add_flag("-v,--verbose", common->verbose, "show the module's log lines");
  command->set_help_flag("-h,--help", "show this help");
  return command;
}

// The option an ArgumentMismatch is about: CLI11 starts its message with the option's name
// ("--output: 1 required OUTPUT missing", "float was given a disallowed flag override").
const CLI::Option* MismatchedOption(const CLI::App& command, const std::string& message) {
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      if (message.rfind("--" + name + ":", 0) == 0 || message.rfind(name + " ", 0) == 0) {
        return option;
      }
    }
  }
  return nullptr;
}

// Reads `args` into the declarations of `command`; on a wrong command line answers the line
// that says what is wrong (and false). Arguments or options marked required that are missing
// are left for the run to name in its own words.
bool Read(CLI::App& command, const std::vector<std::string>& args, CommonOptions* common,
          bool* help, std::string* error) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    command.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    *help = true;
    return true;
  } catch (const CLI::RequiredError&) {
    // Everything given was read; the run says what is missing.
  } catch (const CLI::ArgumentMismatch& mismatch) {
    const CLI::Option* option = MismatchedOption(command, mismatch.what());
    if (!option) {
      *error = mismatch.what();
    } else {
      *error = "option --" + option->get_lnames().front() +
               (IsFlag(*option) ? " takes no value" : " needs a value");
    }
    return false;
  } catch (const CLI::ParseError& wrong) {
    // Typed options are read before the help flag is looked at; --help still wins.
    if (command.get_help_ptr() && command.get_help_ptr()->count() > 0) {
      *help = true;
      return true;
    }
    *error = wrong.what();
    return false;
  }
  bool optionsEnded = false;
  for (const std::string& word : command.remaining()) {
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      *error = "unknown option '" + word + "' (see --help)";
      return false;
    } else {
      ++common->argumentWords;
    }
  }
  for (const CLI::Option* argument :
       command.get_options([](const CLI::Option* option) { return option->get_positional(); })) {
    common->argumentWords += argument->count();
  }
  return true;
}

// `plughost help NAME`: the same text as `plughost NAME --help`.
int PrintCommandHelp(const std::string& name, int extraWords,
                     const std::vector<std::unique_ptr<CLI::App>>& commands,
                     const std::vector<Subcommand>& table) {
  if (extraWords > 0) return Fail(kExitUsage, "help takes one command name");
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (name != table[i].name) continue;
    std::fputs(commands[i]->help().c_str(), stdout);
    return kExitSuccess;
  }
  return Fail(kExitUsage, "help: unknown command '" + name + "' (plughost help lists them)");
}

}  // namespace

int RunCommandLine(int argc, char** argv, const std::vector<Subcommand>& table,
                   const std::string& footer) {
  std::vector<std::unique_ptr<CLI::App>> commands;
  std::vector<CommandRun> runs(table.size());
  CommonOptions common;
  for (std::size_t i = 0; i < table.size(); ++i) {
    commands.push_back(Declare(table[i], &common, &runs[i]));
  }
  if (argc < 2) {
    std::fputs(TopLevelHelp(commands, table, footer).c_str(), stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "help" && argc > 2) return PrintCommandHelp(argv[2], argc - 3, commands, table);
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(TopLevelHelp(commands, table, footer).c_str(), stdout);
    return kExitSuccess;
  }
  if (name == "--version") {
    std::printf("plughost %s (%s)\n", kHostVersion, VEX_PRODUCT_NAME);
    return kExitSuccess;
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (name != table[i].name) continue;
    CLI::App& command = *commands[i];
    bool help = false;
    std::string error;
    if (!Read(command, std::vector<std::string>(argv + 2, argv + argc), &common, &help, &error)) {
      return Fail(kExitUsage, error);
    }
    if (help) {
      std::fputs(command.help().c_str(), stdout);
      return kExitSuccess;
    }
    // From the start, so that an interrupt during loading or start-up also ends cleanly, and a
    // module that crashes while it loads is named.
    CatchInterrupts();
    ReportCrashes();
    const int status = runs[i](common);
    return InterruptRequested() ? InterruptedExitStatus() : status;
  }
  std::fputs(TopLevelHelp(commands, table, footer).c_str(), stderr);
  return Fail(kExitUsage, "unknown command '" + name + "'");
}

CLI::Option* DeclareSetOption(CLI::App& command, std::vector<std::string>* assignments,
                              const std::string& help) {
  CLI::Option* option = assignments ? command.add_option("--set", *assignments, help)
                                    : command.add_option("--set", help);
  return option->type_name("NAME=VALUE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
}

CLI::Option* DeclareSizeOption(CLI::App& command, const std::string& name, PixelSize* size,
                               const std::string& example, const std::string& help) {
  auto read = [name, size, example](const std::string& text) {
    if (!ParseSize(text, &size->width, &size->height)) {
      throw OptionRefused(name + " '" + text + "': expected WxH, e.g. " + example);
    }
    // Refused here, at once, rather than after a display and a renderer are started.
    const std::string tooLarge = SizeRefusal(name, size->width, size->height, PictureLimits{});
    if (!tooLarge.empty()) throw OptionRefused(tooLarge);
  };
  return command.add_option_function<std::string>(name, read, help)->type_name("WxH");
}

bool ParseCount(const std::string& text, std::size_t largest, std::size_t* count) {
  if (text.empty()) return false;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    if (value > (SIZE_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    if (value > largest) return false;
  }
  if (value == 0) return false;
  *count = value;
  return true;
}

CLI::Option* DeclareCountOption(CLI::App& command, const std::string& name, std::size_t* count,
                                std::size_t largest, const std::string& help) {
  auto read = [name, count, largest](const std::string& text) {
    if (!ParseCount(text, largest, count)) {
      throw OptionRefused(name + " '" + text + "': expected " +
                          (largest == kAnyCount ? std::string("a whole number above 0")
                                                : "a count from 1 to " + std::to_string(largest)));
    }
  };
  return command.add_option_function<std::string>(name, read, help)->type_name("N");
}

namespace {

// Digits with at most one decimal point and a digit somewhere: the numerator and denominator
// of the value as whole numbers ("2.50" is 250/100). False for anything else, or more digits
// than a double holds exactly.
bool ParseDecimal(const std::string& text, double* numerator, double* denominator) {
  constexpr std::size_t kMostDigits = 15;
  double whole = 0.0, scale = 1.0;
  std::size_t digits = 0;
  bool point = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > kMostDigits) return false;
    whole = whole * 10.0 + (c - '0');
    if (point) scale *= 10.0;
  }
  if (digits == 0) return false;
  *numerator = whole;
  *denominator = scale;
  return true;
}

std::string WholeNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

CLI::Option* DeclareSecondsOption(CLI::App& command, const std::string& name, double* seconds,
                                  const std::string& help) {
  auto read = [name, seconds](const std::string& text) {
    double numerator = 0.0, denominator = 1.0;
    if (!ParseDecimal(text, &numerator, &denominator) || numerator <= 0.0) {
      throw OptionRefused(name + " '" + text + "': expected seconds above 0, e.g. 2.5");
    }
    *seconds = numerator / denominator;
  };
  return command.add_option_function<std::string>(name, read, help)->type_name("SECONDS");
}

CLI::Option* DeclareTimeOption(CLI::App& command, double* seconds, const std::string& help) {
  auto read = [seconds](const std::string& text) {
    double numerator = 0.0, denominator = 1.0;
    if (!ParseDecimal(text, &numerator, &denominator)) {
      throw OptionRefused("--time '" + text + "': expected seconds, 0 or more, e.g. 2.5");
    }
    *seconds = numerator / denominator;
  };
  return command.add_option_function<std::string>("--time", read, help)->type_name("SECONDS");
}

CLI::Option* DeclareTempoOption(CLI::App& command, float* beatsPerMinute, const std::string& help) {
  auto read = [beatsPerMinute](const std::string& text) {
    double numerator = 0.0, denominator = 1.0;
    if (!ParseDecimal(text, &numerator, &denominator) || numerator <= 0.0 ||
        numerator / denominator > kMostBeatsPerMinute) {
      throw OptionRefused("--tempo '" + text + "': expected beats per minute above 0 and at most " +
                          WholeNumber(kMostBeatsPerMinute) + ", e.g. 128");
    }
    *beatsPerMinute = static_cast<float>(numerator / denominator);
  };
  char fallback[48] = " (default: no tempo sent)";
  if (*beatsPerMinute > 0.0f) {
    std::snprintf(fallback, sizeof fallback, " (default %g)", static_cast<double>(*beatsPerMinute));
  }
  return command.add_option_function<std::string>("--tempo", read, help + fallback)
      ->type_name("BPM");
}

bool ParseFrameRate(const std::string& text, std::string* rate) {
  const std::size_t slash = text.find('/');
  double numerator = 0.0, denominator = 1.0;
  if (slash == std::string::npos) {
    if (!ParseDecimal(text, &numerator, &denominator)) return false;
  } else {
    double ignored = 1.0, below = 1.0;
    const std::string top = text.substr(0, slash), bottom = text.substr(slash + 1);
    if (top.find('.') != std::string::npos || bottom.find('.') != std::string::npos ||
        !ParseDecimal(top, &numerator, &ignored) || !ParseDecimal(bottom, &denominator, &below)) {
      return false;
    }
  }
  if (numerator <= 0.0 || denominator <= 0.0 || numerator / denominator > kLargestFrameRate) {
    return false;
  }
  *rate = denominator == 1.0 ? WholeNumber(numerator)
                             : WholeNumber(numerator) + "/" + WholeNumber(denominator);
  return true;
}

CLI::Option* DeclareRateOption(CLI::App& command, const std::string& name, std::string* rate,
                               const std::string& help) {
  auto read = [name, rate](const std::string& text) {
    if (!ParseFrameRate(text, rate)) {
      throw OptionRefused(name + " '" + text +
                          "': expected frames per second above 0 and at most " +
                          WholeNumber(kLargestFrameRate) + ", e.g. 30 or 30000/1001");
    }
  };
  return command.add_option_function<std::string>(name, read, help)->type_name("FPS");
}

CLI::Option* DeclareWordsOption(CLI::App& command, const std::string& name,
                                std::vector<std::string>* words, const std::string& help) {
  auto read = [name, words](const std::string& text) {
    std::string reason;
    if (!SplitOptions(text, words, &reason)) throw OptionRefused(name + ": " + reason);
  };
  return command.add_option_function<std::string>(name, read, help)->type_name("TEXT");
}

int Fail(int status, const std::string& message) {
  Progress::ClearActive();
  std::fprintf(stderr, "plughost: %s\n", message.c_str());
  return status;
}

}  // namespace plughost
