#include "tools/plughost/cli/Progress.h"

#include <algorithm>
#include <cstdio>

#include "tools/plughost/platform/Console.h"

namespace plughost {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// How often the thread of a kWhenSlow bar redraws it: often enough for its clock to tick.
constexpr auto kTickInterval = std::chrono::milliseconds(250);
constexpr int kReportsPerRun = 10;
constexpr int kBarMaximum = 40;
constexpr int kBarMinimum = 10;

std::string MinutesSeconds(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// The one bar on the terminal, so that a failure reported meanwhile (Fail) first takes it off.
std::mutex activeLock;
Progress* active = nullptr;
}  // namespace

Progress::Progress(std::string label, std::uint64_t total, Shown shown, std::string unit)
    : label(std::move(label)),
      unit(std::move(unit)),
      total(total),
      shown(shown),
      terminal(IsTerminal(stderr)),
      start(Clock::now()),
      lastDraw(start - kRedrawInterval) {
  nextReport = total / kReportsPerRun;
  {
    std::lock_guard<std::mutex> held(activeLock);
    active = this;
  }
  if (shown == Shown::kWhenSlow && terminal) ticker = std::thread([this] { Tick(); });
}

Progress::~Progress() {
  Finish();
  std::lock_guard<std::mutex> held(activeLock);
  if (active == this) active = nullptr;
}

void Progress::ClearActive() {
  std::lock_guard<std::mutex> held(activeLock);
  if (active) active->Clear();
}

double Progress::FramesPerSecond(std::uint64_t count) const {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return seconds > 0.0 ? static_cast<double>(count) / seconds : 0.0;
}

std::string Progress::Line(std::uint64_t count) const {
  const double fps = FramesPerSecond(count);
  const double left = (total > count && fps > 0.0) ? static_cast<double>(total - count) / fps : 0.0;
  std::string text =
      std::to_string(count) + (total > 0 ? "/" + std::to_string(total) : "") + " " + unit;
  char numbers[32];
  if (shown == Shown::kAlways) {
    std::snprintf(numbers, sizeof numbers, "  %.1f fps", fps);
    text += numbers;
    if (total > 0) text += "  " + MinutesSeconds(left) + " left";
  } else {
    // Slow runs count few things, often one: the time they have taken tells more than a rate.
    text += "  " + MinutesSeconds(std::chrono::duration<double>(Clock::now() - start).count());
    if (count > 0 && total > count) text += ", " + MinutesSeconds(left) + " left";
  }
  if (!step.empty()) text += "  " + step;
  // One column less than the terminal is wide, or the carriage return would start a new line.
  const int room = std::max(TerminalColumns(stderr) - 1, 1);
  std::string line = label + " ";
  // A slow run of one thing (one picture) has no use for a bar.
  if (total > (shown == Shown::kAlways ? 0u : 1u)) {
    // The bar takes what the text leaves, within its bounds; a long step is cut below.
    const int width = std::clamp(room - static_cast<int>(line.size() + text.size()) - 3,
                                 kBarMinimum, kBarMaximum);
    const int filled = static_cast<int>(std::min<std::uint64_t>(count, total) * width / total);
    line += "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
  }
  line += text;
  if (line.size() > static_cast<std::size_t>(room)) line.resize(static_cast<std::size_t>(room));
  return line;
}

void Progress::Draw() {
  std::string line = Line(done);
  const std::size_t length = line.size();
  if (length < drawnColumns) line += std::string(drawnColumns - length, ' ');
  std::fputs(("\r" + line).c_str(), stderr);
  std::fflush(stderr);
  drawnColumns = length;
  lastDraw = Clock::now();
}

void Progress::Tick() {
  std::unique_lock<std::mutex> held(lock);
  const auto quietEnd = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(kQuietSeconds));
  if (wake.wait_until(held, quietEnd, [this] { return finished; })) return;
  while (!finished) {
    if (!cleared) Draw();
    wake.wait_for(held, kTickInterval, [this] { return finished; });
  }
}

void Progress::Update(std::uint64_t count) {
  std::lock_guard<std::mutex> held(lock);
  done = count;
  cleared = false;
  if (shown == Shown::kWhenSlow || finished) return;  // drawn by Tick, if at all
  if (terminal) {
    if (Clock::now() - lastDraw < kRedrawInterval && count != total) return;
    Draw();
    return;
  }
  if (total == 0 || count < nextReport || count == 0) return;
  nextReport = count + std::max<std::uint64_t>(1, total / kReportsPerRun);
  const double fps = FramesPerSecond(count);
  const double left = total > count && fps > 0.0 ? static_cast<double>(total - count) / fps : 0.0;
  std::fprintf(stderr, "%s: frame %llu of %llu (%d%%), %.1f fps, %s left\n", label.c_str(),
               static_cast<unsigned long long>(count), static_cast<unsigned long long>(total),
               static_cast<int>(std::min<std::uint64_t>(count, total) * 100 / total), fps,
               MinutesSeconds(left).c_str());
}

void Progress::Step(const std::string& what) {
  std::lock_guard<std::mutex> held(lock);
  step = what;
  cleared = false;
}

void Progress::Clear() {
  std::lock_guard<std::mutex> held(lock);
  cleared = true;
  if (drawnColumns == 0) return;
  std::fputs(("\r" + std::string(drawnColumns, ' ') + "\r").c_str(), stderr);
  std::fflush(stderr);
  drawnColumns = 0;
}

double Progress::Finish() {
  {
    std::lock_guard<std::mutex> held(lock);
    finished = true;
  }
  wake.notify_all();
  if (ticker.joinable()) ticker.join();
  std::lock_guard<std::mutex> held(lock);
  if (drawnColumns > 0) {
    // The bar at its last count stays on the screen, as a record of the run.
    Draw();
    std::fputs("\n", stderr);
    drawnColumns = 0;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace plughost
