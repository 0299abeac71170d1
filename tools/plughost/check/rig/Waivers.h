// What makes a check's result fail the run, as the user sets it: --strict turns every warning
// into a fault, and --allow CHECK=REASON (or a file of such lines) lets a named check's failure
// or warning stand, shown with its reason. A crash or a timeout is never allowed.
#pragma once

#include <map>
#include <string>

#include "tools/plughost/check/rig/Result.h"

namespace plughost::check {

struct Waivers {
  bool strict = false;
  std::map<std::string, std::string> allowed;  // check name -> the user's reason
};

// Adds one "CHECK=REASON". False with one line when it is not of that form, names no check
// (the line says how to list them) or allows a check twice; `where` prefixes the line
// ("--allow", "allow.txt:3").
bool AddAllowance(const std::string& entry, const std::string& where, Waivers* waivers,
                  std::string* error);
// Adds every line of `path`: one CHECK=REASON a line, blank lines and lines starting with '#'
// passed over. False with one line naming the file (and the line) when it cannot be read or a
// line is wrong.
bool ReadAllowFile(const std::string& path, Waivers* waivers, std::string* error);

// Marks `result` allowed, with the user's reason, when it failed or warned and its check is
// allowed.
void ApplyWaivers(const Waivers& waivers, Result* result);
// Whether `result` fails the run: failed, crashed or timed out and not allowed; or, when
// strict, a warning not allowed.
bool FailsRun(const Result& result, bool strict);

}  // namespace plughost::check
