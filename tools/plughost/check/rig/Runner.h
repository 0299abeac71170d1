// Chooses and runs checks. Each check runs in a child process of its own, plughost started again
// on the check (ChildProtocol.h), so that a module that crashes, hangs or aborts ends only
// that check (crashed, with how it ended and the calls up to it; or timed out after the
// per-check timeout) and the rest still run. With `inProcess` every check runs here, in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/plughost/check/rig/Check.h"
#include "tools/plughost/check/rig/Result.h"

namespace plughost::check {

struct RunOptions {
  std::string modulePath;
  // The modules after it in a chain (--then): the chain checks draw them after it.
  std::vector<std::string> laterModules;
  int level = kDefaultLevel;
  std::uint64_t seed = 0;
  double timeoutSeconds = 60.0;
  bool inProcess = false;
  // Shows the module's log lines on standard error as they come (-v), a child's passed on by
  // its parent.
  bool verbose = false;
  // Checks left out by name (--skip): reported skipped, with why, without running.
  std::vector<std::string> leftOut;
};

// The checks at or below `level`, narrowed to those `only` names (check or group names) and
// without those `skip` names. False with one line when a name is unknown or names a check above
// the level.
bool Select(const std::vector<std::string>& only, const std::vector<std::string>& skip, int level,
            std::vector<const Check*>* chosen, std::string* error);

// Whether the run can go on at all: the module loads (and, when `needsGL`, an OpenGL context
// can be made), tried in a child process unless in-process. False with why. `moduleName` gets
// the module's display name.
bool Preflight(const RunOptions& options, bool needsGL, std::string* moduleName,
               std::string* error);

// Runs the chosen checks in order; `finished` is told each result as it comes and answers
// whether to go on (false: the run stops there, as --fail-fast asks). When the user asks to
// stop (Ctrl-C), the running check's child is ended and the results so far answered. The step
// every instance check takes first (FirstInstance.h) is taken once before them: when the module
// does not take it, one result names it and the other instance checks are skipped. In-process
// (options.inProcess) the checks draw in the caller's GL context, current on this thread.
std::vector<Result> RunChecks(const std::vector<const Check*>& chosen, const RunOptions& options,
                              const std::function<bool(const Result&)>& finished);

// `check` run in a child process started on `task` (ChildProtocol.h), whose child side ends in
// RunCheckInChild. Crashes and hangs come back as RunChecks reports them.
Result RunInChildProcess(const Check& check, const RunOptions& options,
                         const std::vector<std::string>& task);

// The child's side of --run-one NAME and --preflight WHAT ("load" or "gl"): runs and reports on
// standard output (ChildProtocol.h); answers the child's exit status.
int RunOneInChild(const RunOptions& options, const std::string& name);
int PreflightInChild(const RunOptions& options, const std::string& what);
// The child's side of any check, registered or not: loads the module, runs `check`, reports.
int RunCheckInChild(const RunOptions& options, const Check& check);

}  // namespace plughost::check
