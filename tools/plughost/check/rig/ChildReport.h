// How a check's child process tells its parent what happens, on its standard output: one record
// a line, "KEY VALUE" after a record-separator byte (0x1E), flushed at once so that a child
// killed mid-check has already told every call it made. Lines without the marker are the
// module's own output and are passed over, as is anything before the marker on a line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/plughost/check/rig/CheckContext.h"
#include "tools/plughost/platform/Backtrace.h"

namespace plughost::check {

using Record = std::pair<std::string, std::string>;

// Writes one record to standard output and flushes it.
void WriteRecord(const std::string& key, const std::string& value);
// Every record in a child's output, in order.
std::vector<Record> ReadRecords(const std::string& output);

// The check's calls, reported as they are noted.
class ReportingSink : public CallSink {
 public:
  void Begin() override { WriteRecord("begin", ""); }
  void Call(const std::string& call) override { WriteRecord("call", call); }
};

// A check's whole result as records, ending with "end"; and read back (false when "end" is
// missing: the child did not finish the check).
void WriteResult(const Result& result);
bool ReadResult(const std::vector<Record>& records, Result* result);
// The calls noted since the last "begin": what led to a crash or a hang.
std::vector<std::string> CallsSinceBegin(const std::vector<Record>& records);

// A frame of the crashing thread as a "frame" record, from the crash handler: one write(2) of
// a line built without allocating (Terminal.h LeaveCrashesToTheSystem).
void WriteFrameRecord(const CrashFrame& frame);
// The frames the records tell, as backtrace lines (Backtrace.h FormatCrashFrame) with C++ names
// demangled, and the module's frames followed by their function and source line where addr2line
// finds more (SourcePlaces.h): " (effect::Draw(), Draw.cpp:42)".
std::vector<std::string> Backtrace(const std::vector<Record>& records);

}  // namespace plughost::check
