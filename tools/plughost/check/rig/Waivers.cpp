/*
 * Reads the user's CHECK=REASON allowances, from the command line or from a file, into a Waivers
 * map and applies them to results. Each entry is checked against the Registry's check names and
 * refused when it repeats a name. ApplyWaivers copies the reason onto a failed or warning result,
 * and FailsRun never fails the run for a result that carries a reason.
 */
#include "tools/plughost/check/rig/Waivers.h"

#include <fstream>

#include "tools/plughost/check/rig/Registry.h"

namespace plughost::check {

namespace {

std::string Trimmed(const std::string& text) {
  const char* const blank = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blank);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

}  // namespace

bool AddAllowance(const std::string& entry, const std::string& where, Waivers* waivers,
                  std::string* error) {
  const std::size_t equals = entry.find('=');
  const std::string name = Trimmed(entry.substr(0, equals));
  // Without an '=' the reason is empty and the entry is refused; only the first '=' splits, so the
  // reason may hold more of them.
  const std::string reason = equals == std::string::npos ? "" : Trimmed(entry.substr(equals + 1));
  if (name.empty() || reason.empty()) {
    *error = where + " '" + entry + "': expected CHECK=REASON, the reason saying why it is allowed";
    return false;
  }
  if (!Registry::Instance().Find(name)) {
    *error = where + ": no check named '" + name +
             "' to allow (plughost check --list names them; a group cannot be allowed)";
    return false;
  }
  if (waivers->allowed.count(name)) {
    *error = where + ": '" + name + "' is allowed twice";
    return false;
  }
  waivers->allowed[name] = reason;
  return true;
}

bool ReadAllowFile(const std::string& path, Waivers* waivers, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = "--allow-file: cannot read '" + path + "'";
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    // Counted before blank and '#' lines are passed over, so an error names the file's actual line
    // number.
    ++number;
    const std::string entry = Trimmed(line);
    if (entry.empty() || entry[0] == '#') continue;
    if (!AddAllowance(entry, path + ":" + std::to_string(number), waivers, error)) return false;
  }
  if (file.bad()) {
    *error = "--allow-file: cannot read '" + path + "'";
    return false;
  }
  return true;
}

void ApplyWaivers(const Waivers& waivers, Result* result) {
  if (result->status != Status::kFailed && result->status != Status::kWarning) return;
  const auto allowed = waivers.allowed.find(result->name);
  if (allowed != waivers.allowed.end()) result->allowed = allowed->second;
}

bool FailsRun(const Result& result, bool strict) {
  // Any result with a reason passes, whatever its status; ApplyWaivers sets a reason only on
  // failed or warning results.
  if (!result.allowed.empty()) return false;
  return IsFault(result.status) || (strict && result.status == Status::kWarning);
}

}  // namespace plughost::check
