// What a running check is given and how it reports: the loaded module, the level, a random
// source seeded for this check, and a log of the calls it makes. Calls are noted before they
// are made, so that a check whose process dies still shows the calls up to the one that killed
// it; Begin starts the sequence anew wherever the module is back to a fresh start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/PluginModule.h"
#include "tools/plughost/check/rig/Random.h"
#include "tools/plughost/check/rig/Result.h"

namespace plughost::check {

// The first call of every sequence: the host loading the module and reading its answers.
constexpr const char* kLoadCall =
    "load the module (QueryInfo, QueryExtendedInfo, InitModule, QueryCapability, parameters)";

// Where noted calls go as they happen (the child process's report to its parent).
class CallSink {
 public:
  virtual ~CallSink() = default;
  virtual void Begin() = 0;
  virtual void Call(const std::string& call) = 0;
};

class CheckContext {
 public:
  CheckContext(client::PluginModule& module, int level, std::uint64_t seed,
               const std::string& checkName, CallSink* sink);

  client::PluginModule& Module() { return module; }
  // When a chain is checked (--then): the files of its modules in order, Module()'s first, as
  // the command line gave them; empty otherwise.
  const std::vector<std::string>& ChainFiles() const { return chainFiles; }
  void SetChainFiles(const std::vector<std::string>& files) { chainFiles = files; }
  int Level() const { return level; }
  Random& Rng() { return random; }

  // A fresh start: the calls noted so far no longer lead to what follows.
  void Begin();
  void Call(const std::string& call);

  // The first failure is kept, with the calls noted up to it; later reports are ignored.
  void Fail(const std::string& expected, const std::string& actual);
  void Warn(const std::string& reason);  // the first warning is kept
  void Skip(const std::string& reason);
  // A line for the user whatever the check's end, such as a figure it measured.
  void Note(const std::string& text) { notes.push_back(text); }
  // Whether a note noted so far starts with `start`.
  bool HasNote(const std::string& start) const {
    for (const std::string& note : notes) {
      if (note.compare(0, start.size(), start) == 0) return true;
    }
    return false;
  }
  bool Failed() const { return status == Status::kFailed; }

  // The outcome so far, for the result: status, expected, actual, reason, calls, notes, seeded.
  void Fill(Result* result) const;

 private:
  client::PluginModule& module;
  int level;
  Random random;
  CallSink* sink;
  std::vector<std::string> chainFiles;
  std::vector<std::string> calls;
  Status status = Status::kPassed;
  std::string expected, actual, reason;
  std::vector<std::string> failedCalls;
  std::vector<std::string> notes;
};

// A float as the reports write it: "%g", with "nan", "inf" and "-inf" as such.
std::string Number(float value);
// A word plugMain answered, as the reports write it: "0xFFFFFFFF".
std::string Word(HostWord word);

}  // namespace plughost::check
