// The three ways the results are told: on the terminal (one line per check as it ends, the
// details of a fault indented under it, one summary line), as JSON and as JUnit XML. Each reads
// the same results and decides nothing; the files say what the terminal says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/plughost/check/rig/Result.h"

namespace plughost::check {

// What the whole run was, for the headers and summaries.
struct RunSummary {
  std::string modulePath;
  std::string moduleName;
  int level = 0;
  std::uint64_t seed = 0;
  double seconds = 0.0;
  // Stopped by the user (Ctrl-C, SIGTERM) before the end; `notRun` holds the chosen checks that
  // have no result (each with its module, name, group and level), in run order.
  bool interrupted = false;
  // Stopped at the first result that fails the run (--fail-fast); `notRun` as above.
  bool stoppedAtFailure = false;
  std::vector<Result> notRun;
  // Warnings fail the run (--strict).
  bool strict = false;
};

void PrintResult(const Result& result);
void PrintSummary(const std::vector<Result>& results, const RunSummary& run);

// False with one line of reason when the file cannot be written. A stopped run's files say so:
// JSON with "interrupted" or "stoppedAtFailure" and the "notRun" checks, JUnit with each of those
// as a skipped case. An allowed result is no failure in either, its reason beside it; under
// --strict a warning is a JUnit failure.
bool WriteJson(const std::string& path, const std::vector<Result>& results, const RunSummary& run,
               std::string* error);
bool WriteJunit(const std::string& path, const std::vector<Result>& results, const RunSummary& run,
                std::string* error);

}  // namespace plughost::check
