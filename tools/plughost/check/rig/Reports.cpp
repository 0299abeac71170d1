/*
 * Turns check results into three outputs: terminal lines (PrintResult for each check, PrintSummary
 * at the end), a JSON report and a JUnit XML report. Details builds the labelled lines of one
 * result and is shared by the terminal and XML writers, so both show the same notes, expectations,
 * calls, backtrace and again command. A result with non-empty allowed text is counted apart from
 * its status in every total. Both file writers build the whole text in memory and hand it to
 * WriteFile in one go.
 */
#include "tools/plughost/check/rig/Reports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace plughost::check {

namespace {

// Where a detail's text starts on the terminal: after "           actual:   ".
constexpr const char* kDetailIndent = "                     ";

// The results of `status` that are not allowed.
int Count(const std::vector<Result>& results, Status status) {
  int count = 0;
  for (const Result& result : results) {
    // An allowed result is left out of its status's count and counted by CountAllowed instead, so
    // a run with one allowed failure reports 0 failed and 1 allowed.
    count += result.status == status && result.allowed.empty() ? 1 : 0;
  }
  return count;
}

int CountAllowed(const std::vector<Result>& results) {
  int count = 0;
  // Any status counts here once its allowed text is set, warnings and failures alike.
  for (const Result& result : results) count += result.allowed.empty() ? 0 : 1;
  return count;
}

std::string Joined(const std::vector<std::string>& calls) {
  std::string text;
  // The separator goes only between calls, so {"a", "b"} gives "a; b" and an empty list gives "".
  for (const std::string& call : calls) text += (text.empty() ? "" : "; ") + call;
  return text;
}

std::string Fixed(double value, int digits) {
  char text[32];
  // Example: Fixed(1.2345, 2) gives "1.23", as used for the per-check seconds on the terminal.
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// The command that runs this check again with the same values.
std::string Reproduce(const Result& result) {
  // A result's own again text wins over the seed-and-name form.
  if (!result.again.empty()) return result.again;
  // For example, seed 7 and name "x" give "--seed 7 --only x".
  return "--seed " + std::to_string(result.seed) + " --only " + result.name;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string XmlText(const std::string& text) {
  std::string escaped;
  for (const unsigned char c : text) {
    // The ampersand must be escaped as well as the angle brackets and the quote, because the text
    // lands both in element content and in double-quoted attributes.
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else if (c == '"') {
      escaped += "&quot;";
    } else if (c < 0x20 && c != '\n' && c != '\t') {
      escaped += ' ';  // not allowed in XML 1.0
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
  // Opening in binary mode writes the text byte for byte, with no newline translation.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  // A short write counts as a failure like a failed open.
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose is checked as well as fwrite, since buffered data may fail to reach the file only when
  // it is closed; either failure reports errno's text.
  if (std::fclose(file) != 0 || !written) {
    *error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// The details of a result, one "label: text" pair each: its notes, and what a result other
// than a plain pass says.
std::vector<std::pair<std::string, std::string>> Details(const Result& result) {
  std::vector<std::pair<std::string, std::string>> lines;
  // Lines come in the order notes, expected, actual, reason, allowed, calls, backtrace, again, and
  // an empty field gives no line.
  for (const std::string& note : result.notes) lines.emplace_back("note", note);
  if (!result.expected.empty()) lines.emplace_back("expected", result.expected);
  if (!result.actual.empty()) lines.emplace_back("actual", result.actual);
  if (!result.reason.empty()) lines.emplace_back("reason", result.reason);
  if (!result.allowed.empty()) {
    // An allowed result says whether its warning or its failure was allowed, and any status other
    // than a warning is worded as a failure.
    const char* what = result.status == Status::kWarning ? "the warning" : "the failure";
    lines.emplace_back("allowed", std::string(what) + " is allowed: " + result.allowed);
  }
  if (!result.calls.empty()) lines.emplace_back("calls", Joined(result.calls));
  if (!result.backtrace.empty()) {
    std::string frames;
    for (const std::string& frame : result.backtrace)
      frames += (frames.empty() ? "" : "\n") + frame;
    lines.emplace_back("backtrace", frames);
  }
  // Whatever did not pass is worth repeating alone (under a debugger, for a crash or a hang).
  if (result.status != Status::kPassed && result.status != Status::kSkipped) {
    lines.emplace_back("again", Reproduce(result));
  }
  return lines;
}

}  // namespace

void PrintResult(const Result& result) {
  // The status takes 9 columns, then two spaces, then the name in 22 columns, then the seconds to
  // two places.
  std::printf("%-9s  %-22s %s s\n", ShownStatus(result), result.name.c_str(),
              Fixed(result.seconds, 2).c_str());
  for (const auto& [label, text] : Details(result)) {
    // A text of several lines continues under its first, indented as far (a label longer than
    // the column pushes it further).
    const std::size_t labelEnd = std::strlen("           ") + label.size() + 2;
    const std::string indent(std::max(std::strlen(kDetailIndent), labelEnd), ' ');
    std::string indented;
    for (const char c : text) {
      indented += c;
      // Each newline is followed by the indent, so every continuation line sits under the first
      // line's text.
      if (c == '\n') indented += indent;
    }
    std::printf("           %-9s %s\n", (label + ":").c_str(), indented.c_str());
  }
  // Flushing after each result shows it at once even when stdout is a pipe.
  std::fflush(stdout);
}

void PrintSummary(const std::vector<Result>& results, const RunSummary& run) {
  // Warnings are counted once and used for the plural, the total and the strict line.
  const int warnings = Count(results, Status::kWarning);
  std::printf(
      "check %s: %d passed, %d failed, %d crashed, %d timed out, %d warning%s, %d skipped, "
      "%d allowed (level %d%s, seed %llu, %s s)\n",
      run.moduleName.c_str(), Count(results, Status::kPassed), Count(results, Status::kFailed),
      Count(results, Status::kCrashed), Count(results, Status::kTimedOut), warnings,
      warnings == 1 ? "" : "s", Count(results, Status::kSkipped), CountAllowed(results), run.level,
      run.strict ? ", strict" : "", static_cast<unsigned long long>(run.seed),
      Fixed(run.seconds, 1).c_str());
  // Under strict mode, any warning that is not allowed adds a line: one gives "the warning fails
  // the run", three give "3 warnings fail the run".
  if (run.strict && warnings > 0) {
    std::printf("strict: %s fail%s the run\n",
                warnings == 1 ? "the warning" : (std::to_string(warnings) + " warnings").c_str(),
                warnings == 1 ? "s" : "");
  }
  std::fflush(stdout);
}

namespace {

// The checks a stopped run did not get to, as "notRun" lists them.
void WriteNotRun(std::ostringstream& json, const std::vector<Result>& notRun) {
  json << ",\n  \"notRun\": [";
  for (std::size_t i = 0; i < notRun.size(); ++i) {
    const Result& r = notRun[i];
    json << (i ? "," : "") << "\n    {\"name\": " << JsonString(r.name)
         << ", \"group\": " << JsonString(r.group) << ", \"level\": " << r.level
         << ", \"module\": " << JsonString(r.module) << "}";
  }
  // An empty list closes on the same line as "[]".
  json << (notRun.empty() ? "]" : "\n  ]");
}

}  // namespace

bool WriteJson(const std::string& path, const std::vector<Result>& results, const RunSummary& run,
               std::string* error) {
  std::ostringstream json;
  // The run's fields come first, then one object per result, then notRun, all built in memory
  // before anything is written.
  json << "{\n  \"module\": " << JsonString(run.modulePath)
       << ",\n  \"name\": " << JsonString(run.moduleName) << ",\n  \"level\": " << run.level
       << ",\n  \"seed\": " << run.seed << ",\n  \"seconds\": " << Fixed(run.seconds, 3)
       << ",\n  \"strict\": " << (run.strict ? "true" : "false")
       << ",\n  \"interrupted\": " << (run.interrupted ? "true" : "false")
       << ",\n  \"stoppedAtFailure\": " << (run.stoppedAtFailure ? "true" : "false")
       << ",\n  \"checks\": [";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    // "status" takes ShownStatus while "found" takes StatusWord of the raw status, so the two
    // fields may differ for the same result.
    json << (i ? "," : "") << "\n    {\"name\": " << JsonString(r.name)
         << ", \"group\": " << JsonString(r.group) << ", \"level\": " << r.level
         << ", \"status\": " << JsonString(ShownStatus(r))
         << ", \"found\": " << JsonString(StatusWord(r.status))
         << ", \"allowed\": " << JsonString(r.allowed)
         << ", \"expected\": " << JsonString(r.expected) << ", \"actual\": " << JsonString(r.actual)
         << ", \"reason\": " << JsonString(r.reason) << ", \"calls\": [";
    for (std::size_t c = 0; c < r.calls.size(); ++c) {
      json << (c ? ", " : "") << JsonString(r.calls[c]);
    }
    json << "], \"notes\": [";
    for (std::size_t n = 0; n < r.notes.size(); ++n) {
      json << (n ? ", " : "") << JsonString(r.notes[n]);
    }
    json << "], \"backtrace\": [";
    for (std::size_t f = 0; f < r.backtrace.size(); ++f) {
      json << (f ? ", " : "") << JsonString(r.backtrace[f]);
    }
    // The seed is written for every result, and "seeded" says whether that result's run used it.
    json << "], \"seeded\": " << (r.seeded ? "true" : "false") << ", \"seed\": " << r.seed
         << ", \"seconds\": " << Fixed(r.seconds, 3) << ", \"module\": " << JsonString(r.module)
         << "}";
  }
  json << "\n  ]";
  // notRun comes after "checks" and lists only the name, group, level and module of the checks
  // that were not run.
  WriteNotRun(json, run.notRun);
  json << "\n}\n";
  return WriteFile(path, json.str(), error);
}

namespace {

// One <testsuite> of `results`, named after what they checked.
void WriteSuite(std::ostringstream& xml, const std::string& name,
                const std::vector<Result>& results, const RunSummary& run) {
  // Under --strict a warning fails the run, so a CI shows it as a failure.
  const int failures =
      Count(results, Status::kFailed) + (run.strict ? Count(results, Status::kWarning) : 0);
  // Crashes and timeouts are JUnit errors, not failures, and neither count includes allowed
  // results.
  const int errors = Count(results, Status::kCrashed) + Count(results, Status::kTimedOut);
  double seconds = 0.0;
  // The suite's time is the sum of its cases' seconds, not the run's wall time.
  for (const Result& r : results) seconds += r.seconds;
  xml << "  <testsuite name=\"plughost check " << XmlText(name) << "\" tests=\"" << results.size()
      << "\" failures=\"" << failures << "\" errors=\"" << errors << "\" skipped=\""
      << Count(results, Status::kSkipped) << "\" time=\"" << Fixed(seconds, 3) << "\">\n"
      << "    <properties><property name=\"level\" value=\"" << run.level
      << "\"/><property name=\"seed\" value=\"" << run.seed << "\"/>"
      << (run.strict ? "<property name=\"strict\" value=\"true\"/>" : "")
      << (run.interrupted ? "<property name=\"interrupted\" value=\"true\"/>" : "")
      << (run.stoppedAtFailure ? "<property name=\"stoppedAtFailure\" value=\"true\"/>" : "")
      << "</properties>\n";
  for (const Result& r : results) {
    std::string details;
    for (const auto& [label, text] : Details(r)) details += label + ": " + text + "\n";
    xml << "    <testcase classname=\"" << XmlText(r.group) << "\" name=\"" << XmlText(r.name)
        << "\" time=\"" << Fixed(r.seconds, 3) << "\">";
    // The message is the actual text for a failure and the reason for any other status.
    const std::string message = XmlText(r.status == Status::kFailed ? r.actual : r.reason);
    // An allowed result goes to system-out whatever its status, which matches the counts above
    // that leave it out.
    if (!r.allowed.empty()) {
      xml << "<system-out>" << XmlText(details) << "</system-out>";
    } else if (r.status == Status::kFailed) {
      xml << "<failure message=\"" << message << "\">" << XmlText(details) << "</failure>";
    } else if (r.status == Status::kCrashed || r.status == Status::kTimedOut) {
      xml << "<error type=\"" << StatusWord(r.status) << "\" message=\"" << XmlText(r.actual)
          << "\">" << XmlText(details) << "</error>";
    } else if (r.status == Status::kSkipped) {
      xml << "<skipped message=\"" << message << "\"/>";
    } else if (r.status == Status::kWarning && run.strict) {
      xml << "<failure type=\"warning\" message=\"warning (--strict): " << message << "\">"
          << XmlText(details) << "</failure>";
    } else if (r.status == Status::kWarning) {
      xml << "<system-out>warning: " << XmlText(details) << "</system-out>";
    } else if (!details.empty()) {
      xml << "<system-out>" << XmlText(details) << "</system-out>";
    }
    xml << "</testcase>\n";
  }
  xml << "  </testsuite>\n";
}

}  // namespace

bool WriteJunit(const std::string& path, const std::vector<Result>& ran, const RunSummary& run,
                std::string* error) {
  // The checks a stopped run did not get to are cases too, skipped, so that the counts cover
  // every check chosen and a CI does not read the part that ran as the whole.
  std::vector<Result> results = ran;
  // Each notRun entry is a copy, turned into a skipped case with a reason that depends on why the
  // run stopped, so the report's skipped count includes them.
  for (Result notRun : run.notRun) {
    notRun.status = Status::kSkipped;
    notRun.reason = run.stoppedAtFailure
                        ? "not run: the run stopped at its first failure (--fail-fast)"
                        : "not run: the run was stopped before this check ended";
    results.push_back(notRun);
  }
  // One suite per module file checked (a chain: each link, then the chain), in run order.
  std::vector<std::string> modules;
  // Modules are listed in the order their first result appears, which keeps a chain's links before
  // the chain.
  for (const Result& r : results) {
    if (std::find(modules.begin(), modules.end(), r.module) == modules.end()) {
      modules.push_back(r.module);
    }
  }
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
  for (const std::string& module : modules) {
    std::vector<Result> suite;
    for (const Result& r : results) {
      if (r.module == module) suite.push_back(r);
    }
    // A single module's suite takes the run's display name, while with several modules each suite
    // is named by its module field.
    WriteSuite(xml, modules.size() == 1 ? run.moduleName : module, suite, run);
  }
  xml << "</testsuites>\n";
  return WriteFile(path, xml.str(), error);
}

}  // namespace plughost::check
