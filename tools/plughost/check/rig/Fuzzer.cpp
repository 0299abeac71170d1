/*
 * Drives the fuzzer and the replay of a saved sequence from the parent process. Fuzz loads the
 * module once to learn its parameters, then draws sequences from consecutive seeds and plays each
 * one through Player. Player writes the steps to a temporary file and runs FuzzPlay in a child
 * process; PlayInChild is the child's side, reading such a file back. On the first fault,
 * ReportFound has Shrinker cut the sequence down while it still fails the same way, then prints it
 * and saves it as a replay file for Replay. Interrupts are checked between runs and end either
 * loop.
 */
#include "tools/plughost/check/rig/Fuzzer.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/PluginModule.h"
#include "tools/plughost/check/rig/ChildProtocol.h"
#include "tools/plughost/check/rig/FuzzPlay.h"
#include "tools/plughost/check/rig/Reports.h"
#include "tools/plughost/platform/Signals.h"

namespace plughost::check {

namespace {

// Candidates a shrink plays at most: enough for sequences of kLongest steps.
constexpr int kMostShrinkRuns = 400;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  *text = content.str();
  // The result is the input stream's state, which is false when the file cannot be opened; an
  // empty file reads as empty text.
  return static_cast<bool>(file);
}

bool WriteFile(const std::string& path, const std::string& text) {
  // Any earlier content is truncated. The result is true when both writing and flushing succeeded.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return static_cast<bool>(file.flush());
}

// How a result failed, for telling a shrunk candidate's failure from another: the status and
// what was expected, or how the process ended.
std::string KindOf(const Result& result) {
  // Failures are told apart by the expectation that failed, and crashes by the text of actual
  // before its first ';'. So two crashes that differ only after that point count as the same kind.
  if (result.status == Status::kFailed) return "failed: " + result.expected;
  if (result.status == Status::kCrashed) {
    return "crashed: " + result.actual.substr(0, result.actual.find(';'));
  }
  return StatusWord(result.status);
}

// The step the failure came at, 1 up, from the last step noted among the calls ("3: frame 0
// 1.5 rgba8", before the calls the step makes); 0 when none was.
std::size_t FailedStep(const Result& result) {
  // The scan runs from the last call back, since a step is noted before its own calls. The first
  // call that starts with digits and ':' names the step. Example: "2: write 0 Level 1", "3: frame
  // 0 1.5 rgba8" and then the frame's calls give 3.
  for (auto call = result.calls.rbegin(); call != result.calls.rend(); ++call) {
    char* end = nullptr;
    const unsigned long step = std::strtoul(call->c_str(), &end, 10);
    if (end != call->c_str() && *end == ':') return static_cast<std::size_t>(step);
  }
  return 0;
}

// Plays sequences in child processes through one file of steps, removed at the end.
class Player {
 public:
  // The file name holds the parent's process id, so fuzzers running at once use different files.
  // Every Play overwrites it.
  explicit Player(const RunOptions& run)
      : run(run),
        file((std::filesystem::temp_directory_path() /
              ("plughost-fuzz-" + std::to_string(getpid()) + ".steps"))
                 .string()) {}
  ~Player() {
    std::error_code ignored;
    // Errors are ignored, since the file may never have been written.
    std::filesystem::remove(file, ignored);
  }

  Result Play(const std::vector<Step>& steps) {
    ++plays;
    // A steps file that cannot be written is returned as a crashed result, with the reason in
    // actual.
    if (!WriteFile(file, StepsText(steps, ""))) {
      Result result;
      result.name = kFuzzName;
      result.status = Status::kCrashed;
      result.actual = "cannot write the steps to " + file;
      return result;
    }
    const auto start = std::chrono::steady_clock::now();
    // FuzzPlay gets no steps here; the steps reach the child through the file named in the task.
    Result result = RunInChildProcess(FuzzPlay({}), run, PlayTask(file));
    result.seconds = SecondsSince(start);
    return result;
  }
  int Plays() const { return plays; }

 private:
  RunOptions run;
  std::string file;
  int plays = 0;
};

// Shrinks a failing sequence: `steps` fail as `kind`; answers a shortest sequence found that
// still does, and the last result of it.
class Shrinker {
 public:
  Shrinker(Player& player, std::string kind) : player(player), kind(std::move(kind)) {}

