// How far a long run has come, shown as the command that runs it chooses (cli/Progress draws
// a bar): the run counts what it has done and, at its end, asks how long it took.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plughost {

class RunProgress {
 public:
  virtual ~RunProgress() = default;
  virtual void Update(std::uint64_t done) = 0;
  // Ends the display; answers the seconds since it was made.
  virtual double Finish() = 0;
};

// Makes the display of a run of `total` frames (0: not known) when the run starts.
using RunProgressMaker = std::function<std::unique_ptr<RunProgress>(std::uint64_t total)>;

}  // namespace plughost
