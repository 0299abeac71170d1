/*
 * Carries a check's result from a child process to its parent over the child's standard output.
 * Each record is one line: a marker byte, the key, a space, and the value escaped so it stays on
 * that line. ReadRecords picks the records out of any other output, WriteResult and ReadResult map
 * a Result to records closed by "end", and CallsSinceBegin keeps the "call" records after the last
 * "begin".
 */
#include "tools/plughost/check/ChildReport.h"

#include <cstdio>

namespace plughost::check {

namespace {

constexpr char kMarker = '\x1E';

std::string Escape(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    // Backslash is escaped too, so Unescape can tell an escaped newline from a literal backslash
    // followed by n.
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
    // A backslash as the last character has nothing to escape and is kept as is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    // Any other escaped character stands for itself, so two backslashes give one.
    plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return plain;
}

Status StatusFromWord(const std::string& word) {
  for (const Status status : {Status::kPassed, Status::kWarning, Status::kSkipped, Status::kFailed,
                              Status::kCrashed, Status::kTimedOut}) {
    if (word == StatusWord(status)) return status;
  }
  // An unknown word reads as a failure.
  return Status::kFailed;
}

}  // namespace

void WriteRecord(const std::string& key, const std::string& value) {
  std::printf("%c%s %s\n", kMarker, key.c_str(), Escape(value).c_str());
  // Flushed at once so records written before the child crashes still reach the parent.
  std::fflush(stdout);
}

std::vector<Record> ReadRecords(const std::string& output) {
  std::vector<Record> records;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    // The marker may follow other text the child printed on the same line; that text is dropped.
    const std::size_t marker = output.find(kMarker, start);
    if (marker < end) {
      // A Windows child's standard output is text: its lines end in CR LF.
      const std::size_t lineEnd = end > marker + 1 && output[end - 1] == '\r' ? end - 1 : end;
      const std::string line = output.substr(marker + 1, lineEnd - marker - 1);
      const std::size_t space = line.find(' ');
      // The key runs to the first space; a line with no space gives the key and an empty value.
      records.emplace_back(line.substr(0, space),
                           space == std::string::npos ? "" : Unescape(line.substr(space + 1)));
    }
    // When the output does not end in a newline, end is its size and start passes it, ending the
    // loop.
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
  // Written last so ReadResult can tell a complete result from a child that stopped partway.
  WriteRecord("end", "");
}

bool ReadResult(const std::vector<Record>& records, Result* result) {
  bool ended = false;
  result->calls.clear();
  result->notes.clear();
  // A later record of the same key overwrites an earlier one; fields with no record keep what they
  // held.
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
    // Each "begin" drops the calls before it, so only those after the last "begin" remain.
    if (record.first == "begin") calls.clear();
    if (record.first == "call") calls.push_back(record.second);
  }
  return calls;
}

}  // namespace plughost::check
