/*
 * Writes and reads the line records a child plughost sends its parent on standard output. Each
 * record is the marker byte, a key, a space and a value escaped to stay on one line. WriteResult,
 * WriteRecord and WriteFrameRecord produce records; ReadRecords turns the whole output back into
 * key and value pairs for ReadResult, CallsSinceBegin and Backtrace. Frame records are built in a
 * fixed buffer and sent with one raw write, for use from a crash handler. Backtrace demangles
 * their symbols and adds source places for the module's frames.
 */
#include "tools/plughost/check/rig/ChildReport.h"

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

// ReadRecords takes only lines holding this byte as records.
constexpr char kMarker = '\x1E';

// Backslash is doubled and line breaks become "\n" and "\r", so a value keeps to one record line.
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
    // A trailing lone backslash is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    // Other escaped characters stand for themselves, so a doubled backslash becomes one.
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
    // Stops one byte short of the buffer's end, leaving room for the newline WriteFrameRecord
    // appends.
    if (used + 1 < sizeof text) text[used++] = c;
  }
  // Escaped as Escape does; a separator within a field becomes a space.
  void Add(const char* field) {
    for (; *field; ++field) {
      if (*field == '\\' || *field == '\n' || *field == '\r') {
        Add('\\');
        Add(*field == '\n' ? 'n' : *field == '\r' ? 'r' : '\\');
      } else {
        // A tab inside a field would add fields, and Backtrace drops any frame whose field count
        // is not 6.
        Add(*field == kFieldSeparator ? ' ' : *field);
      }
    }
  }
  void AddHex(std::uintptr_t value) {
    char digits[20];
    int count = 0;
    do {
      // Least significant digit first, emitted reversed: 255 gives 'f', 'f' and is written "ff".
      digits[count++] = "0123456789abcdef"[value % 16];
      value /= 16;
    } while (value > 0);
    while (count > 0) Add(digits[--count]);
  }
};

std::vector<std::string> Fields(const std::string& value) {
  // Starts with one empty field, so n tabs give n + 1 fields.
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
  // When demangling fails, the symbol is shown unchanged.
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
    for (std::size_t i = first; i < frames.size(); ++i) {
      if (done[i] || std::strcmp(frames[i].file, frames[first].file) != 0) continue;
      done[i] = true;
      indices.push_back(i);
      // Return addresses point past their call, so 1 comes off every frame but the first: 0x1050
      // in a file based at 0x1000 gives 0x4f for frame 1.
      offsets.push_back(frames[i].address - frames[i].fileBase - (i == 0 ? 0 : 1));
    }
    const std::vector<SourcePlace> found = LookUpSourcePlaces(frames[first].file, offsets);
    for (std::size_t k = 0; k < indices.size(); ++k) places[indices[k]] = found[k];
  }
  return places;
}

// " (function, file:line)" for what the place adds to a frame shown as `shown`.
std::string PlaceText(const SourcePlace& place, const std::string& shown) {
  // A function equal to the frame's shown name is left out; with no function and no line the text
  // is empty.
  std::string text = place.function == shown ? "" : place.function;
  if (!place.line.empty()) text += (text.empty() ? "" : ", ") + place.line;
  return text.empty() ? "" : " (" + text + ")";
}

Status StatusFromWord(const std::string& word) {
  for (const Status status : {Status::kPassed, Status::kWarning, Status::kSkipped, Status::kFailed,
                              Status::kCrashed, Status::kTimedOut}) {
    if (word == StatusWord(status)) return status;
  }
  // Unknown words count as failed.
  return Status::kFailed;
}

}  // namespace

void WriteRecord(const std::string& key, const std::string& value) {
  // Flushed at once, so a child killed right after has already delivered the record.
  std::printf("%c%s %s\n", kMarker, key.c_str(), Escape(value).c_str());
  std::fflush(stdout);
}

