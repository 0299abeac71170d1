// plughost check MODULE: the strict validator. Runs the registered checks up to a level against
// the module, each in a child process of its own, and reports every result on the terminal and,
// when asked, as JSON and JUnit XML. Exit status 0 when nothing failed, crashed or timed out
// (and, with --strict, nothing warned) but what --allow lets stand; 1 otherwise; 2 for a wrong
// command line or when the checks cannot run at all.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "tools/glcontext/GLContext.h"
#include "tools/plughost/check/rig/ChildProtocol.h"
#include "tools/plughost/check/rig/Fuzzer.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/Reports.h"
#include "tools/plughost/check/rig/Runner.h"
#include "tools/plughost/check/rig/Waivers.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/commands/Commands.h"
#include "tools/plughost/platform/FileIdentity.h"
#include "tools/plughost/platform/OutputFile.h"
#include "tools/plughost/platform/Signals.h"

namespace plughost {

namespace {

using check::Check;
using check::CheckInfo;

// The time a check may take without --timeout: a minute up to the default level, and a minute
// more for each level above it, whose checks repeat harder.
constexpr std::size_t kTimeoutPerLevel = 60;
std::size_t DefaultTimeout(int level) {
  return kTimeoutPerLevel * static_cast<std::size_t>(std::max(1, level - check::kDefaultLevel + 1));
}
// The longest --timeout taken: a day.
constexpr std::size_t kLongestTimeout = 86400;

// One line for each level: what it is about.
const char* const kLevelHeadlines[] = {
    "",
    "loads the module and reads its answers only, bad records and texts too; no OpenGL",
    "instances: created, drawn and destroyed; parameter values written and read back; the GL "
    "state and errors they leave; bad records on an instance; the module released and loaded "
    "again; threads",
    "frames: the same pixels twice, values from the edge, odd sizes and layouts, float output, "
    "any host time and tempo, frame times; no GL object outlives its instance; instances side "
    "by side",
    "more cycles and values; frames timed at 1280x720",
    "the default: more cycles, values from further out, random settings and host times",
    ("large sizes: instances from 1x1 to 1280x720, the renderer's largest side, frames timed at "
     "1920x1080"),
    "more instances alive at once, every parameter at its edge together",
    "longer runs",
    "longer runs still",
    "the strictest: 1000 instance cycles and the most values",
};

struct CheckOptions {
  std::string module;
  std::vector<std::string> then;  // later links of a chain
  std::size_t level = check::kDefaultLevel;
  std::vector<std::string> only, skip;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  std::size_t timeout = 0;  // 0: DefaultTimeout(level)
  std::string json, junit;
  bool list = false;
  std::size_t explainLevel = 0;
  bool inProcess = false;
  bool strict = false;
  bool failFast = false;
  std::vector<std::string> allow;  // CHECK=REASON each
  std::string allowFile;
  bool fuzz = false;
  std::size_t duration = 60;  // seconds of --fuzz
  std::string replay;
  check::ChildTask child;  // hidden: the child's side
};

// The longest --duration taken: a day.
constexpr std::size_t kLongestFuzz = 86400;
// The time a fuzz sequence may take without --timeout: far more than its steps need, and short
// enough that shrinking a sequence that hangs ends within minutes.
constexpr double kFuzzTimeout = 20.0;

void PrintList() {
  for (const Check* check : check::Registry::Instance().All()) {
    const CheckInfo info = check->Info();
    std::printf("%2d  %-11s %-22s %s\n", info.level, info.group, info.name, info.purpose);
  }
}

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
  return (static_cast<std::uint64_t>(device()) << 32 | device()) % 1000000000ull;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The report files can be written: asked before any check runs, as a wrong command line is.
int CheckReportFiles(const CheckOptions& options) {
  std::string error;
  std::vector<std::string> reports;
  for (const std::string* path : {&options.json, &options.junit}) {
    if (!path->empty() && !CanWriteOutput(*path, &error)) return Fail(kExitUsage, error);
    if (!path->empty()) reports.push_back(*path);
  }
  std::vector<std::string> modules = options.then;
  modules.push_back(options.module);
  const std::string clash = OutputClash(reports, modules);
  return clash.empty() ? kExitSuccess : Fail(kExitUsage, clash);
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

// The chosen checks, split: those that check one module (each link of a chain in turn) and
// those that check a chain of modules (run once, over the whole chain). Checks left out by
// --skip stay in, named in `leftOut`, so that the reports show them skipped.
struct CheckPlan {
  std::vector<const Check*> moduleChecks, chainChecks;
  std::vector<std::string> leftOut;
  bool needsGL = false;
};

bool PlanChecks(const CheckOptions& options, int level, CheckPlan* plan, std::string* error) {
  std::vector<const Check*> chosen, wanted;
  if (!check::Select(options.only, options.skip, level, &chosen, error)) return false;
  std::string ignored;
  if (!check::Select(options.only, {}, level, &wanted, &ignored)) wanted = chosen;
  bool chainChosen = false, moduleChosen = false;
  for (const Check* check : wanted) {
    const bool ofChain = std::string(check->Info().group) == check::kChainGroup;
    const bool run = std::find(chosen.begin(), chosen.end(), check) != chosen.end();
    (ofChain ? plan->chainChecks : plan->moduleChecks).push_back(check);
    if (!run) plan->leftOut.push_back(check->Info().name);
    plan->needsGL = plan->needsGL || (run && check->Info().needsGL);
    (ofChain ? chainChosen : moduleChosen) |= run;
  }
  if (options.then.empty() && !plan->chainChecks.empty()) {
    // Without a chain they have nothing to check; asked for alone, that is a mistake.
    if (chainChosen && !moduleChosen) {
      *error = "the chain checks need a chain: add --then MODULE";
      return false;
    }
    plan->chainChecks.clear();
  }
  return true;
}

// The --allow and --allow-file waivers, each name a check's; exit status 2 with one line
// otherwise.
int ReadWaivers(const CheckOptions& options, check::Waivers* waivers) {
  waivers->strict = options.strict;
  std::string error;
  for (const std::string& entry : options.allow) {
    if (!check::AddAllowance(entry, "--allow", waivers, &error)) return Fail(kExitUsage, error);
  }
  if (!options.allowFile.empty() && !check::ReadAllowFile(options.allowFile, waivers, &error)) {
    return Fail(kExitUsage, error);
  }
  return kExitSuccess;
}

// Each module file loads in a child process of its own (and a GL context can be made when the
// checks need one); `names` gets their display names. Exit status 2 naming the file otherwise.
int PreflightEach(const check::RunOptions& run, const std::vector<std::string>& paths, bool needsGL,
                  std::vector<std::string>* names) {
  for (const std::string& path : paths) {
    check::RunOptions one = run;
    one.modulePath = path;
    std::string name, error;
    if (!check::Preflight(one, needsGL, &name, &error)) {
      return Fail(kExitUsage, "cannot check '" + path + "': " + error);
    }
    names->push_back(name);
  }
  return kExitSuccess;
}

std::string JoinedThen(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " then ") + part;
  return text;
}

std::string Checks(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " check" : " checks");
}

// A word as a POSIX shell reads it back: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-./=:,+@%") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// plughost check on the files (the first, then each later one with --then) at the run's level
// and seed, for the one check.
std::string AgainCommand(const std::vector<std::string>& files, const check::RunOptions& run,
                         const std::string& checkName) {
  std::string command = "plughost check";
  for (std::size_t i = 0; i < files.size(); ++i) {
    command += (i == 0 ? " " : " --then ") + ShellWord(files[i]);
  }
  return command + " --level " + std::to_string(run.level) + " --seed " + std::to_string(run.seed) +
         " --only " + checkName;
}

// Runs the plan: one module's checks, or each link's and then the chain's, each under a
// heading of its own. Every result names the module file (or files) it checked and the command
// that runs it again alone. With
// `failFast` the run ends at the first result that fails it; `*stopped` then says so.
std::vector<check::Result> RunPlan(const CheckPlan& plan, const check::RunOptions& run,
                                   const check::Waivers& waivers, bool failFast,
                                   const std::vector<std::string>& paths,
                                   const std::vector<std::string>& names, bool* stopped) {
  std::vector<check::Result> results;
  *stopped = false;
  auto keep = [&](const std::string& module, const std::vector<std::string>& files) {
    return [&, module, files](const check::Result& result) {
      check::Result named = result;
      named.module = module;
      named.again = AgainCommand(files, run, result.name);
      check::ApplyWaivers(waivers, &named);
      check::PrintResult(named);
      results.push_back(named);
      *stopped = failFast && check::FailsRun(named, waivers.strict);
      return !*stopped;
    };
  };
  for (std::size_t i = 0; i < paths.size() && !plan.moduleChecks.empty(); ++i) {
    if (InterruptRequested() || *stopped) return results;
    if (paths.size() > 1) {
      std::printf("link %zu of %zu: %s (%s), %s\n", i + 1, paths.size(), names[i].c_str(),
                  paths[i].c_str(), Checks(plan.moduleChecks.size()).c_str());
    }
    check::RunOptions link = run;
    link.modulePath = paths[i];
    check::RunChecks(plan.moduleChecks, link, keep(paths[i], {paths[i]}));
  }
  if (!plan.chainChecks.empty() && !InterruptRequested() && !*stopped) {
    std::printf("the chain %s: %s\n", JoinedThen(names).c_str(),
                Checks(plan.chainChecks.size()).c_str());
    check::RunOptions chain = run;
    chain.laterModules.assign(paths.begin() + 1, paths.end());
    check::RunChecks(plan.chainChecks, chain, keep(JoinedThen(paths), paths));
  }
  return results;
}

// The checks of the plan, in the order RunPlan runs them, that have no result: those a stopped
// run did not finish (the one running when it stopped among them).
std::vector<check::Result> NotRun(const CheckPlan& plan, const std::vector<std::string>& paths,
                                  const std::vector<check::Result>& results) {
  std::vector<std::pair<std::string, const Check*>> planned;
  for (const std::string& path : paths) {
    for (const Check* check : plan.moduleChecks) planned.emplace_back(path, check);
  }
  for (const Check* check : plan.chainChecks) planned.emplace_back(JoinedThen(paths), check);
  std::vector<check::Result> notRun;
  for (const auto& entry : planned) {
    // Named apart: C++17 lambdas do not capture structured bindings.
    const std::string& module = entry.first;
    const CheckInfo info = entry.second->Info();
    const bool ran = std::any_of(results.begin(), results.end(), [&](const check::Result& r) {
      return r.module == module && r.name == info.name;
    });
    if (ran) continue;
    check::Result result;
    result.module = module;
    result.name = info.name;
    result.group = info.group;
    result.level = info.level;
    notRun.push_back(result);
  }
  return notRun;
}

// --fuzz or --replay FILE on the one module, in child processes as the checks run.
int FuzzOrReplay(const CheckOptions& options, const check::RunOptions& run) {
  if (options.fuzz && !options.replay.empty()) {
    return Fail(kExitUsage, "--fuzz and --replay FILE: choose one");
  }
  if (!options.then.empty()) return Fail(kExitUsage, "--fuzz and --replay take one module");
  if (options.inProcess) {
    return Fail(kExitUsage, "--fuzz and --replay run each sequence in a process of its own");
  }
  std::string error;
  glcontext::HeadlessDisplay display;
  if (!display.Ensure(&error)) return Fail(kExitUsage, "no display for OpenGL: " + error);
  std::vector<std::string> names;
  if (const int status = PreflightEach(run, {options.module}, true, &names)) return status;
  check::FuzzRun fuzz;
  fuzz.run = run;
  if (!options.timeout) fuzz.run.timeoutSeconds = kFuzzTimeout;
  fuzz.moduleName = names.front();
  fuzz.seconds = static_cast<double>(options.duration);
  fuzz.againCommand = [&options](const std::string& replayFile) {
    return "plughost check " + ShellWord(options.module) + " --replay " + ShellWord(replayFile);
  };
  Failure failure;
  const bool passed =
      options.fuzz ? check::Fuzz(fuzz, &failure) : check::Replay(fuzz, options.replay, &failure);
  return passed ? kExitSuccess : Report(failure);
}

check::RunOptions RunOptionsOf(const CheckOptions& options, const CommonOptions& common) {
  check::RunOptions run;
  run.modulePath = options.module;
  run.laterModules = options.then;
  run.level = static_cast<int>(options.level);
  run.seed = options.seedGiven ? options.seed : FreshSeed();
  run.timeoutSeconds =
      static_cast<double>(options.timeout ? options.timeout : DefaultTimeout(run.level));
  run.inProcess = options.inProcess;
  run.verbose = common.verbose;
  return run;
}

// What a run that ended says of itself: its figures, and the checks a stopped run did not reach.
check::RunSummary Summarise(const CheckPlan& plan, const check::RunOptions& run, bool strict,
                            const std::vector<std::string>& paths,
                            const std::vector<std::string>& names,
                            const std::vector<check::Result>& results, double seconds,
                            bool stoppedAtFailure) {
  check::RunSummary summary;
  summary.modulePath = JoinedThen(paths);
  summary.moduleName = JoinedThen(names);
  summary.level = run.level;
  summary.seed = run.seed;
  summary.seconds = seconds;
  summary.interrupted = InterruptRequested();
  summary.stoppedAtFailure = stoppedAtFailure && !summary.interrupted;
  summary.strict = strict;
  if (summary.interrupted || summary.stoppedAtFailure) {
    summary.notRun = NotRun(plan, paths, results);
  }
  // A run that failed at its last check stopped at nothing.
  summary.stoppedAtFailure = summary.stoppedAtFailure && !summary.notRun.empty();
  return summary;
}

// The exit status of a run that was reported: stopped, failed or passed.
int ExitStatusOf(const std::vector<check::Result>& results, const check::RunSummary& summary,
                 std::size_t total) {
  if (summary.interrupted) {
    // What ran is reported and written; the run itself counts as stopped.
    std::printf("interrupted: %zu of %zu checks ran\n", results.size(), total);
    return InterruptedExitStatus();
  }
  if (summary.stoppedAtFailure) {
    std::printf("stopped at the first failure (--fail-fast): %zu of %zu checks ran\n",
                results.size(), total);
  }
  for (const check::Result& result : results) {
    if (check::FailsRun(result, summary.strict)) return kExitFailure;
  }
  return kExitSuccess;
}

// The checks of the plan on the module (and chain), reported on the terminal and in the files.
int RunPlannedChecks(const CheckOptions& options, check::RunOptions run) {
  run.laterModules.clear();  // the chain's own checks are handed them (RunPlan)
  CheckPlan plan;
  std::string error;
  if (!PlanChecks(options, run.level, &plan, &error)) return Fail(kExitUsage, error);
  run.leftOut = plan.leftOut;
  check::Waivers waivers;
  if (const int status = ReadWaivers(options, &waivers)) return status;
  if (const int status = CheckReportFiles(options)) return status;
  // One display for every child, not an Xvfb each.
  glcontext::HeadlessDisplay display;
  if (plan.needsGL && !options.inProcess && !display.Ensure(&error)) {
    return Fail(kExitUsage, "no display for OpenGL: " + error);
  }
  std::vector<std::string> paths = {options.module}, names;
  paths.insert(paths.end(), options.then.begin(), options.then.end());
  if (const int status = PreflightEach(run, paths, plan.needsGL, &names)) return status;
  // In-process, every check draws in this one context; without it no check can run.
  glcontext::GLSession inProcessGL;
  if (plan.needsGL && options.inProcess && !inProcessGL.Start(&error)) {
    return Fail(kExitUsage, "cannot check '" + options.module +
                                "' in-process: no OpenGL 4.1 context: " + error);
  }
  const std::size_t total = plan.moduleChecks.size() * paths.size() + plan.chainChecks.size();
  std::printf("plughost check %s (%s): level %d, seed %llu, %s\n", JoinedThen(names).c_str(),
              JoinedThen(paths).c_str(), run.level, static_cast<unsigned long long>(run.seed),
              Checks(total).c_str());
  std::fflush(stdout);  // before a module in this process can end it (--in-process)
  const auto start = std::chrono::steady_clock::now();
  bool stoppedAtFailure = false;
  const std::vector<check::Result> results =
      RunPlan(plan, run, waivers, options.failFast, paths, names, &stoppedAtFailure);
  const check::RunSummary summary = Summarise(plan, run, waivers.strict, paths, names, results,
                                              SecondsSince(start), stoppedAtFailure);
  check::PrintSummary(results, summary);
  if (const int status = WriteReports(options, results, summary)) return status;
  return ExitStatusOf(results, summary, total);
}

int RunCheck(const CheckOptions& options, const CommonOptions& common) {
  const check::RunOptions run = RunOptionsOf(options, common);
  // A child's parent reports a crash from how the child ended, by the signal itself, and from
  // the crashing thread's frames the child tells it first.
  const check::ChildTask& child = options.child;
  if (child.Given()) LeaveCrashesToTheSystem(check::WriteFrameRecord);
  if (!child.runOne.empty()) return check::RunOneInChild(run, child.runOne);
  if (!child.preflight.empty()) return check::PreflightInChild(run, child.preflight);
  if (!child.play.empty()) return check::PlayInChild(run, child.play);
  if (options.list) return PrintList(), kExitSuccess;
  if (options.explainLevel > 0) {
    return PrintExplanation(static_cast<int>(options.explainLevel)), kExitSuccess;
  }
  if (common.argumentWords != 1) return Fail(kExitUsage, "check takes exactly one MODULE");
  if (options.fuzz || !options.replay.empty()) return FuzzOrReplay(options, run);
  return RunPlannedChecks(options, run);
}

void DeclareSeed(CLI::App& command, CheckOptions* options) {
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
  command.add_option(name, *names, help)
      ->type_name("NAME")
      ->delimiter(',')
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
}

// What counts against the run: --strict, --fail-fast, --allow and --allow-file.
void DeclareVerdictOptions(CLI::App& command, CheckOptions* options) {
  command.add_flag("--strict", options->strict, "every warning fails the run too");
  command.add_flag("--fail-fast", options->failFast,
                   "stop at the first check that fails the run; the rest are reported as not run");
  command
      .add_option("--allow", options->allow,
                  "let a check's failure or warning stand, shown with the reason; the run does "
                  "not fail for it (repeat for more checks; never a crash or a timeout)")
      ->type_name("CHECK=REASON")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  command
      .add_option("--allow-file", options->allowFile,
                  "read --allow's CHECK=REASON from a file, one a line ('#' starts a comment "
                  "line)")
      ->type_name("FILE");
}

// The fuzzer instead of the checks: --fuzz, --duration, --replay.
void DeclareFuzzOptions(CLI::App& command, CheckOptions* options) {
  command.add_flag("--fuzz", options->fuzz,
                   "send random sequences of host calls, each in a child process, until one "
                   "fails (shrunk to its shortest, saved as a replay file) or --duration ends");
  DeclareCountOption(command, "--duration", &options->duration, kLongestFuzz,
                     "seconds --fuzz runs (default 60)")
      ->type_name("SECONDS");
  command.add_option("--replay", options->replay, "play the steps of a replay file again")
      ->type_name("FILE");
}

}  // namespace

