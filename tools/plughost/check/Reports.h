// The three ways the results are told: on the terminal (one line per check as it ends, the
// details of a fault indented under it, one summary line), as JSON and as JUnit XML. Each reads
// the same results and decides nothing; the files say what the terminal says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/plughost/check/Result.h"

namespace plughost::check {

// What the whole run was, for the headers and summaries.
struct RunSummary {
  std::string modulePath;
  std::string moduleName;
  int level = 0;
  std::uint64_t seed = 0;
  double seconds = 0.0;
};

void PrintResult(const Result& result);
void PrintSummary(const std::vector<Result>& results, const RunSummary& run);

// False with one line of reason when the file cannot be written.
bool WriteJson(const std::string& path, const std::vector<Result>& results, const RunSummary& run,
               std::string* error);
bool WriteJunit(const std::string& path, const std::vector<Result>& results, const RunSummary& run,
                std::string* error);

}  // namespace plughost::check