std::vector<Record> ReadRecords(const std::string& output) {
  std::vector<Record> records;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    // A marker found past this line's end means this line holds none; text before the marker is
    // passed over.
    const std::size_t marker = output.find(kMarker, start);
    if (marker < end) {
      // A Windows child's standard output is text: its lines end in CR LF.
      const std::size_t lineEnd = end > marker + 1 && output[end - 1] == '\r' ? end - 1 : end;
      const std::string line = output.substr(marker + 1, lineEnd - marker - 1);
      const std::size_t space = line.find(' ');
      // A line with no space is all key with an empty value.
      records.emplace_back(line.substr(0, space),
                           space == std::string::npos ? "" : Unescape(line.substr(space + 1)));
    }
    start = end + 1;
  }
  return records;
}

void WriteResult(const Result& result) {
  WriteRecord("status", StatusWord(result.status));
  WriteRecord("expected", result.expected);
  WriteRecord("actual", result.actual);
  WriteRecord("reason", result.reason);
  WriteRecord("seeded", result.seeded ? "1" : "0");
  for (const std::string& call : result.calls) WriteRecord("failcall", call);
  for (const std::string& note : result.notes) WriteRecord("note", note);
  // The end record comes last, so a missing one shows the child did not finish.
  WriteRecord("end", "");
}

bool ReadResult(const std::vector<Record>& records, Result* result) {
  bool ended = false;
  // Only the lists are cleared; scalar fields keep old values when no record sets them, and a
  // repeated key keeps its last value.
  result->calls.clear();
  result->notes.clear();
  for (const Record& record : records) {
    if (record.first == "status") result->status = StatusFromWord(record.second);
    if (record.first == "expected") result->expected = record.second;
    if (record.first == "actual") result->actual = record.second;
    if (record.first == "reason") result->reason = record.second;
    if (record.first == "seeded") result->seeded = record.second == "1";
    if (record.first == "failcall") result->calls.push_back(record.second);
    if (record.first == "note") result->notes.push_back(record.second);
    if (record.first == "end") ended = true;
  }
  return ended;
}

std::vector<std::string> CallsSinceBegin(const std::vector<Record>& records) {
  std::vector<std::string> calls;
  for (const Record& record : records) {
    // A begin drops earlier calls, leaving the last sequence's.
    if (record.first == "begin") calls.clear();
    if (record.first == "call") calls.push_back(record.second);
  }
  return calls;
}

void WriteFrameRecord(const CrashFrame& frame) {
  // Built without allocating and sent with one write, for use from a crash handler.
  RawLine line;
  line.Add(kMarker);
  // The key and its space go in through the field Add, which changes neither character.
  line.Add("frame ");
  line.Add(frame.inModule ? '1' : '0');
  for (const std::uintptr_t value : {frame.address, frame.fileBase, frame.symbolAddress}) {
    line.Add(kFieldSeparator);
    line.AddHex(value);
  }
  for (const char* text : {frame.file, frame.symbol}) {
    line.Add(kFieldSeparator);
    line.Add(text);
  }
  // used is at most 1023 here, so the newline fits.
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
  for (const Record& record : records) {
    if (record.first != "frame") continue;
    std::vector<std::string> fields = Fields(record.second);
    // Frames with another field count, such as a cut record, are dropped.
    if (fields.size() == 6) told.push_back(std::move(fields));
  }
  std::vector<CrashFrame> frames(told.size());
  for (std::size_t i = 0; i < told.size(); ++i) {
    frames[i].inModule = told[i][0] == "1";
    frames[i].address = std::strtoull(told[i][1].c_str(), nullptr, 16);
    frames[i].fileBase = std::strtoull(told[i][2].c_str(), nullptr, 16);
    frames[i].symbolAddress = std::strtoull(told[i][3].c_str(), nullptr, 16);
    // These pointers point into told's strings, which must stay unchanged while frames are used.
    frames[i].file = told[i][4].c_str();
    frames[i].symbol = told[i][5].c_str();
  }
  const std::vector<SourcePlace> places = ModulePlaces(frames);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string shown = Demangled(frames[i].symbol);
    char text[1024];
    FormatCrashFrame(static_cast<int>(i), frames[i], shown.c_str(), text, sizeof text);
    // The source place is appended after the formatted frame.
    lines.push_back(text + PlaceText(places[i], shown));
  }
  return lines;
}

}  // namespace plughost::check
