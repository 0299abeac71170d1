/*
 * Runs the chosen checks in one of two ways. In this process, every check shares one module load;
 * otherwise each check gets a child plughost started again on a task, and the child's records,
 * exit status, termination and error output become one Result. Select narrows the registry by
 * name, group and level, and Preflight tries the load (and GL) before any check. RunChecks takes
 * the first-instance step through the same runOne path, then walks the chosen checks in order
 * until an interrupt or until `finished` says no. The child side (RunOneInChild, RunCheckInChild,
 * PreflightInChild) writes records on standard output, which RunIsolatedWith and Preflight read
 * back.
 */
#include "tools/plughost/check/rig/Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <thread>

#include "tools/glcontext/GLContext.h"
#include "tools/plughost/check/rig/ChildProtocol.h"
#include "tools/plughost/check/rig/FirstInstance.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/platform/ChildProcess.h"
#include "tools/plughost/platform/CrashNote.h"
#include "tools/plughost/platform/Signals.h"

namespace plughost::check {

namespace {

// How many of a crashed child's last error-output lines go into its report.
constexpr int kErrorLinesKept = 3;

// True when `name` is the check's own name or its group's, so one name can pick a whole group.
bool Names(const Check* check, const std::string& name) {
  const CheckInfo info = check->Info();
  return name == info.name || name == info.group;
}

bool AnyNames(const std::vector<const Check*>& all, const std::string& name) {
  for (const Check* check : all) {
    if (Names(check, name)) return true;
  }
  return false;
}

// A passed result carrying only the check's name, group and level and the run's seed; `module`
// stays empty and every other field keeps its default, for callers to set status and text on top.
Result Blank(const Check& check, const RunOptions& options) {
  const CheckInfo info = check.Info();
  Result result;
  result.name = info.name;
  result.group = info.group;
  result.level = info.level;
  result.seed = options.seed;
  return result;
}

Result Skipped(const Check& check, const RunOptions& options, const std::string& reason) {
  Result result = Blank(check, options);
  result.status = Status::kSkipped;
  result.reason = reason;
  return result;
}

// In this process (--in-process) a crash ends the run: the crash line names the check that was
// running and its last call noted, the one the module was in.
class CrashNoteSink : public CallSink {
 public:
  explicit CrashNoteSink(const std::string& checkName) : checkName(checkName) {}
  ~CrashNoteSink() override { ClearCrashNote(); }
  void Begin() override {}
  // Each call replaces the note, so a crash reports only the latest call; the destructor clears it
  // so the note never outlives this check.
  void Call(const std::string& call) override {
    SetCrashNote("check " + checkName + ", last call: " + call);
  }

