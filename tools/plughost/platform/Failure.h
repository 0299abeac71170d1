// How a step below the command line says it failed: what happened, in the words the user sees,
// and which sort of failure it is, from which the command picks its exit status. Such steps
// print nothing themselves; one whose failures are all of one sort (the run failed) answers a
// bool with `std::string* error` instead, as client/ does.
#pragma once

#include <string>

namespace plughost {

enum class FailureKind {
  kRun,           // the run failed: module, GL, input, output, ffmpeg
  kUsage,         // the command line asked for something that cannot be: options, inputs
  kDamagedInput,  // the input was damaged; the output holds what decoded
  kInterrupted,   // the user interrupted the run
};

struct Failure {
  FailureKind kind = FailureKind::kRun;
  // What happened; "" when the run's own report already says it (a check that found a fault),
  // so that the command only answers the status.
  std::string message;
  bool moduleLog = false;  // the module's log lines (since load) belong after the message
};

}  // namespace plughost
