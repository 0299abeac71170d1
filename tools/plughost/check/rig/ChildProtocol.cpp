/*
 * Builds the command lines a parent gives a child plughost and the line records the child writes
 * back, and reads those records out of the child's whole output. Each record is the marker byte, a
 * key, a space and a value escaped to stay on one line. ReadRecords turns output into key and
 * value pairs, and each reader here (results, calls since the last begin, preflight answers, log
 * lines, frames) picks its own keys from that list. Frame records are built in a fixed buffer and
 * sent with one raw write, for use from a crash handler. Backtrace turns them back into frames,
 * demangles their symbols and adds source places for the module's frames.
 */
#include "tools/plughost/check/rig/ChildProtocol.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/plughost/check/rig/SourcePlaces.h"

namespace plughost::check {

namespace {

// ReadRecords takes lines holding this byte as records and passes over the rest of the output.
constexpr char kMarker = '\x1E';

// The record keys. A check's calls: "begin" starts a sequence anew, "call" notes one.
constexpr const char* kBeginKey = "begin";
constexpr const char* kCallKey = "call";
// A check's result, "end" last.
constexpr const char* kStatusKey = "status";
constexpr const char* kExpectedKey = "expected";
constexpr const char* kActualKey = "actual";
constexpr const char* kReasonKey = "reason";
constexpr const char* kSeededKey = "seeded";
constexpr const char* kFailCallKey = "failcall";
constexpr const char* kNoteKey = "note";
constexpr const char* kEndKey = "end";
// What the child could not do; the preflight's module name and missing GL context.
constexpr const char* kCannotKey = "cannot";
constexpr const char* kNameKey = "name";
constexpr const char* kNoGLKey = "nogl";
// A line of the module's log; a frame of the crashing thread.
constexpr const char* kLogKey = "log";
constexpr const char* kFrameKey = "frame";

// Backslash is doubled and line breaks become "\n" and "\r", so a value never ends its record's
// line early. For example, a value that is a, line feed, b becomes the four characters a,
// backslash, n, b.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Unescape(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that is the last character has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    // Any other escaped character stands for itself, which turns a doubled backslash back into
    // one.
    plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return plain;
}

// A frame record's fields, tab-separated: whether it is in the module, its address, its file's
// base, its symbol's address (hexadecimal), its file and its symbol.
constexpr char kFieldSeparator = '\t';

// Appends without allocating; what does not fit is cut.
struct RawLine {
  char text[1024];
  std::size_t used = 0;
  void Add(char c) {
    // Each Add stops one byte short of the end, so the newline WriteFrameRecord puts at the end
    // always fits.
    if (used + 1 < sizeof text) text[used++] = c;
  }
  // Escaped as Escape does; a separator within a field becomes a space.
  void Add(const char* field) {
    for (; *field; ++field) {
      if (*field == '\\' || *field == '\n' || *field == '\r') {
        Add('\\');
        Add(*field == '\n' ? 'n' : *field == '\r' ? 'r' : '\\');
      } else {
        // A tab inside a file or symbol name would split the record into extra fields, and
        // Backtrace drops any frame whose field count is not 6.
        Add(*field == kFieldSeparator ? ' ' : *field);
      }
    }
  }
  void AddHex(std::uintptr_t value) {
    char digits[20];
    int count = 0;
    do {
      // Digits come out least significant first and are emitted in reverse. 418 gives '2', 'a',
      // '1' and is written "1a2". Twenty places cover the 16 hex digits of a 64-bit value.
      digits[count++] = "0123456789abcdef"[value % 16];
      value /= 16;
    } while (value > 0);
    while (count > 0) Add(digits[--count]);
  }
};

std::vector<std::string> Fields(const std::string& value) {
  // The list starts with one empty field, so n separators give n + 1 fields, and an empty value
  // gives one empty field.
  std::vector<std::string> fields(1);
  for (const char c : value) {
    if (c == kFieldSeparator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string Demangled(const std::string& symbol) {
  int status = -1;
  char* plain = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  // When demangling fails (status not 0, e.g. for a C name), the symbol is shown as it came; free
  // accepts the null result.
  const std::string shown = status == 0 && plain ? plain : symbol;
  std::free(plain);
  return shown;
}

// The source places of the module's frames, looked up once for each module file; unknown for
// the other frames. The first frame is the faulting instruction itself, the others return
// addresses, looked up at the call before them.
std::vector<SourcePlace> ModulePlaces(const std::vector<CrashFrame>& frames) {
  std::vector<SourcePlace> places(frames.size());
  std::vector<bool> done(frames.size(), false);
  for (std::size_t first = 0; first < frames.size(); ++first) {
    // Frames outside the module, or with no file name, keep an unknown place.
    if (done[first] || !frames[first].inModule || !*frames[first].file) continue;
    std::vector<std::size_t> indices;
    std::vector<std::uintptr_t> offsets;
    // Every later frame from the same file joins this lookup and is marked done, so each file is
    // looked up once.
    for (std::size_t i = first; i < frames.size(); ++i) {
      if (done[i] || std::strcmp(frames[i].file, frames[first].file) != 0) continue;
      done[i] = true;
      indices.push_back(i);
      // The offset is taken from the file's base. Return addresses point past their call, so 1 is
      // taken off: address 0x1050 in a file based at 0x1000 is looked up at 0x50 for frame 0 and
      // at 0x4f for later frames.
      offsets.push_back(frames[i].address - frames[i].fileBase - (i == 0 ? 0 : 1));
    }
    const std::vector<SourcePlace> found = LookUpSourcePlaces(frames[first].file, offsets);
    for (std::size_t k = 0; k < indices.size(); ++k) places[indices[k]] = found[k];
  }
  return places;
}

// " (function, file:line)" for what the place adds to a frame shown as `shown`.
std::string PlaceText(const SourcePlace& place, const std::string& shown) {
  // A function equal to what the frame already shows is left out: function "f()" with shown "f()"
  // and line "a.cpp:3" gives " (a.cpp:3)". With neither function nor line, the result is empty.
  std::string text = place.function == shown ? "" : place.function;
  if (!place.line.empty()) text += (text.empty() ? "" : ", ") + place.line;
  return text.empty() ? "" : " (" + text + ")";
}

Status StatusFromWord(const std::string& word) {
  for (const Status status : {Status::kPassed, Status::kWarning, Status::kSkipped, Status::kFailed,
                              Status::kCrashed, Status::kTimedOut}) {
    if (word == StatusWord(status)) return status;
  }
  // An unknown or missing word counts as a failure.
  return Status::kFailed;
}

// Writes one record to standard output and flushes it. Written whole, so that a value keeps
// every byte, a zero byte too.
void WriteRecord(const char* key, const std::string& value) {
  // Written with fwrite and an explicit length, not as a C string. The flush delivers the record
  // at once, before the child can die.
  const std::string line = kMarker + std::string(key) + ' ' + Escape(value) + '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The values of the records under `key`, in order.
std::vector<std::string> ValuesOf(const std::vector<Record>& records, const char* key) {
  std::vector<std::string> values;
  for (const Record& record : records) {
    if (record.first == key) values.push_back(record.second);
  }
  return values;
}

// The last value under `key`; empty when there is none.
std::string LastValueOf(const std::vector<Record>& records, const char* key) {
  const std::vector<std::string> values = ValuesOf(records, key);
  return values.empty() ? "" : values.back();
}

}  // namespace

std::vector<std::string> RunOneTask(const std::string& checkName, int level, std::uint64_t seed) {
  // For example ("x", 5, 7) gives "--run-one x --level 5 --seed 7".
  return {kRunOneOption,         checkName, "--level",
          std::to_string(level), "--seed",  std::to_string(seed)};
}

std::vector<std::string> PreflightTask(bool needsGL) {
  return {kPreflightOption, needsGL ? kPreflightGL : kPreflightLoad};
}

std::vector<std::string> PlayTask(const std::string& stepsFile) {
  return {kPlayOption, stepsFile};
}

std::vector<std::string> ChildCommandLine(const std::string& program, const RunOptions& options,
                                          const std::vector<std::string>& task) {
  // The order is the program, "check", the module, a "--then" pair for each later module in the
  // order given, the task words, then "-v".
  std::vector<std::string> argv = {program, "check", options.modulePath};
  for (const std::string& later : options.laterModules) {
    argv.insert(argv.end(), {"--then", later});
  }
  argv.insert(argv.end(), task.begin(), task.end());
  if (options.verbose) argv.push_back("-v");
  return argv;
}

void ReportingSink::Begin() {
  // A begin carries no value. CallsSinceBegin clears the calls gathered so far when it meets one.
  WriteRecord(kBeginKey, "");
}

void ReportingSink::Call(const std::string& call) {
  WriteRecord(kCallKey, call);
}

std::vector<Record> ReadRecords(const std::string& output) {
  std::vector<Record> records;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    // The marker is searched from the line's start; a marker found past this line's end means this
    // line holds none.
    const std::size_t marker = output.find(kMarker, start);
    if (marker < end) {
      // A Windows child's standard output is text: its lines end in CR LF.
      const std::size_t lineEnd = end > marker + 1 && output[end - 1] == '\r' ? end - 1 : end;
      const std::string line = output.substr(marker + 1, lineEnd - marker - 1);
      const std::size_t space = line.find(' ');
      // Text up to the first space is the key. A line with no space gives the whole line as key
      // and an empty value, as "end" does.
      records.emplace_back(line.substr(0, space),
                           space == std::string::npos ? "" : Unescape(line.substr(space + 1)));
    }
    // A last line with no newline ends at the output's size, and this step takes start past it and
    // ends the loop.
    start = end + 1;
  }
  return records;
}

void WriteResult(const Result& result) {
  WriteRecord(kStatusKey, StatusWord(result.status));
  WriteRecord(kExpectedKey, result.expected);
  WriteRecord(kActualKey, result.actual);
  WriteRecord(kReasonKey, result.reason);
  WriteRecord(kSeededKey, result.seeded ? "1" : "0");
  for (const std::string& call : result.calls) WriteRecord(kFailCallKey, call);
  for (const std::string& note : result.notes) WriteRecord(kNoteKey, note);
  // The end record comes last, so ReadResult can tell a finished result from one cut off by a
  // crash.
  WriteRecord(kEndKey, "");
}

bool ReadResult(const std::vector<Record>& records, Result* result) {
  bool ended = false;
  // Lists are cleared, but scalar fields keep their old values when no record sets them. A
  // repeated key keeps its last value.
  result->calls.clear();
  result->notes.clear();
  for (const Record& record : records) {
    if (record.first == kStatusKey) result->status = StatusFromWord(record.second);
    if (record.first == kExpectedKey) result->expected = record.second;
    if (record.first == kActualKey) result->actual = record.second;
    if (record.first == kReasonKey) result->reason = record.second;
    if (record.first == kSeededKey) result->seeded = record.second == "1";
    if (record.first == kFailCallKey) result->calls.push_back(record.second);
    if (record.first == kNoteKey) result->notes.push_back(record.second);
    if (record.first == kEndKey) ended = true;
  }
  return ended;
}

std::vector<std::string> CallsSinceBegin(const std::vector<Record>& records) {
  std::vector<std::string> calls;
  for (const Record& record : records) {
    // Each begin drops what came before it, so only the last sequence remains.
    if (record.first == kBeginKey) calls.clear();
    if (record.first == kCallKey) calls.push_back(record.second);
  }
  return calls;
}

void WriteCannot(const std::string& why) {
  WriteRecord(kCannotKey, why);
}

void WriteModuleName(const std::string& name) {
  WriteRecord(kNameKey, name);
}

void WriteNoGL(const std::string& why) {
  WriteRecord(kNoGLKey, why);
}

PreflightAnswer ReadPreflight(const std::vector<Record>& records) {
  PreflightAnswer answer;
  // Each field takes the last record of its key, or stays empty.
  answer.moduleName = LastValueOf(records, kNameKey);
  answer.cannot = ReadCannot(records);
  answer.noGL = LastValueOf(records, kNoGLKey);
  return answer;
}

std::string ReadCannot(const std::vector<Record>& records) {
  return LastValueOf(records, kCannotKey);
}

void WriteLogLine(const std::string& line) {
  WriteRecord(kLogKey, line);
}

std::vector<std::string> LogLines(const std::vector<Record>& records) {
  return ValuesOf(records, kLogKey);
}

void WriteFrameRecord(const CrashFrame& frame) {
  // Built without allocating and sent with one write(2) rather than stdio, so it can run in a
  // crash handler.
  RawLine line;
  line.Add(kMarker);
  line.Add(kFrameKey);
  line.Add(' ');
  line.Add(frame.inModule ? '1' : '0');
  for (const std::uintptr_t value : {frame.address, frame.fileBase, frame.symbolAddress}) {
    line.Add(kFieldSeparator);
    line.AddHex(value);
  }
  for (const char* text : {frame.file, frame.symbol}) {
    line.Add(kFieldSeparator);
    line.Add(text);
  }
  // After the Adds, used is at most 1023, so the newline lands inside the buffer.
  line.text[line.used++] = '\n';  // Add leaves it room
#ifdef _WIN32
  _write(1, line.text, static_cast<unsigned>(line.used));
#else
  const ssize_t ignored = write(STDOUT_FILENO, line.text, line.used);
  (void)ignored;
#endif
}

std::vector<std::string> Backtrace(const std::vector<Record>& records) {
  std::vector<std::vector<std::string>> told;
  for (const std::string& value : ValuesOf(records, kFrameKey)) {
    std::vector<std::string> fields = Fields(value);
    // Frames with any other field count are dropped, such as a record cut short.
    if (fields.size() == 6) told.push_back(std::move(fields));
  }
  std::vector<CrashFrame> frames(told.size());
  for (std::size_t i = 0; i < told.size(); ++i) {
    frames[i].inModule = told[i][0] == "1";
    frames[i].address = std::strtoull(told[i][1].c_str(), nullptr, 16);
    frames[i].fileBase = std::strtoull(told[i][2].c_str(), nullptr, 16);
    frames[i].symbolAddress = std::strtoull(told[i][3].c_str(), nullptr, 16);
    // file and symbol point into the strings in told, so told must outlive frames and must not
    // change while they are used.
    frames[i].file = told[i][4].c_str();
    frames[i].symbol = told[i][5].c_str();
  }
  const std::vector<SourcePlace> places = ModulePlaces(frames);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string shown = Demangled(frames[i].symbol);
    char text[1024];
    // FormatCrashFrame writes into a 1024-byte buffer; the source place text is added after it.
    FormatCrashFrame(static_cast<int>(i), frames[i], shown.c_str(), text, sizeof text);
    lines.push_back(text + PlaceText(places[i], shown));
  }
  return lines;
}

}  // namespace plughost::check