 private:
  std::string checkName;
};

// The context `check` runs in. Its first noted call is the load (CheckContext::Begin): made
// before the module loads, it has a crash while loading told against that call.
CheckContext ContextFor(const Check& check, client::PluginModule& module, const RunOptions& options,
                        CallSink* sink) {
  // With a chain (--then) the files are the main module followed by each later module in order:
  // a.so with later b.so, c.so gives [a.so, b.so, c.so].
  CheckContext context(module, options.level, options.seed, check.Info().name, sink);
  if (!options.laterModules.empty()) {
    std::vector<std::string> files = {options.modulePath};
    files.insert(files.end(), options.laterModules.begin(), options.laterModules.end());
    context.SetChainFiles(files);
  }
  return context;
}

Result RunIn(const Check& check, CheckContext& context, const RunOptions& options) {
  Result result = Blank(check, options);
  // The check reports into `context`; Fill then copies what it recorded over the blank result.
  check.Run(context);
  context.Fill(&result);
  return result;
}

Result RunHere(const Check& check, client::PluginModule& module, const RunOptions& options,
               CallSink* sink) {
  CheckContext context = ContextFor(check, module, options, sink);
  return RunIn(check, context, options);
}

// Keeps the last `count` lines of `text` as one line by walking back from the end over `count`
// newlines and turning the rest into spaces. A final newline uses up one of the count, so
// "a\nb\nc\n" with count 3 gives "b c ", not all three lines.
std::string LastLines(const std::string& text, int count) {
  std::size_t start = text.size();
  for (int lines = 0; lines < count && start > 0; ++lines) {
    const std::size_t newline = text.rfind('\n', start - 1);
    start = newline == std::string::npos ? 0 : newline;
  }
  // The cut starts at a newline; it and any blank lines right after it are dropped so the tail
  // does not open with spaces.
  std::string tail = text.substr(start);
  while (!tail.empty() && tail.front() == '\n') tail.erase(0, 1);
  for (char& c : tail) {
    if (c == '\n') c = ' ';
  }
  return tail;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A child plughost on `task` (ChildProtocol.h), its output collected, ended after
// `timeout` seconds. `ended` says whether it ended by itself.
struct ChildRun {
  // Everything the child wrote on standard output, parsed only after the child ended.
  std::vector<Record> records;
  bool ended = false;
  // Stays -1 when the child was never started, as Wait never runs then.
  int exitStatus = -1;
  std::string termination;  // "" when it exited
  std::string errorOutput;
  // Set only when the child could not be started; the other fields then keep their defaults.
  std::string startError;
};

// Waits for `child` to end within `seconds`, looking between short waits for the user's request
// to stop (Ctrl-C): false when the time ran out or the user asked to stop.
bool WaitOrStop(ChildProcess& child, double seconds) {
  // Waits in slices of at most 0.05 s so a stop request is seen within about that; `left` is
  // clamped at 0 so an overrun never asks for a negative wait.
  constexpr double kSlice = 0.05;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const double left = seconds - SecondsSince(start);
    if (child.WaitFor(std::min(kSlice, std::max(left, 0.0)))) return true;
    // After the last slice, the one no longer than 0.05 s, an unfinished child counts as out of
    // time; with 60 s that is after about 1200 slices.
    if (left <= kSlice || InterruptRequested()) return false;
  }
}

// The module's log lines a child passed on (-v), shown as this process shows its own: one to a
// line, without the line breaks they end with.
void ShowModuleLog(const std::vector<Record>& records) {
  // `line` is a copy, so stripping \n and \r leaves `records` as it was.
  for (std::string line : LogLines(records)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::fprintf(stderr, "[module] %s\n", line.c_str());
  }
  std::fflush(stderr);
}

// In a child: the module's log lines go to the parent as records when it shows them (-v).
void ForwardModuleLog(const RunOptions& options) {
  if (options.verbose) client::ModuleLog::SetForward(WriteLogLine);
}

ChildRun RunChild(const RunOptions& options, const std::vector<std::string>& task) {
  ChildRun run;
  // An empty argv[0] means the program's own path is unknown; Start is then never tried and the
  // fallback message below is used.
  const std::vector<std::string> argv = ChildCommandLine(OwnExecutablePath(), options, task);
  ChildProcess child;
  if (argv[0].empty() ||
      !child.Start(argv, ChildProcess::Pipe::kFromChildOutput, &run.startError)) {
    if (run.startError.empty()) run.startError = "this program's own path is unknown";
    return run;
  }
  std::string output;
  // Reads the child's output on its own thread while this one waits, so a child writing more than
  // a pipe holds is not stalled; a read shorter than the chunk is taken as the end of the output.
  std::thread reader([&child, &output] {
    char chunk[4096];
    for (;;) {
      const std::size_t got = child.Read(chunk, sizeof chunk);
      output.append(chunk, got);
      if (got < sizeof chunk) break;
    }
  });
  run.ended = WaitOrStop(child, options.timeoutSeconds);
  // A child out of time or stopped by the user is killed, and Wait still runs so its exit status
  // and termination are known.
  if (!run.ended) child.Kill();
  run.exitStatus = child.Wait();
  // Joined after Wait, so `output` is complete and no longer written when ReadRecords parses it.
  reader.join();
  run.records = ReadRecords(output);
  run.termination = child.Termination();
  run.errorOutput = child.ErrorOutput();
  // Under -v the child's module log lines are shown only once the child has ended.
  if (options.verbose) ShowModuleLog(run.records);
  return run;
}

// %g drops trailing zeros: 60.0 gives "60 s", 0.5 gives "0.5 s".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

Result RunIsolatedWith(const Check& check, const RunOptions& options,
                       const std::vector<std::string>& task) {
  const RunOptions& o = options;
  const ChildRun run = RunChild(o, task);
  Result result = Blank(check, options);
  // Tried in order: a start failure, then a timeout, then a clean finish; any other end is
  // reported as a crash.
  if (!run.startError.empty()) {
    result.status = Status::kCrashed;
    result.actual = "could not start plughost for the check: " + run.startError;
    return result;
  }
  if (!run.ended) {
    result.status = Status::kTimedOut;
    result.actual = "no end within " + Seconds(o.timeoutSeconds);
    // A timed-out check shows the calls noted since the check began, up to where it stopped
    // answering.
    result.calls = CallsSinceBegin(run.records);
    return result;
  }
  const bool finished = ReadResult(run.records, &result);
  // Only a child that wrote its result and exited by itself with status 0 has that result taken as
  // it is. RunCheckInChild answers 0 after writing even a failed result, so any other status or a
  // termination means the process ended badly.
  if (finished && run.termination.empty() && run.exitStatus == 0) return result;
  // Whatever ReadResult filled in is dropped; the crash result starts blank again.
  result = Blank(check, options);
  result.status = Status::kCrashed;
  result.actual = run.termination.empty() ? "exited with status " + std::to_string(run.exitStatus)
                                          : "ended by " + run.termination;
  // A child that could not run the check at all says why (its exit status kChildCannotRun).
  const std::string cannot = ReadCannot(run.records);
  if (!cannot.empty()) result.actual += ": " + cannot;
  result.backtrace = Backtrace(run.records);
  // With a result written, the crash came afterwards, during the child's teardown; without one,
  // the calls since the check began show where it was.
  if (finished) {
    result.actual += " after the check's own calls, while releasing or unloading the module";
  } else {
    result.calls = CallsSinceBegin(run.records);
  }
  // Up to the last 3 lines of the child's standard error, joined with spaces.
  const std::string tail = LastLines(run.errorOutput, kErrorLinesKept);
  if (!tail.empty()) result.actual += "; its last error output: " + tail;
  return result;
}

Result RunIsolated(const Check& check, const RunOptions& options) {
  return RunIsolatedWith(check, options,
                         RunOneTask(check.Info().name, options.level, options.seed));
}

bool PreflightHere(const RunOptions& options, bool needsGL, std::string* moduleName,
                   std::string* error) {
  // Echo follows -v here, as no child is there to forward the log.
  client::ModuleLog::SetEcho(options.verbose);
  client::PluginModule module;
  if (!module.Load(options.modulePath, error)) return false;
  *moduleName = module.DisplayName();
  // Made in any case but started only when `needsGL`; module and context both end on return, so
  // the preflight leaves nothing loaded.
  glcontext::GLSession gl;
  if (needsGL && !gl.Start(error)) {
    *error = "no OpenGL 4.1 context: " + *error;
    return false;
  }
  return true;
}

// Takes the step every instance check takes first, reported as `owner`'s result: the result
// when the module did not take it (the one cause of every instance check's end), none when it
// did or the user stopped the run.
template <typename RunOne>
std::optional<Result> TakeFirstStep(const Check& owner, const std::vector<const Check*>& running,
                                    const RunOptions& options, RunOne& runOne) {
  // Checked before and after the step, so a run the user stopped yields no cause.
  if (InterruptRequested()) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  Result step = runOne(FirstInstanceStep());
  if (step.status == Status::kPassed || InterruptRequested()) return std::nullopt;
  // Takes the owner's name, group and level; the status, text and calls stay the step's own.
  const Result blank = Blank(owner, options);
  step.name = blank.name;
  step.group = blank.group;
  step.level = blank.level;
  // Timed here because RunChecks leaves the owner's seconds as they are when it reports this
  // result.
  step.seconds = SecondsSince(start);
  // With 5 running checks that need an instance, the note reads "the 4 other checks that need an
  // instance are skipped"; with 1 there is no note.
  const auto needing = std::count_if(running.begin(), running.end(),
                                     [](const Check* check) { return NeedsInstance(*check); });
  if (needing > 1) {
    step.notes.push_back("the " + std::to_string(needing - 1) +
                         " other checks that need an instance are skipped");
  }
  return step;
}

}  // namespace

bool Select(const std::vector<std::string>& only, const std::vector<std::string>& skip, int level,
            std::vector<const Check*>* chosen, std::string* error) {
  const std::vector<const Check*> all = Registry::Instance().All();
  // Every name in `only` and `skip` is checked first, so an unknown name fails with `chosen`
  // untouched.
  for (const std::vector<std::string>* names : {&only, &skip}) {
    for (const std::string& name : *names) {
      if (!AnyNames(all, name)) {
        *error = "no check or group named '" + name + "' (plughost check --list names them)";
        return false;
      }
    }
  }
  chosen->clear();
  for (const Check* check : all) {
    const int from = check->Info().level;
    bool wanted = only.empty();
    for (const std::string& name : only) wanted = wanted || Names(check, name);
    // A skip wins over an only: a check named in both is left out.
    for (const std::string& name : skip) wanted = wanted && !Names(check, name);
    if (!wanted) continue;
    if (from > level) {
      // Without --only, a check above the level is dropped without a word.
      if (only.empty()) continue;
      // A check asked for by name is run, or the run says why not.
      bool byName = false;
      // Only a check named by its own name stops the run here; one reached only through its group
      // is dropped. At level 1, a level-2 check 'x' in group 'g' is quietly dropped by --only g
      // but stops the run under --only x.
      for (const std::string& name : only) byName = byName || name == check->Info().name;
      if (!byName) continue;
      *error = std::string("check '") + check->Info().name + "' runs from level " +
               std::to_string(from) + " (add --level " + std::to_string(from) + ")";
      return false;
    }
    chosen->push_back(check);
  }
  return true;
}

bool Preflight(const RunOptions& options, bool needsGL, std::string* moduleName,
               std::string* error) {
  if (options.inProcess) return PreflightHere(options, needsGL, moduleName, error);
  const ChildRun run = RunChild(options, PreflightTask(needsGL));
  if (!run.startError.empty()) {
    *error = "cannot start plughost again to load the module: " + run.startError;
    return false;
  }
  // Later reasons replace earlier ones: a load refusal, then a missing GL context, then a timeout
  // or a crash; a bare exit status is told only when nothing else was.
  const PreflightAnswer answer = ReadPreflight(run.records);
  *moduleName = answer.moduleName;
  if (!answer.cannot.empty()) *error = answer.cannot;
  if (!answer.noGL.empty()) *error = "no OpenGL 4.1 context: " + answer.noGL;
  if (!run.ended) {
    *error = "the module did not load within " + Seconds(options.timeoutSeconds);
  } else if (!run.termination.empty()) {
    *error = "the module crashed while loading: it was ended by " + run.termination;
    const std::vector<std::string> frames = Backtrace(run.records);
    if (!frames.empty()) *error += "; the crashing thread's frames:";
    // Each frame goes on its own indented line under the crash line.
    for (const std::string& frame : frames) *error += "\n  " + frame;
  } else if (run.exitStatus != 0 && error->empty()) {
    *error = "loading the module ended with exit status " + std::to_string(run.exitStatus);
  }
  // True only for a child that ended by itself with status 0, whatever its records said.
  return run.ended && run.termination.empty() && run.exitStatus == 0;
}

std::vector<Result> RunChecks(const std::vector<const Check*>& chosen, const RunOptions& options,
                              const std::function<bool(const Result&)>& finished) {
  std::vector<Result> results;
  // In-process, one module load serves every check; out of process nothing is loaded here.
  client::PluginModule module;
  std::string loadError;
  if (options.inProcess) {
    client::ModuleLog::SetEcho(options.verbose);
    module.Load(options.modulePath, &loadError);
  }
  auto runOne = [&](const Check& check) {
    if (!options.inProcess) return RunIsolated(check, options);
    // A failed in-process load turns every check into the same failure instead of a run.
    if (!loadError.empty()) {
      Result result = Blank(check, options);
      result.status = Status::kFailed;
      result.expected = "the module loads";
      result.actual = loadError;
      return result;
    }
    // The sink lives through this one check, so its crash note names only the check running now.
    CrashNoteSink sink(check.Info().name);
    return RunHere(check, module, options, &sink);
  };
  const std::vector<std::string>& leftOut = options.leftOut;
  auto isLeftOut = [&leftOut](const Check* check) {
    return std::find(leftOut.begin(), leftOut.end(), check->Info().name) != leftOut.end();
  };
  // `running` is `chosen` without the left-out checks: the first step and its owner come only from
  // checks that will run, while the loop below still reports left-out ones in their place.
  std::vector<const Check*> running;
  std::copy_if(chosen.begin(), chosen.end(), std::back_inserter(running),
               [&](const Check* check) { return !isLeftOut(check); });
  const Check* owner = CauseOwner(running);
  // With no owner there is no first step, and each check runs as it is.
  const std::optional<Result> cause =
      owner ? TakeFirstStep(*owner, running, options, runOne) : std::nullopt;
  for (const Check* check : chosen) {
    if (InterruptRequested()) break;
    const auto start = std::chrono::steady_clock::now();
    Result result;
    if (isLeftOut(check)) {
      result = Skipped(*check, options, "left out (--skip)");
    } else if (cause && check == owner) {
      // The owner's result is the step's own result, not a run of the owner.
      result = *cause;
    } else if (cause && NeedsInstance(*check)) {
      // Each other check needing an instance is skipped, with a reason drawn from the step's
      // result.
      result = Skipped(*check, options, NeedsInstanceReason(*cause));
    } else {
      result = runOne(*check);
    }
    // A check the user stopped has no result to report.
    if (InterruptRequested()) break;
    // The owner keeps the seconds its step took; every other result, skipped ones too, is timed
    // from the top of this pass.
    if (!(cause && check == owner)) result.seconds = SecondsSince(start);
    results.push_back(result);
    // `finished` sees each result after it is stored, so the result that stops the run is still
    // among the results.
    if (!finished(result)) break;
  }
  return results;
}

Result RunInChildProcess(const Check& check, const RunOptions& options,
                         const std::vector<std::string>& task) {
  return RunIsolatedWith(check, options, task);
}

int RunOneInChild(const RunOptions& options, const std::string& name) {
  // kFirstInstanceName is answered by FirstInstanceStep rather than looked up in the registry, so
  // the parent can run the step like any check.
  const Check* check =
      name == kFirstInstanceName ? &FirstInstanceStep() : Registry::Instance().Find(name);
  if (!check) {
    // The reason record and kChildCannotRun tell the parent the check never ran; RunIsolatedWith
    // adds the reason to its crash text.
    WriteCannot("no check named '" + name + "'");
    return kChildCannotRun;
  }
  return RunCheckInChild(options, *check);
}

int RunCheckInChild(const RunOptions& options, const Check& check) {
  glcontext::GLSession gl;  // ends after the module
  client::PluginModule module;
  ForwardModuleLog(options);
  ReportingSink sink;
  CheckContext context = ContextFor(check, module, options, &sink);
  std::string error;
  Result result = Blank(check, options);
  if (!module.Load(options.modulePath, &error)) {
    result.status = Status::kFailed;
    result.expected = "the module loads";
    result.actual = error;
  } else if (check.Info().needsGL && !gl.Start(&error, 4, 1, check.Info().debugContext)) {
    result.status = Status::kFailed;
    result.expected = "an OpenGL 4.1 context";
    result.actual = error;
  } else {
    result = RunIn(check, context, options);
  }
  // Status 0 follows every written result, failed ones too: the record carries the outcome, and
  // the parent reads any nonzero exit or termination as a crash.
  WriteResult(result);
  return 0;
}

int PreflightInChild(const RunOptions& options, const std::string& what) {
  glcontext::GLSession gl;  // ends after the module
  client::PluginModule module;
  ForwardModuleLog(options);
  std::string error;
  if (!module.Load(options.modulePath, &error)) {
    WriteCannot(error);
    return kChildCannotRun;
  }
  // The name is written before GL is tried, so the parent has it even when no context can be made.
  WriteModuleName(module.DisplayName());
  // GL is tried only for the "gl" preflight; any other `what` stops after the load.
  if (what == kPreflightGL && !gl.Start(&error)) {
    WriteNoGL(error);
    return kChildCannotRun;
  }
  return 0;
}

}  // namespace plughost::check
