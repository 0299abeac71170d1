// One check of `plughost check`: a small class that names itself, its group and the level from
// which it runs, says its purpose in one line and drives a loaded module through client/ only.
// Each check file defines one and registers it with CHECK_REGISTER (Registry.h).
#pragma once

#include <string>

#include "tools/plughost/check/rig/CheckContext.h"

namespace plughost::check {

constexpr int kLowestLevel = 1;
constexpr int kHighestLevel = 10;
constexpr int kDefaultLevel = 5;
// The group of the checks that check a chain (--then) rather than one module.
constexpr const char* kChainGroup = "chains";

struct CheckInfo {
  const char* name;     // lower case words joined by '-', unique
  const char* group;    // loading, identity, parameters, instances, records,
                        // threads, gl, sizes, frames, output, memory, timing, chains
  int level;            // runs at this level and above
  const char* purpose;  // one line
  bool needsGL;         // needs an OpenGL context (every level above 1 does)
  // Runs in a debug context, whose driver says in words what a GL error was about.
  bool debugContext = false;
};

class Check {
 public:
  virtual ~Check() = default;
  virtual CheckInfo Info() const = 0;
  // What the check does at `level` when it does more at higher levels ("100 cycles"); "" when
  // it does the same at every level.
  virtual std::string Intensity(int level) const {
    (void)level;
    return "";
  }
  // Drives the module; reports through `context` (Fail, Warn, Skip). Ending without a report
  // is a pass. The GL context, when needsGL, is current.
  virtual void Run(CheckContext& context) const = 0;
};

}  // namespace plughost::check