  // First, chunks of steps are removed, the chunk size halving from half the sequence down to 1,
  // and each candidate is repaired with Playable. Example: 40 steps try chunks of 20, 10, 5, 2 and
  // 1. When a removal is taken, start stays put, since the later steps have moved up into its
  // place. Then the slots are renumbered, and each step is offered its plainer forms; the first
  // form that still fails is kept.
  std::vector<Step> Shrink(std::vector<Step> steps, Result* result) {
    last = *result;
    for (std::size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
      for (std::size_t start = 0; start < steps.size() && Budget();) {
        std::vector<Step> candidate = steps;
        candidate.erase(
            candidate.begin() + static_cast<std::ptrdiff_t>(start),
            candidate.begin() + static_cast<std::ptrdiff_t>(std::min(start + chunk, steps.size())));
        if (!TryAccept(Playable(candidate), &steps)) start += chunk;
      }
    }
    // Renumbered keeps the length, so TryAccept plays it only when the new numbering changes the
    // text.
    TryAccept(Renumbered(steps), &steps);
    for (std::size_t i = 0; i < steps.size() && Budget(); ++i) {
      for (const Step& plainer : Simpler(steps[i])) {
        std::vector<Step> candidate = steps;
        candidate[i] = plainer;
        if (TryAccept(candidate, &steps)) break;
      }
    }
    *result = last;
    return steps;
  }

 private:
  // At most kMostShrinkRuns plays, and none once an interrupt is asked for.
  bool Budget() const { return runs < kMostShrinkRuns && !InterruptRequested(); }

  // Plays `candidate` when it is new and no longer; takes it when it fails the same way.
  bool TryAccept(const std::vector<Step>& candidate, std::vector<Step>* steps) {
    // Longer candidates are refused. A candidate with the same text is not played, since its
    // answer is already known.
    if (candidate.size() > steps->size() || !Budget()) return false;
    if (StepsText(candidate, "") == StepsText(*steps, "")) return false;
    ++runs;
    const Result result = player.Play(candidate);
    // Only a fault of the same kind is taken, so shrinking cannot drift to a different failure met
    // on the way.
    if (!IsFault(result.status) || KindOf(result) != kind) return false;
    last = result;
    // Steps after the one that failed play no part.
    const std::size_t failed = FailedStep(result);
    *steps = candidate;
    // Example: a 12-step candidate that fails at step 7 is kept as its first 7 steps.
    if (failed > 0 && failed < steps->size()) steps->resize(failed);
    return true;
  }

  Player& player;
  std::string kind;
  Result last;
  int runs = 0;
};

// The steps numbered, the one that failed marked.
void PrintSteps(const std::vector<Step>& steps, const Result& result) {
  const std::size_t failed = FailedStep(result);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::printf("  %2zu. %s%s\n", i + 1, StepLine(steps[i]).c_str(),
                i + 1 == failed ? (std::string("   <- ") + StatusWord(result.status)).c_str() : "");
  }
  std::fflush(stdout);
}

// The result as every check's is shown, its calls (the steps) left to PrintSteps.
void PrintFault(Result result, const std::string& again) {
  // The calls are the noted steps, which PrintSteps shows numbered instead.
  result.calls.clear();
  result.again = again;
  PrintResult(result);
}

std::string ReplayPath(const FuzzRun& fuzz, std::uint64_t seed) {
  // The name depends only on the module's file stem and the seed, so finding the same sequence
  // again overwrites its replay file.
  const std::string stem = std::filesystem::path(fuzz.run.modulePath).stem().string();
  return (std::filesystem::temp_directory_path() /
          ("plughost-fuzz-" + stem + "-" + std::to_string(seed) + ".steps"))
      .string();
}

// The failure of a run that found a fault (already reported) or was interrupted.
bool Stopped(bool interrupted, Failure* failure) {
  *failure = Failure{interrupted ? FailureKind::kInterrupted : FailureKind::kRun, "", false};
  // Always false, since such a run did not end clean; the kind tells an interrupt from a fault
  // already reported.
  return false;
}

bool Refused(const std::string& message, Failure* failure) {
  *failure = Failure{FailureKind::kUsage, message, false};
  return false;
}

// Shrinks the failing `steps` of sequence `index` (from `seed`), shows and saves them.
void ReportFound(const FuzzRun& fuzz, Player& player, std::vector<Step> steps, Result result,
                 std::size_t index, std::uint64_t seed) {
  const std::string kind = KindOf(result);
  const std::size_t found = steps.size();
  std::printf("sequence %zu (seed %llu) %s at step %zu of %zu; shrinking\n", index,
              static_cast<unsigned long long>(seed), StatusWord(result.status), FailedStep(result),
              found);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const int before = player.Plays();
  // Shrink replaces result with the last failing result of the shrunk steps, so the report and the
  // step marker match the steps that are saved.
  steps = Shrinker(player, kind).Shrink(steps, &result);
  const std::string path = ReplayPath(fuzz, seed);
  // The header lines start with '#', which ReadSteps skips, so the saved file reads back as the
  // shrunk steps alone.
  const std::string header = "# plughost check --replay: " + fuzz.moduleName + " (" +
                             fuzz.run.modulePath + ")\n# found by --fuzz, sequence seed " +
                             std::to_string(seed) + ", shrunk from " + std::to_string(found) +
                             " steps\n# " + kind + "\n";
  const bool saved = WriteFile(path, StepsText(steps, header));
  PrintFault(result, fuzz.againCommand(path));
  std::printf("shrunk from %zu to %zu steps in %d runs (%.1f s):\n", found, steps.size(),
              player.Plays() - before, SecondsSince(start));
  PrintSteps(steps, result);
  std::printf(saved ? "replay file: %s\n" : "could not write the replay file %s\n", path.c_str());
  std::fflush(stdout);
}

