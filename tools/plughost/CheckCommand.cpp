// plughost check MODULE: the strict validator. Runs the registered checks up to a level against
// the module, each in a child process of its own, and reports every result on the terminal and,
// when asked, as JSON and JUnit XML. Exit status 0 when nothing failed, crashed or timed out;
// 1 otherwise; 2 for a wrong command line or when the checks cannot run at all.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "tools/glcontext/GLContext.h"
#include "tools/plughost/CommandLine.h"
#include "tools/plughost/Commands.h"
#include "tools/plughost/check/Registry.h"
#include "tools/plughost/check/Reports.h"
#include "tools/plughost/check/Runner.h"

namespace plughost {

namespace {

using check::Check;
using check::CheckInfo;

// The longest --timeout taken: a day.
constexpr std::size_t kLongestTimeout = 86400;

// One line for each level: what it is about.
const char* const kLevelHeadlines[] = {
    "",
    "loads the module and reads its answers only; no OpenGL",
    "instances: created, drawn and destroyed; parameter values written and read back; the GL "
    "state and errors they leave",
    "frames: the same pixels twice, values from the edge, odd sizes and layouts, float output, "
    "any host time and tempo, frame times; no GL object outlives its instance",
    "more cycles and values; frames timed at 1280x720",
    "the default: more cycles, values from further out, random settings and host times",
    "large sizes: instances from 1x1 to 1280x720, the renderer's largest side, frames timed at "
    "1920x1080",
    "more instances alive at once, every parameter at its edge together",
    "longer runs",
    "longer runs still",
    "the strictest: 1000 instance cycles and the most values",
};

// Filled in by the declarations in DeclareCheck. seedGiven tells an explicit --seed 0 apart from
// no --seed at all. runOne and preflight are set only when this process runs as a check's child.
struct CheckOptions {
  std::string module;
  std::size_t level = check::kDefaultLevel;
  std::vector<std::string> only, skip;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  std::size_t timeout = 60;
  std::string json, junit;
  bool list = false;
  std::size_t explainLevel = 0;
  bool inProcess = false;
  std::string runOne, preflight;  // hidden: the child's side
};

// Prints one row per registered check: its level, group, name and purpose, in the registry's
// order.
void PrintList() {
  for (const Check* check : check::Registry::Instance().All()) {
    const CheckInfo info = check->Info();
    std::printf("%2d  %-11s %-22s %s\n", info.level, info.group, info.name, info.purpose);
  }
}

// Prints two parts. The first lists checks introduced at exactly `level`. The second lists older
// checks whose Intensity text differs from the level below. For example, a level-2 check whose
// intensity changes between 4 and 5 is listed under "Repeats harder" for level 5. The level
// indexes kLevelHeadlines, whose entry 0 is empty.
void PrintExplanation(int level) {
  std::printf("Level %d: %s\n", level, kLevelHeadlines[level]);
  bool any = false;
  for (const Check* check : check::Registry::Instance().All()) {
    const CheckInfo info = check->Info();
    if (info.level == level) {
      if (!any) std::printf("Adds:\n");
      any = true;
      const std::string intensity = check->Intensity(level);
      std::printf("  %-22s %s%s\n", info.name, info.purpose,
                  intensity.empty() ? "" : (" (" + intensity + ")").c_str());
    }
  }
  if (!any) std::printf("Adds no new check.\n");
  bool harder = false;
  for (const Check* check : check::Registry::Instance().All()) {
    const CheckInfo info = check->Info();
    // Checks new at this level are already listed above, and checks from higher levels do not run
    // at this level.
    if (info.level >= level) continue;
    const std::string now = check->Intensity(level), before = check->Intensity(level - 1);
    if (now == before) continue;
    if (!harder) std::printf("Repeats harder:\n");
    harder = true;
    std::printf("  %-22s %s (level %d: %s)\n", info.name, now.c_str(), level - 1, before.c_str());
  }
}

std::uint64_t FreshSeed() {
  std::random_device device;
  // Two 32-bit draws are joined into 64 bits, and the remainder keeps the seed between 0 and
  // 999999999. That keeps the printed number at most nine digits.
  return (static_cast<std::uint64_t>(device()) << 32 | device()) % 1000000000ull;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int WriteReports(const CheckOptions& options, const std::vector<check::Result>& results,
                 const check::RunSummary& summary) {
  std::string error;
  if (!options.json.empty() && !check::WriteJson(options.json, results, summary, &error)) {
    return Fail(kExitUsage, error);
  }
  if (!options.junit.empty() && !check::WriteJunit(options.junit, results, summary, &error)) {
    return Fail(kExitUsage, error);
  }
  return kExitSuccess;
}

int RunCheck(const CheckOptions& options, const CommonOptions& common) {
  check::RunOptions run;
  run.modulePath = options.module;
  run.level = static_cast<int>(options.level);
  // The seed is printed in the header line, so a run without --seed can be repeated with the same
  // values.
  run.seed = options.seedGiven ? options.seed : FreshSeed();
  run.timeoutSeconds = static_cast<double>(options.timeout);
  run.inProcess = options.inProcess;
  // The hidden child modes are handled before anything else, so a child never prints a list or a
  // header, and never checks the MODULE count.
  if (!options.runOne.empty()) return check::RunOneInChild(run, options.runOne);
  if (!options.preflight.empty()) return check::PreflightInChild(run, options.preflight);
  // The comma operator prints first and then answers the exit status.
  if (options.list) return PrintList(), kExitSuccess;
  if (options.explainLevel > 0) {
    return PrintExplanation(static_cast<int>(options.explainLevel)), kExitSuccess;
  }
  if (common.argumentWords != 1) return Fail(kExitUsage, "check takes exactly one MODULE");

  std::vector<const Check*> chosen;
  std::string error;
  if (!check::Select(options.only, options.skip, run.level, &chosen, &error)) {
    return Fail(kExitUsage, error);
  }
  bool needsGL = false;
  // A single check that needs GL is enough for the whole run to need a display.
  for (const Check* check : chosen) needsGL = needsGL || check->Info().needsGL;
  // One display for every child, not an Xvfb each.
  glcontext::HeadlessDisplay display;
  // Only the parent process starts the display, and only for child processes. An --in-process run
  // skips it here and is left to fail later if it has no display.
  if (needsGL && !options.inProcess && !display.Ensure(&error)) {
    return Fail(kExitUsage, "no display for OpenGL: " + error);
  }
  // moduleName is filled in by Preflight, and seconds once RunChecks returns.
  check::RunSummary summary{options.module, "", run.level, run.seed, 0.0};
  if (!check::Preflight(run, needsGL, &summary.moduleName, &error)) {
    return Fail(kExitUsage, "cannot check '" + options.module + "': " + error);
  }
  std::printf("plughost check %s (%s): level %d, seed %llu, %zu check%s\n",
              summary.moduleName.c_str(), options.module.c_str(), run.level,
              static_cast<unsigned long long>(run.seed), chosen.size(),
              chosen.size() == 1 ? "" : "s");
  std::fflush(stdout);  // before a module in this process can end it (--in-process)
  const auto start = std::chrono::steady_clock::now();
  // PrintResult is called for each result as it arrives, so the terminal shows progress. The full
  // list is returned for the summary and the reports.
  const std::vector<check::Result> results = check::RunChecks(chosen, run, check::PrintResult);
  summary.seconds = SecondsSince(start);
  check::PrintSummary(results, summary);
  // The reports are written before any fault decides the exit status. A report that cannot be
  // written answers 2 even when checks failed.
  if (const int status = WriteReports(options, results, summary)) return status;
  for (const check::Result& result : results) {
    if (check::IsFault(result.status)) return kExitFailure;
  }
  return kExitSuccess;
}

void DeclareSeed(CLI::App& command, CheckOptions* options) {
  // strtoull alone would accept leading blanks, "+5", and "-1" wrapped around to a huge value.
  // Requiring a digit first rejects all of these. A nonempty rest rejects "12x", and ERANGE
  // rejects values above the unsigned 64-bit range.
  auto read = [options](const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno == ERANGE) {
      throw CLI::ValidationError("--seed '" + text + "'", "expected a whole number");
    }
    options->seed = value;
    options->seedGiven = true;
  };
  command
      .add_option_function<std::string>("--seed", read,
                                        "the seed of every random value (default: a new one, "
                                        "printed)")
      ->type_name("N");
}

void DeclareNames(CLI::App& command, const std::string& name, std::vector<std::string>* names,
                  const std::string& help) {
  // Commas split each value and every use is kept, so "--only a,b --only c" gives {a, b, c}.
  // Without extra args, a word after the option is not swallowed as another name.
  command.add_option(name, *names, help)
      ->type_name("NAME")
      ->delimiter(',')
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
}

}  // namespace

CommandRun DeclareCheck(CLI::App& command) {
  auto options = std::make_shared<CheckOptions>();
  command.description(
      "Checks a plugin module as a strict host would: its entry points and answers, its\n"
      "parameters, its instances, its frames. Each check runs in a process of its own, so a\n"
      "crash or a hang is reported and the rest still run. Exit status 0 when nothing failed,\n"
      "crashed or timed out (warnings allowed), 1 otherwise, 2 when the checks cannot run.");
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)");
  // Capped at check::kHighestLevel; the default comes from check::kDefaultLevel in CheckOptions.
  DeclareCountOption(command, "--level", &options->level, check::kHighestLevel,
                     "how strict, 1 to 10 (default 5): each level adds checks or repeats them "
                     "harder");
  DeclareNames(command, "--only", &options->only,
               "run only these checks or groups (repeat, or separate with commas)");
  DeclareNames(command, "--skip", &options->skip, "leave out these checks or groups");
  DeclareSeed(command, options.get());
  // Capped at kLongestTimeout seconds. RunCheck passes the value on as a double.
  DeclareCountOption(command, "--timeout", &options->timeout, kLongestTimeout,
                     "seconds each check may take before it counts as hung (default 60)")
      ->type_name("SECONDS");
  command.add_option("--json", options->json, "also write the results as JSON")->type_name("FILE");
  command.add_option("--junit", options->junit, "also write the results as JUnit XML")
      ->type_name("FILE");
  command.add_flag("--list", options->list, "list every check with its level and purpose");
  DeclareCountOption(command, "--explain-level", &options->explainLevel, check::kHighestLevel,
                     "say what level N adds");
  command.add_flag("--in-process", options->inProcess,
                   "run every check in this process (a crash then ends the run)");
  // An empty group hides both child-side options from --help, though they are still parsed.
  command.add_option("--run-one", options->runOne)->group("");
  command.add_option("--preflight", options->preflight)->group("");
  return [options](const CommonOptions& common) { return RunCheck(*options, common); };
}

}  // namespace plughost
