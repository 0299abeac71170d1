// How `plughost check` and the child plughost it starts for a check speak to each other: the
// child's hidden options, which the parent writes and the command reads, and the records the child
// writes back on its standard output, each written and read here alone.
//
// A record is one line, "KEY VALUE" after a record-separator byte (0x1E), flushed at once so
// that a child killed mid-check has already told every call it made. Lines without the marker
// are the module's own output and are passed over, as is anything before the marker on a line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/plughost/check/rig/CheckContext.h"
#include "tools/plughost/check/rig/Runner.h"
#include "tools/plughost/platform/Backtrace.h"

namespace plughost::check {

// The child's hidden options: run the check NAME (--run-one), load the module and make a GL
// context or not (--preflight gl|load), play a fuzz sequence's steps file (--play).
constexpr const char* kRunOneOption = "--run-one";
constexpr const char* kPreflightOption = "--preflight";
constexpr const char* kPlayOption = "--play";
constexpr const char* kPreflightGL = "gl";
constexpr const char* kPreflightLoad = "load";

// The child's exit status when it could not do what it was started for (told in a record).
constexpr int kChildCannotRun = 3;

// What a child was started for, as its hidden options give it: at most one is set.
struct ChildTask {
  std::string runOne, preflight, play;
  bool Given() const { return !runOne.empty() || !preflight.empty() || !play.empty(); }
};

// The task words that start a child on one check, on the load (and GL) preflight, or on a steps
// file; and the whole command line of a child plughost on `options`' module (and later modules)
// given `task` (-v passed on).
std::vector<std::string> RunOneTask(const std::string& checkName, int level, std::uint64_t seed);
std::vector<std::string> PreflightTask(bool needsGL);
std::vector<std::string> PlayTask(const std::string& stepsFile);
std::vector<std::string> ChildCommandLine(const std::string& program, const RunOptions& options,
                                          const std::vector<std::string>& task);

using Record = std::pair<std::string, std::string>;

// Every record in a child's output, in order.
std::vector<Record> ReadRecords(const std::string& output);

// The check's calls, reported as they are noted.
class ReportingSink : public CallSink {
 public:
  void Begin() override;
  void Call(const std::string& call) override;
};

// A check's whole result as records, ending with "end"; and read back (false when "end" is
// missing: the child did not finish the check).
void WriteResult(const Result& result);
bool ReadResult(const std::vector<Record>& records, Result* result);
// The calls noted since the last "begin": what led to a crash or a hang.
std::vector<std::string> CallsSinceBegin(const std::vector<Record>& records);

// Why the child cannot do its task; the module's display name; why no GL context could be made.
void WriteCannot(const std::string& why);
void WriteModuleName(const std::string& name);
void WriteNoGL(const std::string& why);
// What the preflight records tell; empty where they tell nothing.
struct PreflightAnswer {
  std::string moduleName, cannot, noGL;
};
PreflightAnswer ReadPreflight(const std::vector<Record>& records);
// What the child's records say it could not do, empty when they say nothing of it.
std::string ReadCannot(const std::vector<Record>& records);

// A line of the module's log, passed on (-v); and those lines read back, in order.
void WriteLogLine(const std::string& line);
std::vector<std::string> LogLines(const std::vector<Record>& records);

// A frame of the crashing thread as a "frame" record, from the crash handler: one write(2) of
// a line built without allocating (Signals.h LeaveCrashesToTheSystem).
void WriteFrameRecord(const CrashFrame& frame);
// The frames the records tell, as backtrace lines (Backtrace.h FormatCrashFrame) with C++ names
// demangled, and the module's frames followed by their function and source line where addr2line
// finds more (SourcePlaces.h): " (effect::Draw(), Draw.cpp:42)".
std::vector<std::string> Backtrace(const std::vector<Record>& records);

}  // namespace plughost::check
