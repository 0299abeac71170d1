// DrawFrame's GPU time in `plughost live`, through a timer query around one frame in a while:
// on a software renderer a timed frame costs about a tenth more. A result is read once it is in,
// so that nothing waits for it. Needs the GL context current from Begin to the destructor.
#pragma once

#include <chrono>
#include <cstdint>

namespace plughost {

class DrawTimer {
 public:
  explicit DrawTimer(double intervalSeconds) : interval(intervalSeconds) {}
  ~DrawTimer();
  DrawTimer(const DrawTimer&) = delete;
  DrawTimer& operator=(const DrawTimer&) = delete;

  // Starts timing the coming DrawFrame when the last result is `interval` seconds old.
  void Begin();
  void End();
  // The newest result; < 0 before the first.
  double Milliseconds() const { return milliseconds; }

 private:
  using Clock = std::chrono::steady_clock;

  const double interval;
  std::uint32_t query = 0;
  bool timing = false;   // between Begin and End
  bool pending = false;  // ended, result not read yet
  Clock::time_point measured{};
  double milliseconds = -1.0;
};

}  // namespace plughost