CommandRun DeclareCheck(CLI::App& command) {
  auto options = std::make_shared<CheckOptions>();
  command.description(
      "Checks a plugin module as a strict host would: its entry points and answers, its\n"
      "parameters, its instances, its frames. Each check runs in a process of its own, so a\n"
      "crash or a hang is reported and the rest still run. Exit status 0 when nothing failed,\n"
      "crashed or timed out (warnings allowed, unless --strict; what --allow names allowed),\n"
      "1 otherwise, 2 when the checks cannot run.");
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)");
  command
      .add_option("--then", options->then,
                  "check a chain: each module alone, then the chain (repeat for more links)")
      ->type_name("MODULE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  DeclareCountOption(command, "--level", &options->level, check::kHighestLevel,
                     "how strict, 1 to 10 (default 5): each level adds checks or repeats them "
                     "harder");
  DeclareNames(command, "--only", &options->only,
               "run only these checks or groups (repeat, or separate with commas)");
  DeclareNames(command, "--skip", &options->skip, "leave out these checks or groups");
  DeclareSeed(command, options.get());
  DeclareCountOption(command, "--timeout", &options->timeout, kLongestTimeout,
                     "seconds each check may take before it counts as hung (default 60 up to "
                     "level 5, 60 more for each level above)")
      ->type_name("SECONDS");
  command.add_option("--json", options->json, "also write the results as JSON")->type_name("FILE");
  command.add_option("--junit", options->junit, "also write the results as JUnit XML")
      ->type_name("FILE");
  DeclareVerdictOptions(command, options.get());
  command.add_flag("--list", options->list, "list every check with its level and purpose");
  DeclareCountOption(command, "--explain-level", &options->explainLevel, check::kHighestLevel,
                     "say what level N adds");
  command.add_flag("--in-process", options->inProcess,
                   "run every check in this process (a crash then ends the run)");
  DeclareFuzzOptions(command, options.get());
  command.add_option(check::kRunOneOption, options->child.runOne)->group("");
  command.add_option(check::kPlayOption, options->child.play)->group("");
  command.add_option(check::kPreflightOption, options->child.preflight)->group("");
  return [options](const CommonOptions& common) { return RunCheck(*options, common); };
}

}  // namespace plughost