std::vector<client::ParameterInfo> ParametersOf(const std::string& path, std::string* error) {
  client::PluginModule module;
  // An empty list is returned when loading fails, with the reason in error.
  if (!module.Load(path, error)) return {};
  return module.Parameters();
}

}  // namespace

bool Fuzz(const FuzzRun& fuzz, Failure* failure) {
  std::string error;
  const std::vector<client::ParameterInfo> parameters = ParametersOf(fuzz.run.modulePath, &error);
  // A load failure shows as a non-empty error, because an empty parameter list is itself valid.
  if (!error.empty()) {
    return Refused("cannot fuzz '" + fuzz.run.modulePath + "': " + error, failure);
  }
  std::printf("plughost check %s (%s): fuzz for %g s, seed %llu (sequence k from seed + k - 1)\n",
              fuzz.moduleName.c_str(), fuzz.run.modulePath.c_str(), fuzz.seconds,
              static_cast<unsigned long long>(fuzz.run.seed));
  std::fflush(stdout);
  Player player(fuzz.run);
  const auto start = std::chrono::steady_clock::now();
  std::size_t sequences = 0, steps = 0;
  while (SecondsSince(start) < fuzz.seconds && !InterruptRequested()) {
    // Sequence k, counted from 1, uses seed + k - 1, so the seed of a found sequence reproduces it
    // alone.
    const std::uint64_t seed = fuzz.run.seed + sequences;
    const std::vector<Step> sequence = Generate(parameters, seed);
    const Result result = player.Play(sequence);
    // A play cut short by an interrupt is neither counted nor reported as a fault.
    if (InterruptRequested()) break;
    ++sequences;
    steps += sequence.size();
    if (IsFault(result.status)) {
      ReportFound(fuzz, player, sequence, result, sequences, seed);
      // Only the first fault is shrunk and reported; fuzzing ends there.
      return Stopped(InterruptRequested(), failure);
    }
  }
  const bool interrupted = InterruptRequested();
  std::printf("fuzz %s: %s%zu sequences, %zu steps, nothing found (seed %llu, %.1f s)\n",
              fuzz.moduleName.c_str(), interrupted ? "interrupted after " : "", sequences, steps,
              static_cast<unsigned long long>(fuzz.run.seed), SecondsSince(start));
  // True only when the time ran out with no fault found.
  return interrupted ? Stopped(true, failure) : true;
}

bool Replay(const FuzzRun& fuzz, const std::string& replayFile, Failure* failure) {
  std::string text, error;
  std::vector<Step> steps;
  if (!ReadFile(replayFile, &text)) return Refused("cannot read '" + replayFile + "'", failure);
  if (!ReadSteps(text, &steps, &error)) return Refused(replayFile + ": " + error, failure);
  std::printf("plughost check %s (%s): replay %s, %zu steps\n", fuzz.moduleName.c_str(),
              fuzz.run.modulePath.c_str(), replayFile.c_str(), steps.size());
  std::fflush(stdout);
  Player player(fuzz.run);
  const Result result = player.Play(steps);
  if (InterruptRequested()) return Stopped(true, failure);
  // The result is shown whether or not it is a fault; the numbered steps are shown only for a
  // fault.
  PrintFault(result, fuzz.againCommand(replayFile));
  if (!IsFault(result.status)) return true;
  PrintSteps(steps, result);
  return Stopped(false, failure);
}

int PlayInChild(const RunOptions& options, const std::string& stepsFile) {
  std::string text, error;
  std::vector<Step> steps;
  // A file the child cannot read or parse is reported through WriteCannot with kChildCannotRun,
  // and the check is not run.
  if (!ReadFile(stepsFile, &text) || !ReadSteps(text, &steps, &error)) {
    WriteCannot("cannot play '" + stepsFile + "': " + error);
    return kChildCannotRun;
  }
  return RunCheckInChild(options, FuzzPlay(std::move(steps)));
}

}  // namespace plughost::check
