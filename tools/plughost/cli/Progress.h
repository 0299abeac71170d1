// Progress of a long run on standard error: a bar redrawn in place (count, rate, time left, and
// what the run is doing now) when standard error is a terminal, and a plain line every tenth of
// the run when it is a file or a pipe, so logs stay short. Runs that are quick as a rule (render,
// bench) show it only on a terminal and only once they have run kQuietSeconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tools/plughost/frames/RunProgress.h"

namespace plughost {

class Progress : public RunProgress {
 public:
  enum class Shown {
    kAlways,    // from the start, on a terminal and in logs (video)
    kWhenSlow,  // on a terminal alone, after kQuietSeconds; a thread of its own redraws the
                // line, so that it moves on while one long step (a huge DrawFrame, writing a
                // large picture) holds the run
  };
  static constexpr double kQuietSeconds = 2.0;

  // `total` 0 means not known: no bar and no time left are shown. `unit` names what is counted.
  Progress(std::string label, std::uint64_t total, Shown shown = Shown::kAlways,
           std::string unit = "frames");
  ~Progress() override;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(std::uint64_t done) override;
  // What the run does now ("drawing a.png"), shown after the count until the next Step.
  void Step(const std::string& what);
  // Takes the bar off its line, so that the run can print a line of its own; the bar stays off
  // until the next Update or Step.
  void Clear();
  // Ends the bar's line (terminal) and returns the seconds since construction.
  double Finish() override;
  double FramesPerSecond(std::uint64_t done) const;
  // Clear() on the bar of the run, if it has one: before a failure is reported (Fail).
  static void ClearActive();

 private:
  using Clock = std::chrono::steady_clock;
  // The bar's line as it stands (terminal); called with `lock` held.
  std::string Line(std::uint64_t done) const;
  void Draw();  // with `lock` held
  void Tick();  // the redrawing thread of kWhenSlow

  const std::string label;
  const std::string unit;
  const std::uint64_t total;
  const Shown shown;
  const bool terminal;
  const Clock::time_point start;
  Clock::time_point lastDraw;
  std::uint64_t nextReport = 0;

  std::mutex lock;
  std::condition_variable wake;
  std::uint64_t done = 0;
  std::string step;
  std::size_t drawnColumns = 0;  // the length of the line on the terminal; 0: none drawn
  bool cleared = false;          // by Clear, until the next Update or Step
  bool finished = false;
  std::thread ticker;
};

}  // namespace plughost
