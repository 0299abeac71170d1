// plughost live run as a user runs it: a real window on the tests' display, keys sent to it
// with xdotool, its files read back with stb and ffprobe, its screen taken with xwd.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/plughost/fixtures/ProbeTempo.h"
#include "tests/support/LoadedModule.h"
#include "tools/glcontext/GLContext.h"
#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/ChildProcess.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names in the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using plughost::Picture;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome Execute(const std::vector<std::string>& argv) {
  Outcome run;
  std::string startError;
  if (!plughost::RunAndCollect(argv, &run.out, &run.status, &run.err, &startError)) {
    run.err = "cannot start " + argv[0] + ": " + startError;
  }
  return run;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

Picture ReadBack(const std::string& path) {
  Picture picture;
  std::string error;
  EXPECT_TRUE(plughost::ReadPicture(path, plughost::PictureLimits{}, &picture, &error)) << error;
  return picture;
}

// Pixel (x, y), counted from the top left, as RGBA.
std::vector<int> PixelAt(const Picture& picture, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 4;
  return {picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]};
}

// A picture of one colour, written to `path` as a PNG.
void WriteSolid(const std::string& path, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t> rgb) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    picture.rgba.insert(picture.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
  }
  std::string error;
  ASSERT_TRUE(plughost::WritePicture(path, picture, &error)) << error;
}

// A plughost live running in the background in `folder`, its output going to files there.
class LiveRun {
 public:
  LiveRun(const std::string& folder, const std::vector<std::string>& args) : folder(folder) {
    std::vector<std::string> argv = {PLUGHOST_PATH, "live"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Its own temporary folder, where its module copies go.
    fs::create_directories(TemporaryFolder());
    // A run before it in the same folder must not answer WaitFor before this one has begun.
    std::ofstream(folder + "/live.out", std::ios::trunc);
    std::ofstream(folder + "/live.err", std::ios::trunc);
    pid = fork();
    if (pid == 0) {
      // A process group of its own, as a shell's job: SignalGroup reaches it as a terminal's
      // Ctrl-C does.
      setpgid(0, 0);
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("TMPDIR", TemporaryFolder().c_str(), 1);
      const int out = open("live.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("live.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> pointers;
      for (std::string& word : argv) pointers.push_back(word.data());
      pointers.push_back(nullptr);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
  }
  ~LiveRun() {
    if (pid > 0 && status == kRunning) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  std::string Out() const { return FileText(folder + "/live.out"); }
  std::string TemporaryFolder() const { return folder + "/tmp"; }
  std::string Err() const { return FileText(folder + "/live.err"); }

  // Waits until standard output holds `text` `times` times (or the process ended); true when
  // it does.
  bool WaitFor(const std::string& text, double seconds = 30.0, int times = 1) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    const auto holds = [&] {
      const std::string out = Out();
      int found = 0;
      for (std::size_t at = out.find(text); at != std::string::npos && found < times;
           at = out.find(text, at + text.size())) {
        ++found;
      }
      return found == times;
    };
    while (Clock::now() < end) {
      if (holds()) return true;
      if (Exited()) return holds();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The window's id, found by its title.
  std::string Window(const std::string& title) {
    const Outcome found =
        Execute({"timeout", "30", "xdotool", "search", "--sync", "--name", title});
    std::istringstream lines(found.out);
    std::string id;
    std::getline(lines, id);
    return id;
  }

  void Signal(int signal) { kill(pid, signal); }
  // To its whole process group: plughost and every child it left in the group.
  void SignalGroup(int signal) { kill(-pid, signal); }

  void Key(const std::string& window, const std::string& key) {
    const Outcome sent = Execute({"xdotool", "key", "--window", window, key});
    EXPECT_EQ(sent.status, 0) << sent.err;
  }
  // A key that closes the window: xdotool may fail to send its release to the window that is
  // gone by then, so its status says nothing. A key left held down auto-repeats into the next
  // test's window and quits it before its first frame (seen on a busy machine, where the window
  // closes between press and release): the key is released again, for the whole display.
  void QuitKey(const std::string& window, const std::string& key = "q") {
    Execute({"xdotool", "key", "--window", window, key});
    Execute({"xdotool", "keyup", key});
  }

  // The exit status, waiting at most `seconds`; -1 when it has not ended by then.
  int Wait(double seconds = 30.0) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    while (!Exited() && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status == kRunning ? -1 : status;
  }

  // The frame counter of the newest status line.
  long LastFrameCounter() const {
    static const std::regex kStatus(R"(frame (\d+) )");
    long last = -1;
    const std::string out = Out();
    for (std::sregex_iterator it(out.begin(), out.end(), kStatus), end; it != end; ++it) {
      last = std::stol((*it)[1]);
    }
    return last;
  }

 private:
  static constexpr int kRunning = -1000;
  bool Exited() {
    if (status != kRunning) return true;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }

  std::string folder;
  pid_t pid = -1;
  int status = kRunning;
};

class LiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One display for every plughost and xdotool of this process.
    static glcontext::HeadlessDisplay display;
    std::string error;
    ASSERT_TRUE(display.Ensure(&error)) << error;
  }
  void SetUp() override {
    char pattern[] = "/tmp/plughost-live-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string In(const std::string& name) const { return dir + "/" + name; }

  Outcome Plughost(std::vector<std::string> args) {
    args.insert(args.begin(), PLUGHOST_PATH);
    return Execute(args);
  }

  std::string dir;
};

// --- the module's picture ---------------------------------------------------------------------

TEST_F(LiveTest, SnapshotIsWhatRenderWritesForTheSamePictureAndSettings) {
  // A picture whose rows differ, so an upside-down upload shows.
  Picture gradient;
  gradient.width = 96;
  gradient.height = 54;
  for (std::uint32_t y = 0; y < gradient.height; ++y) {
    for (std::uint32_t x = 0; x < gradient.width; ++x) {
      gradient.rgba.insert(gradient.rgba.end(), {std::uint8_t(x * 2), std::uint8_t(y * 4),
                                                 std::uint8_t(255 - y * 4), 255});
    }
  }
  std::string error;
  ASSERT_TRUE(plughost::WritePicture(In("gradient.png"), gradient, &error)) << error;
  const std::vector<std::string> settings = {
      "--set", "Char Size=0.6", "--set", "Color Mode=Source Color", "--set", "Invert=on"};
  struct Case {
    std::vector<std::string> source;  // live's SOURCE and render's INPUT
    std::vector<std::string> size;
  };
  const Case cases[] = {{{}, {"--size", "160x90"}}, {{In("gradient.png")}, {}}};
  for (const Case& c : cases) {
    std::vector<std::string> live = {"live", testsupport::VexModulePath()};
    live.insert(live.end(), c.source.begin(), c.source.end());
    live.insert(live.end(), c.size.begin(), c.size.end());
    live.insert(live.end(), settings.begin(), settings.end());
    live.insert(live.end(), {"--frames", "5", "--snapshot", In("live.png"), "--no-panel"});
    const Outcome shown = Plughost(live);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("shown 5 frames"), std::string::npos) << shown.out;

    std::vector<std::string> render = {"render", testsupport::VexModulePath()};
    render.insert(render.end(), c.source.begin(), c.source.end());
    render.insert(render.end(), c.size.begin(), c.size.end());
    render.insert(render.end(), settings.begin(), settings.end());
    render.insert(render.end(), {"-o", In("render.png")});
    const Outcome rendered = Plughost(render);
    ASSERT_EQ(rendered.status, 0) << rendered.err;

    const Picture a = ReadBack(In("live.png")), b = ReadBack(In("render.png"));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgba == b.rgba) << (c.source.empty() ? "test picture" : c.source[0]);
  }
}

TEST_F(LiveTest, ASourceOfAnotherSizeIsScaledToTheRenderSize) {
  // A flat picture smaller than --size: with Blend 0 the module passes its input through, so
  // every pixel of the render size must be the picture's colour.
  Picture flat;
  flat.width = 40;
  flat.height = 30;
  for (std::size_t i = 0; i < std::size_t(flat.width) * flat.height; ++i) {
    flat.rgba.insert(flat.rgba.end(), {200, 100, 50, 255});
  }
  std::string error;
  ASSERT_TRUE(plughost::WritePicture(In("flat.png"), flat, &error)) << error;
  const Outcome shown =
      Plughost({"live", testsupport::VexModulePath(), In("flat.png"), "--size", "96x54", "--set",
                "Blend=0", "--frames", "3", "--snapshot", In("live.png"), "--no-panel"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const Picture snapshot = ReadBack(In("live.png"));
  ASSERT_EQ(snapshot.width, 96u);
  ASSERT_EQ(snapshot.height, 54u);
  for (std::uint32_t y = 0; y < snapshot.height; y += 7) {
    for (std::uint32_t x = 0; x < snapshot.width; x += 5) {
      ASSERT_EQ(PixelAt(snapshot, x, y), (std::vector<int>{200, 100, 50, 255})) << x << "," << y;
    }
  }
}

TEST_F(LiveTest, AVideoWithTransparencyIsShownOverBlackAsRenderShowsIt) {
  // Left half red under alpha 0 (red shows if alpha is dropped), right half under alpha 128.
  const Outcome clip = Execute(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=64x48:r=10:d=0.3",
       "-vf", "format=rgba,geq=r=255:g='if(lt(X,32),0,200)':b=40:a='if(lt(X,32),0,128)'", "-c:v",
       "qtrle", "-pix_fmt", "argb", In("alpha.mov")});
  ASSERT_EQ(clip.status, 0) << clip.err;
  const Outcome still = Execute(
      {"ffmpeg", "-v", "error", "-y", "-i", In("alpha.mov"), "-frames:v", "1", In("alpha.png")});
  ASSERT_EQ(still.status, 0) << still.err;
  const Outcome shown =
      Plughost({"live", testsupport::VexModulePath(), In("alpha.mov"), "--set", "Blend=0",
                "--frames", "2", "--snapshot", In("live.png"), "--no-panel"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const Outcome rendered = Plughost({"render", testsupport::VexModulePath(), In("alpha.png"),
                                     "--set", "Blend=0", "-o", In("render.png")});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const Picture live = ReadBack(In("live.png")), render = ReadBack(In("render.png"));
  EXPECT_EQ(PixelAt(live, 5, 20), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_TRUE(live.rgba == render.rgba);
}

// --- kinds of module and chains -------------------------------------------------------------

TEST_F(LiveTest, ASourceDrawsItsColourAtSizeWithNoInput) {
  const Outcome shown =
      Plughost({"live", SOURCE_MODULE_PATH, "--size", "64x48", "--set", "Red=1", "--set",
                "Green=0.2", "--set", "Blue=0", "--frames", "3", "--snapshot", In("live.png")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const Picture snapshot = ReadBack(In("live.png"));
  ASSERT_EQ(snapshot.width, 64u);
  ASSERT_EQ(snapshot.height, 48u);
  EXPECT_EQ(PixelAt(snapshot, 32, 10), (std::vector<int>{255, 51, 0, 255}));
  EXPECT_EQ(PixelAt(snapshot, 32, 47), (std::vector<int>{255, 255, 255, 255}));  // white band
  EXPECT_EQ(PixelAt(snapshot, 0, 10), (std::vector<int>{0, 0, 0, 255}));         // black band
}

TEST_F(LiveTest, AMixerCrossfadesItsInputsEachAtItsOwnSize) {
  WriteSolid(In("dark.png"), 40, 30, {40, 40, 40});
  WriteSolid(In("light.png"), 16, 8, {200, 120, 0});
  struct Case {
    std::vector<std::string> args;
    std::uint32_t width, height;
    std::vector<int> pixel;  // at the middle
  };
  const Case cases[] = {
      // The first input's size; a quarter of the second over the first.
      {{"--set", "Mix=0.25"}, 40, 30, {80, 60, 30, 255}},
      {{"--set", "Mix=1", "--size", "24x12"}, 24, 12, {200, 120, 0, 255}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"live",          MIXER_MODULE_PATH, In("dark.png"),
                                     In("light.png"), "--frames",        "3",
                                     "--snapshot",    In("live.png"),    "--no-panel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome shown = Plughost(args);
    ASSERT_EQ(shown.status, 0) << shown.err;
    const Picture snapshot = ReadBack(In("live.png"));
    ASSERT_EQ(snapshot.width, c.width);
    ASSERT_EQ(snapshot.height, c.height);
    EXPECT_EQ(PixelAt(snapshot, c.width / 2, c.height / 2), c.pixel) << c.args[1];
  }
}

// The picture stays on the GPU between links in live as in render, and each link is handed the
// same inputs: the snapshot is render's picture.
TEST_F(LiveTest, AChainSnapshotsWhatRenderWritesForTheSameChain) {
  WriteSolid(In("dark.png"), 40, 30, {40, 40, 40});
  WriteSolid(In("light.png"), 16, 8, {200, 120, 0});
  const std::string vex = testsupport::VexModulePath();
  const std::vector<std::vector<std::string>> chains = {
      {SOURCE_MODULE_PATH, "--size", "96x54", "--set", "Blue=1", "--then", MIXER_MODULE_PATH,
       "--input", In("light.png"), "--set", "Mix=0.6", "--then", vex, "--set", "Invert=on"},
      {MIXER_MODULE_PATH, In("dark.png"), In("light.png"), "--set", "Mix=0.3", "--then", vex},
  };
  for (const std::vector<std::string>& chain : chains) {
    std::vector<std::string> live = {"live"}, render = {"render"};
    live.insert(live.end(), chain.begin(), chain.end());
    live.insert(live.end(), {"--frames", "3", "--snapshot", In("live.png"), "--no-panel"});
    render.insert(render.end(), chain.begin(), chain.end());
    render.insert(render.end(), {"-o", In("render.png")});
    const Outcome shown = Plughost(live);
    ASSERT_EQ(shown.status, 0) << shown.err;
    const Outcome rendered = Plughost(render);
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const Picture a = ReadBack(In("live.png")), b = ReadBack(In("render.png"));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgba == b.rgba) << chain[0];
  }
}

// --- keys ---------------------------------------------------------------------------------------

TEST_F(LiveTest, KeysSnapshotRecordPauseAndQuit) {
  LiveRun run(dir, {testsupport::VexModulePath(), "--size", "160x90"});
  const std::string window = run.Window("plughost live - VEX ASCII");
  ASSERT_FALSE(window.empty()) << run.Err();
  ASSERT_TRUE(run.WaitFor("frame ")) << run.Err();

  run.Key(window, "s");
  ASSERT_TRUE(run.WaitFor("wrote plughost-live-1.png")) << run.Out() << run.Err();
  const Picture snapshot = ReadBack(In("plughost-live-1.png"));
  EXPECT_EQ(snapshot.width, 160u);
  EXPECT_EQ(snapshot.height, 90u);

  run.Key(window, "r");
  ASSERT_TRUE(run.WaitFor("recording plughost-live-1.mp4")) << run.Out() << run.Err();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  run.Key(window, "r");
  ASSERT_TRUE(run.WaitFor("recorded plughost-live-1.mp4")) << run.Out() << run.Err();
  const Outcome probed =
      Execute({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
               "stream=width,height,nb_read_frames", "-of", "csv=p=0", In("plughost-live-1.mp4")});
  ASSERT_EQ(probed.status, 0) << probed.err;
  const std::regex kProbed(R"(160,90,(\d+)\s*)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(probed.out, match, kProbed)) << probed.out;
  EXPECT_GT(std::stoi(match[1]), 0);

  // Space stops the frame counter; a second Space starts it again.
  run.Key(window, "space");
  ASSERT_TRUE(run.WaitFor("paused")) << run.Out();
  const long pausedAt = run.LastFrameCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(run.LastFrameCounter(), pausedAt) << run.Out();
  run.Key(window, "space");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_GT(run.LastFrameCounter(), pausedAt) << run.Out();

  run.QuitKey(window);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
}

// --- pace and recording ---------------------------------------------------------------------

// The frames per second of the newest status line and its cap; false without one.
bool LastStatusRate(const std::string& out, double* framesPerSecond, double* cap) {
  static const std::regex kStatus(R"(frame \d+  ([0-9.]+) fps \(cap ([0-9.]+)\))");
  bool found = false;
  for (std::sregex_iterator it(out.begin(), out.end(), kStatus), end; it != end; ++it) {
    *framesPerSecond = std::stod((*it)[1]);
    *cap = std::stod((*it)[2]);
    found = true;
  }
  return found;
}

TEST_F(LiveTest, DrawsNoFasterThanTheCapWhereSwapsDoNotWait) {
  // Xvfb's swaps return at once: without a cap the loop would spin at hundreds of frames.
  struct Case {
    std::vector<std::string> args;
    double cap;  // 0: the display's refresh, whatever the window system reports
  };
  const Case cases[] = {{{"--frames", "150"}, 0.0}, {{"--frames", "60", "--max-fps", "20"}, 20.0}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"live", testsupport::VexModulePath(), "--size", "64x36",
                                     "--no-panel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Plughost(args);
    ASSERT_EQ(run.status, 0) << run.err;
    double framesPerSecond = 0.0, cap = 0.0;
    ASSERT_TRUE(LastStatusRate(run.out, &framesPerSecond, &cap)) << run.out;
    if (c.cap > 0.0) {
      EXPECT_EQ(cap, c.cap) << run.out;
    }
    EXPECT_LE(framesPerSecond, cap * 1.15 + 1.0) << run.out;
    EXPECT_GE(framesPerSecond, cap * 0.25) << run.out;
  }
}

// The source frame number a frame of MakeNumberedClip's shows, read from its ten blocks.
std::vector<int> FrameNumbers(const std::string& video) {
  std::string bytes, err, startError;
  int status = -1;
  plughost::RunAndCollect({"ffmpeg", "-v", "error", "-i", video, "-fps_mode", "passthrough", "-vf",
                           "scale=10:1:flags=area", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                          &bytes, &status, &err, &startError);
  EXPECT_EQ(status, 0) << err << startError;
  std::vector<int> numbers;
  for (std::size_t frame = 0; frame + 10 <= bytes.size(); frame += 10) {
    int number = 0;
    for (int bit = 0; bit < 10; ++bit) {
      if (static_cast<unsigned char>(bytes[frame + bit]) > 128) number |= 1 << bit;
    }
    numbers.push_back(number);
  }
  return numbers;
}

// The shown time of every frame of `video`, in order.
std::vector<double> FrameTimes(const std::string& video) {
  const Outcome probed = Execute({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                  "frame=pts_time", "-of", "csv=p=0", video});
  EXPECT_EQ(probed.status, 0) << probed.err;
  std::vector<double> times;
  std::istringstream lines(probed.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) times.push_back(std::stod(line));
  }
  return times;
}

TEST_F(LiveTest, ARecordingOfAClipLastsAsLongAsTheSessionAndPlaysAtTheClipsSpeed) {
  // 25 fps, each frame showing its number in ten black or white blocks (bit 0 on the left), so
  // that the recording says which source frame each of its frames holds. Blend 0 passes the
  // source through the module.
  const Outcome made = Execute({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "color=c=black:s=320x180:r=25:d=10,format=gray,"
                                "geq=lum='if(mod(floor(N/pow(2\\,floor(X/32)))\\,2)\\,255\\,0)'",
                                "-pix_fmt", "yuv420p", In("clip.mp4")});
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome run =
      Plughost({"live", testsupport::VexModulePath(), In("clip.mp4"), "--set", "Blend=0",
                "--no-panel", "--frames", "90", "--record", In("rec.mp4")});
  ASSERT_EQ(run.status, 0) << run.err;
  static const std::regex kShown(R"(shown 90 frames in ([0-9.]+) s)");
  std::smatch shown;
  ASSERT_TRUE(std::regex_search(run.out, shown, kShown)) << run.out;
  const double session = std::stod(shown[1]);  // from start, before the first frame came

  const std::vector<int> numbers = FrameNumbers(In("rec.mp4"));
  const std::vector<double> times = FrameTimes(In("rec.mp4"));
  ASSERT_FALSE(numbers.empty());
  ASSERT_EQ(numbers.size(), times.size());
  const double duration = times.back() + 1.0 / 25;
  EXPECT_LE(duration, session + 0.1) << run.out;
  EXPECT_GE(duration, session - 0.8) << run.out;
  EXPECT_EQ(numbers.front(), 0) << "the clip's first frame was dropped";
  // At the clip's own speed: frame n of the clip is shown about n/25 s in (the first may be
  // held while the module draws it for the first time).
  // (A loaded machine that stalls the decoder puts the clip behind by a few frames.)
  EXPECT_NEAR(numbers.back() / 25.0, times.back(), 0.6) << run.out;
  std::vector<int> distinct = numbers;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // Slow motion showed each picture five times or more; a loaded machine may repeat a few.
  EXPECT_GE(distinct.size(), numbers.size() / 2) << "pictures repeated";
}

// The GL loop never waits for the source: a 0.2-second clip loops ten times or more while the
// window draws, and no TakeNewest holds the GL thread for as long as an ffmpeg takes to start
// (half a second and more on this machine; a short clip is replayed from memory instead).
TEST_F(LiveTest, AShortClipLoopsWithoutTheWindowWaitingForItsDecoder) {
  const Outcome made =
      Execute({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
               "testsrc2=size=160x90:rate=25:d=0.2", "-pix_fmt", "yuv420p", In("loop.mp4")});
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome run = Plughost({"live", testsupport::VexModulePath(), In("loop.mp4"), "--no-panel",
                                "--frames", "180", "--verbose"});
  ASSERT_EQ(run.status, 0) << run.err;
  static const std::regex kTiming(
      R"(source frames: ([0-9]+) taken, ([0-9]+) later than 50 ms after the frame before \(at most ([0-9.]+) ms\); TakeNewest held the GL thread at most ([0-9.]+) ms)");
  std::smatch timing;
  ASSERT_TRUE(std::regex_search(run.err, timing, kTiming)) << run.err;
  const int taken = std::stoi(timing[1]);
  EXPECT_GE(taken, 5 * 8) << "the clip looped fewer than eight times\n" << run.err;
  EXPECT_LT(std::stod(timing[4]), 20.0) << run.err;
  EXPECT_LT(std::stod(timing[3]), 400.0) << "a loop waited for a decoder\n" << run.err;
}

// A clip of 10 frames a second for one second, then 30 a second, plays each frame at its own
// time: recorded at the clip's speed, each source frame lands where its time says, not where
// one over the average rate would put it.
TEST_F(LiveTest, AVariableRateClipPlaysAtItsOwnFrameTimes) {
  const std::string numbered =
      "format=gray,geq=lum='if(mod(floor(N/pow(2\\,floor(X/32)))\\,2)\\,255\\,0)'";
  const Outcome made = Execute(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=320x180:r=30:d=2",
       "-vf", numbered + ",setpts='if(lt(N\\,10)\\,N*3\\,30+(N-10))'", "-fps_mode", "passthrough",
       "-frames:v", "40", "-pix_fmt", "yuv420p", In("vfr.mkv")});
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome run =
      Plughost({"live", testsupport::VexModulePath(), In("vfr.mkv"), "--set", "Blend=0",
                "--no-panel", "--frames", "100", "--record", In("rec.mkv")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<int> numbers = FrameNumbers(In("rec.mkv"));
  const std::vector<double> times = FrameTimes(In("rec.mkv"));
  ASSERT_EQ(numbers.size(), times.size());
  ASSERT_FALSE(numbers.empty());
  // Source frames 0 to 9 are a tenth of a second apart, 10 to 39 a thirtieth. Between two
  // frames shown one after the other, the recording's time per source frame is one of those;
  // one over the average rate (20 a second) would give a twentieth for both. The median of each
  // part judges it, so that a loaded machine's stall (one long step) does not.
  std::vector<double> slow, fast;
  for (std::size_t i = 1; i < numbers.size() && numbers[i] < 40; ++i) {
    if (numbers[i] < numbers[i - 1]) break;  // the second pass
    std::size_t before = i - 1;
    while (before > 0 && numbers[before - 1] == numbers[i - 1]) --before;  // held frames
    if (numbers[i] == numbers[i - 1]) continue;
    const double perFrame = (times[i] - times[before]) / (numbers[i] - numbers[i - 1]);
    if (numbers[i] <= 10) slow.push_back(perFrame);
    if (numbers[i - 1] >= 10) fast.push_back(perFrame);
  }
  ASSERT_GE(slow.size(), 4u) << run.out;
  ASSERT_GE(fast.size(), 10u) << run.out;
  auto median = [](std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  EXPECT_NEAR(median(slow), 0.1, 0.025) << "the first second's frames";
  // The later frames come three times as fast; a window that cannot draw 30 frames a second
  // on a loaded machine shows them later, but still faster than the first ones.
  EXPECT_LT(median(fast), 0.75 * median(slow)) << "the later frames";
}

// What a window manager sends when the user closes a window.
void AskToClose(const std::string& window) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

TEST_F(LiveTest, ClosingTheWindowFinishesTheRecording) {
  LiveRun run(dir, {testsupport::VexModulePath(), "--size", "64x36", "--record", In("rec.mkv")});
  const std::string window = run.Window("plughost live - VEX ASCII");
  ASSERT_FALSE(window.empty()) << run.Err();
  ASSERT_TRUE(run.WaitFor("frame ")) << run.Err();
  AskToClose(window);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_NE(run.Out().find("recorded " + In("rec.mkv")), std::string::npos) << run.Out();
  const Outcome probed =
      Execute({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
               "stream=width,height,nb_read_frames", "-of", "csv=p=0", In("rec.mkv")});
  ASSERT_EQ(probed.status, 0) << probed.err;
  EXPECT_EQ(probed.out.rfind("64,36,", 0), 0u) << probed.out;
}

// The frames a video file holds, as ffprobe counts them by decoding.
long FramesIn(const std::string& video) {
  const Outcome probed =
      Execute({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
               "stream=nb_read_frames", "-of", "csv=p=0", video});
  EXPECT_EQ(probed.status, 0) << probed.err;
  return std::atol(probed.out.c_str());
}

// However the session ends, by --frames or by a signal, the recording is finished and kept,
// and the count it reports is what the file holds. Ctrl-C goes to the whole process group, as
// a terminal sends it: the encoder must not take it.
TEST_F(LiveTest, AnInterruptEndsTheSessionAsQuitDoesAndKeepsTheRecording) {
  struct Case {
    const char* name;
    int signal;  // 0: ended by --frames
    bool wholeGroup;
    int status;
  };
  const Case cases[] = {{"--frames 120", 0, false, 0},
                        {"Ctrl-C", SIGINT, true, 130},
                        {"SIGTERM", SIGTERM, false, 143}};
  for (const Case& c : cases) {
    fs::remove(In("rec.mp4"));
    std::vector<std::string> args = {
        testsupport::VexModulePath(), "--size", "320x180", "--no-panel", "--record", In("rec.mp4")};
    if (!c.signal) args.insert(args.end(), {"--frames", "120"});
    LiveRun run(dir, args);
    if (c.signal) {
      ASSERT_TRUE(run.WaitFor("frame ", 30.0, 2)) << c.name << run.Err();
      c.wholeGroup ? run.SignalGroup(c.signal) : run.Signal(c.signal);
    }
    ASSERT_EQ(run.Wait(), c.status) << c.name << ": " << run.Err();
    static const std::regex kRecorded(R"(recorded (\S+) \((\d+) frames\))");
    std::smatch recorded;
    const std::string out = run.Out();
    ASSERT_TRUE(std::regex_search(out, recorded, kRecorded)) << c.name << ": " << out << run.Err();
    EXPECT_EQ(recorded[1].str(), In("rec.mp4"));
    EXPECT_GT(std::stol(recorded[2]), 1) << c.name;
    EXPECT_EQ(FramesIn(In("rec.mp4")), std::stol(recorded[2])) << c.name << ": " << out;
  }
}

// --- hot reload ---------------------------------------------------------------------------------

TEST_F(LiveTest, ANewBuildIsSwappedInWithItsValuesAndABrokenOneIsRefused) {
  const std::string module = In("module.so");
  auto replaceWith = [&](const std::string& from) {
    // As a build does: the new file under another name, then renamed over the old one.
    fs::copy_file(from, module + ".new", fs::copy_options::overwrite_existing);
    fs::rename(module + ".new", module);
  };
  replaceWith(PROBE_MODULE_PATH);
  LiveRun run(dir, {module, "--size", "64x36", "--no-vsync", "--set", "Level=0.8", "--set",
                    "Mode=High", "--set", "Caption=kept"});
  const std::string window = run.Window("plughost live - Plughost Probe");
  ASSERT_FALSE(window.empty()) << run.Err();
  ASSERT_TRUE(run.WaitFor("frame ")) << run.Err();
  int snapshots = 0;
  auto snapshot = [&] {
    const std::string name = "plughost-live-" + std::to_string(++snapshots) + ".png";
    run.Key(window, "s");
    EXPECT_TRUE(run.WaitFor("wrote " + name)) << run.Out() << run.Err();
    return ReadBack(In(name));
  };

  // A rebuild of the same module: the values are carried over by name.
  replaceWith(PROBE_MODULE_PATH);
  ASSERT_TRUE(run.WaitFor("reloaded Plughost Probe")) << run.Out() << run.Err();
  EXPECT_NE(run.Out().find("kept Level, Mode, Enabled, Caption"), std::string::npos);
  // Green is Level, blue is Mode (red is the host time); the top rows are above the white band.
  const std::vector<int> probePixel = PixelAt(snapshot(), 10, 5);
  EXPECT_NEAR(probePixel[1], 204, 1);
  EXPECT_EQ(probePixel[2], 255);

  // Another module altogether: the picture changes.
  replaceWith(testsupport::VexModulePath());
  ASSERT_TRUE(run.WaitFor("reloaded VEX ASCII")) << run.Out() << run.Err();
  const Picture effect = snapshot();
  EXPECT_NE(PixelAt(effect, 10, 5), probePixel);

  // A file that is not a module: the running one stays and the reason is given.
  {
    std::ofstream text(module + ".new");
    text << "not a module\n";
  }
  fs::rename(module + ".new", module);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
  while (run.Err().find("was not loaded") == std::string::npos && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(run.Err().find("the new build of '" + module + "' was not loaded"), std::string::npos)
      << run.Err();
  EXPECT_TRUE(snapshot().rgba == effect.rgba);

  run.QuitKey(window);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  // The private copies of every build are gone, and their folder.
  EXPECT_TRUE(fs::is_empty(run.TemporaryFolder()));
}

// A linker writing the new build in place: the half-written file is refused once and the running
// build keeps drawing; the finished file is then loaded. A copy folder left by a run that
// crashed is cleared, and this run leaves none.
TEST_F(LiveTest, AHalfWrittenBuildIsRefusedAndTheFinishedOneLoaded) {
  const std::string module = In("module.so");
  fs::copy_file(testsupport::VexModulePath(), module);
  const fs::path abandoned = fs::path(dir) / "tmp" / "plughost-modules-999999999";
  fs::create_directories(abandoned);
  std::ofstream(abandoned / "module-copy-0123456789abcdef.so") << "left by a crash";
  LiveRun run(dir, {module, "--size", "64x36", "--no-vsync"});
  const std::string window = run.Window("plughost live - VEX ASCII");
  ASSERT_FALSE(window.empty()) << run.Err();
  ASSERT_TRUE(run.WaitFor("frame ")) << run.Err();
  EXPECT_FALSE(fs::exists(abandoned));

  std::ifstream file(PROBE_MODULE_PATH, std::ios::binary);
  const std::string probe((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(probe.size(), 20000u);
  std::ofstream(module, std::ios::binary) << probe.substr(0, 20000);  // in place, as ld does
  const std::string refused = "the new build of '" + module + "' was not loaded";
  const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
  while (run.Err().find(refused) == std::string::npos && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(
      run.Err().find(refused + ": cannot load module '" + module + "': the file is cut short"),
      std::string::npos)
      << run.Err();
  // Said once, and the running build goes on drawing.
  const long framesAtRefusal = run.LastFrameCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_GT(run.LastFrameCounter(), framesAtRefusal) << run.Out();
  const std::string err = run.Err();
  EXPECT_EQ(err.find(refused), err.rfind(refused)) << err;

  std::ofstream(module, std::ios::binary) << probe;
  EXPECT_TRUE(run.WaitFor("reloaded Plughost Probe")) << run.Out() << run.Err();

  run.QuitKey(window);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_TRUE(fs::is_empty(run.TemporaryFolder()));
}

// A chain whose second link's file is rebuilt: that link alone is reloaded, with its values; a
// build that no longer takes the inputs its link hands it is refused.
TEST_F(LiveTest, ANewBuildOfOneLinksFileReloadsThatLinkOnly) {
  WriteSolid(In("light.png"), 16, 8, {200, 120, 0});
  const std::string first = In("first.so"), second = In("second.so");
  fs::copy_file(SOURCE_MODULE_PATH, first);
  fs::copy_file(MIXER_MODULE_PATH, second);
  auto replaceSecondWith = [&](const std::string& from) {
    fs::copy_file(from, second + ".new", fs::copy_options::overwrite_existing);
    fs::rename(second + ".new", second);
  };
  const std::vector<std::string> chain = {first,           "--size", "64x36",  "--set",
                                          "Red=0.2",       "--then", second,   "--input",
                                          In("light.png"), "--set",  "Mix=0.7"};
  std::vector<std::string> args = chain;
  args.push_back("--no-vsync");
  LiveRun run(dir, args);
  const std::string window = run.Window("plughost live - Plughost Source > Plughost Mixer");
  ASSERT_FALSE(window.empty()) << run.Err();
  ASSERT_TRUE(run.WaitFor("frame ")) << run.Err();
  int snapshots = 0;
  auto snapshot = [&] {
    const std::string name = "plughost-live-" + std::to_string(++snapshots) + ".png";
    run.Key(window, "s");
    EXPECT_TRUE(run.WaitFor("wrote " + name)) << run.Out() << run.Err();
    return ReadBack(In(name));
  };
  std::vector<std::string> render = {"render"};
  render.insert(render.end(), chain.begin(), chain.end());
  render.insert(render.end(), {"-o", In("render.png")});
  const Outcome rendered = Plughost(render);
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const Picture expected = ReadBack(In("render.png"));

  replaceSecondWith(MIXER_MODULE_PATH);
  ASSERT_TRUE(run.WaitFor("reloaded Plughost Mixer (link 2 of 2) from " + second + "; kept Mix"))
      << run.Out() << run.Err();
  EXPECT_EQ(run.Out().find("reloaded Plughost Source"), std::string::npos) << run.Out();
  EXPECT_TRUE(snapshot().rgba == expected.rgba);

  replaceSecondWith(SOURCE_MODULE_PATH);
  const std::string refused = "the new build of '" + second +
                              "' was not loaded: Plughost Source takes no input; 2 were given";
  const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
  while (run.Err().find(refused) == std::string::npos && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(run.Err().find(refused), std::string::npos) << run.Err();
  EXPECT_TRUE(snapshot().rgba == expected.rgba);

  run.QuitKey(window);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_TRUE(fs::is_empty(run.TemporaryFolder()));
}

// --- the panel ----------------------------------------------------------------------------------

// The screen as RGBA, top row first.
Picture Screenshot(const std::string& folder, const std::string& name) {
  const std::string xwd = folder + "/" + name + ".xwd", png = folder + "/" + name + ".png";
  const Outcome taken = Execute({"xwd", "-root", "-silent", "-out", xwd});
  EXPECT_EQ(taken.status, 0) << taken.err;
  const Outcome converted = Execute({"ffmpeg", "-v", "error", "-y", "-i", xwd, png});
  EXPECT_EQ(converted.status, 0) << converted.err;
  return ReadBack(png);
}

TEST_F(LiveTest, ThePanelShowsARowForEveryParameterAndTabHidesIt) {
  LiveRun run(dir, {testsupport::VexModulePath(), "--size", "320x180"});
  const std::string window = run.Window("plughost live - VEX ASCII");
  ASSERT_FALSE(window.empty()) << run.Err();
  // The panel's window is laid out on its first frames and shown after them: the second status
  // line (a second of frames later) says it is on the screen, also in a slow build.
  ASSERT_TRUE(run.WaitFor("frame ", 30.0, 2)) << run.Out() << run.Err();
  const Picture withPanel = Screenshot(dir, "with-panel");
  run.Key(window, "Tab");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const Picture withoutPanel = Screenshot(dir, "without-panel");
  run.QuitKey(window);
  EXPECT_EQ(run.Wait(), 0) << run.Err();

  ASSERT_EQ(withPanel.rgba.size(), withoutPanel.rgba.size());
  // The rows where the two differ are the panel's: one row of controls per parameter (8 for the
  // effect) and the status below them; nothing else on the screen changes.
  std::uint32_t firstRow = withPanel.height, lastRow = 0, lastColumn = 0;
  for (std::uint32_t y = 0; y < withPanel.height; ++y) {
    for (std::uint32_t x = 0; x < withPanel.width; ++x) {
      if (PixelAt(withPanel, x, y) == PixelAt(withoutPanel, x, y)) continue;
      firstRow = std::min(firstRow, y);
      lastRow = std::max(lastRow, y);
      lastColumn = std::max(lastColumn, x);
    }
  }
  ASSERT_LT(firstRow, lastRow);
  constexpr std::uint32_t kRowHeight = 18;
  EXPECT_GT(lastRow - firstRow, 8 * kRowHeight);
  EXPECT_LT(lastColumn, withPanel.width / 2);
}

TEST_F(LiveTest, PanelChangesReachTheInstanceAndResetRestoresTheDefaults) {
  LiveRun run(dir, {PROBE_MODULE_PATH, "--size", "64x36", "--no-reload", "--set", "Level=0.8"});
  const std::string window = run.Window("plughost live - Plughost Probe");
  ASSERT_FALSE(window.empty()) << run.Err();
  ASSERT_TRUE(run.WaitFor("frame ")) << run.Err();
  int snapshots = 0;
  // Green is Level and blue is Mode while Enabled is on; all black when it is off.
  auto greenAndBlue = [&] {
    const std::string name = "plughost-live-" + std::to_string(++snapshots) + ".png";
    run.Key(window, "s");
    EXPECT_TRUE(run.WaitFor("wrote " + name)) << run.Out() << run.Err();
    const std::vector<int> pixel = PixelAt(ReadBack(In(name)), 10, 5);
    return std::vector<int>{pixel[1], pixel[2]};
  };
  auto click = [&](int x, int y) {
    const Outcome clicked = Execute({"xdotool", "mousemove", "--window", window, std::to_string(x),
                                     std::to_string(y), "click", "1"});
    EXPECT_EQ(clicked.status, 0) << clicked.err;
    // Time for the window to take the click and draw a frame with the new value.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  };
  EXPECT_EQ(greenAndBlue(), (std::vector<int>{204, 128}));
  // The panel's rows from the top: Level, Mode, Enabled, Caption, then Reset.
  constexpr int kEnabledX = 25, kEnabledY = 91, kResetX = 37, kResetY = 136;
  click(kEnabledX, kEnabledY);
  EXPECT_EQ(greenAndBlue(), (std::vector<int>{0, 0}));
  click(kResetX, kResetY);
  EXPECT_EQ(greenAndBlue(), (std::vector<int>{64, 128}));
  run.QuitKey(window);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
}

// A chain's panel has a section per module, each with its parameters and its own Reset, which
// resets that module only.
TEST_F(LiveTest, AChainsPanelHasASectionPerModule) {
  WriteSolid(In("light.png"), 16, 8, {200, 120, 0});
  // The colour of the chain's picture above the source's marks, as render draws it.
  auto rendered = [&](const std::vector<std::string>& firstSettings,
                      const std::vector<std::string>& secondSettings) {
    std::vector<std::string> args = {"render", SOURCE_MODULE_PATH, "--size", "64x36"};
    args.insert(args.end(), firstSettings.begin(), firstSettings.end());
    args.insert(args.end(), {"--then", MIXER_MODULE_PATH, "--input", In("light.png")});
    args.insert(args.end(), secondSettings.begin(), secondSettings.end());
    args.insert(args.end(), {"-o", In("render.png")});
    const Outcome run = Plughost(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return PixelAt(ReadBack(In("render.png")), 32, 5);
  };
  const std::vector<std::string> red = {"--set", "Red=0.2"}, mix = {"--set", "Mix=1"};
  LiveRun run(dir, {SOURCE_MODULE_PATH, "--size", "64x36", "--no-reload", red[0], red[1], "--then",
                    MIXER_MODULE_PATH, "--input", In("light.png"), mix[0], mix[1]});
  const std::string window = run.Window("plughost live - Plughost Source > Plughost Mixer");
  ASSERT_FALSE(window.empty()) << run.Err();
  ASSERT_TRUE(run.WaitFor("frame ")) << run.Err();
  int snapshots = 0;
  auto shown = [&] {
    const std::string name = "plughost-live-" + std::to_string(++snapshots) + ".png";
    run.Key(window, "s");
    EXPECT_TRUE(run.WaitFor("wrote " + name)) << run.Out() << run.Err();
    return PixelAt(ReadBack(In(name)), 32, 5);
  };
  auto click = [&](int x, int y) {
    const Outcome clicked = Execute({"xdotool", "mousemove", "--window", window, std::to_string(x),
                                     std::to_string(y), "click", "1"});
    EXPECT_EQ(clicked.status, 0) << clicked.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  };
  EXPECT_EQ(shown(), rendered(red, mix));
  // From the top: the source's header, Red, Green, Blue, its Reset; the mixer's header, Mix,
  // its Reset.
  constexpr int kResetX = 37, kSourceResetY = 136, kMixerResetY = 205;
  click(kResetX, kMixerResetY);
  EXPECT_EQ(shown(), rendered(red, {}));
  click(kResetX, kSourceResetY);
  EXPECT_EQ(shown(), rendered({}, {}));
  run.QuitKey(window);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
}

// --- the host's clock ---------------------------------------------------------------------------

// Every frame is sent the tempo, 120 bpm unless --tempo gives another, with the bar phase of its
// host time (seconds since live started).
TEST_F(LiveTest, EveryFrameIsSentTheTempoAtItsBarPhase) {
  const std::pair<std::vector<std::string>, double> cases[] = {{{}, 120.0},
                                                               {{"--tempo", "90"}, 90.0}};
  for (const auto& [options, beatsPerMinute] : cases) {
    std::vector<std::string> args = {"live", PROBE_MODULE_PATH, "--no-panel", "--frames", "3",
                                     "-v"};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome run = Plughost(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<probetempo::SentTempo> sent = probetempo::SentTempos(run.err);
    EXPECT_GE(sent.size(), 3u) << run.err;
    for (const probetempo::SentTempo& tempo : sent) {
      const double bars = tempo.hostSeconds * beatsPerMinute / 240.0;
      EXPECT_EQ(tempo.beatsPerMinute, beatsPerMinute);
      EXPECT_NEAR(tempo.barPhase, bars - std::floor(bars), 1e-6) << tempo.hostSeconds;
    }
  }
}

// --- errors -------------------------------------------------------------------------------------

TEST_F(LiveTest, FailsWithOneClearLine) {
  std::string devices;
  for (const auto& entry : fs::directory_iterator("/dev")) {
    if (entry.path().string().rfind("/dev/video", 0) == 0) devices = "video devices present";
  }
  if (devices.empty()) devices = "there are no video devices";
  std::ofstream(In("text.so")) << "text\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string vex = testsupport::VexModulePath();
  const Case cases[] = {
      {{vex, "/dev/video99"}, 1, "no camera at '/dev/video99': " + devices},
      {{vex, In("missing.png")}, 1, "cannot read source '" + In("missing.png") + "': no such file"},
      {{In("text.so")}, 1, "cannot load module '" + In("text.so") + "'"},
      {{vex, "--frames", "0"}, 2, "--frames '0'"},
      {{vex, "--snapshot", In("x.gif")}, 2, "x.gif"},
      {{vex, "--set", "Nope=1"}, 2, "Nope"},
      {{vex, "--max-fps", "x"}, 2, "--max-fps 'x'"},
      {{vex, "--tempo", "0"}, 2, "--tempo '0'"},
      // A recording ffmpeg cannot write is refused before the window opens (--frames ends
      // the run should it open).
      {{vex, "--record", In("x.xyz"), "--frames", "3"},
       2,
       "ffmpeg could not encode '" + In("x.xyz") + "'"},
      {{vex, "--record", In("x.png"), "--frames", "3"},
       2,
       "ffmpeg could not encode '" + In("x.png") + "'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"live"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Plughost(args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("plughost: ", 0), 0u) << run.err;
    EXPECT_EQ(run.out.find("shown "), std::string::npos) << "drew frames: " << run.out;
  }
  // Without ffmpeg no recording can start: a failure, not a wrong command line.
  const Outcome noFfmpeg = Execute({"env", "PATH=/nonexistent", PLUGHOST_PATH, "live", vex,
                                    "--record", In("x.mp4"), "--frames", "3"});
  EXPECT_EQ(noFfmpeg.status, 1) << noFfmpeg.err;
  EXPECT_NE(noFfmpeg.err.find("plughost: ffmpeg not found"), std::string::npos) << noFfmpeg.err;
}

// Inputs that do not fit a module's counts are refused before a window opens, with one line
// naming the counts.
TEST_F(LiveTest, WrongInputCountsAreOneLineWithTheCounts) {
  WriteSolid(In("p.png"), 8, 8, {1, 2, 3});
  const std::string vex = testsupport::VexModulePath(), picture = In("p.png");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{SOURCE_MODULE_PATH, picture}, "Plughost Source takes no input; 1 was given"},
      {{MIXER_MODULE_PATH, picture}, "Plughost Mixer takes 2 inputs; 1 was given"},
      {{MIXER_MODULE_PATH}, "Plughost Mixer takes 2 inputs; 0 were given"},
      {{vex, picture, picture}, "VEX ASCII takes 1 input; 2 were given"},
      {{vex, "--then", MIXER_MODULE_PATH},
       "Plughost Mixer (link 2 of 2) takes 2 inputs and would be given 1"},
      {{vex, "--then", SOURCE_MODULE_PATH},
       "Plughost Source (link 2 of 2) takes no input, so it cannot follow another module"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"live"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Plughost(args);
    EXPECT_EQ(run.status, 2) << c.message << ": " << run.err;
    EXPECT_EQ(run.err.rfind("plughost: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), std::string::npos) << run.err;  // one line, its end trimmed
    EXPECT_EQ(run.out.find("shown "), std::string::npos) << "drew frames: " << run.out;
  }
}

TEST_F(LiveTest, HelpListsTheKeys) {
  const Outcome help = Plughost({"live", "--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  for (const char* key : {"--max-fps N", "Keys in the window:", "Space", "R         start or stop",
                          "H or F1", "Q or Esc"}) {
    EXPECT_NE(help.out.find(key), std::string::npos) << key << " missing from:\n" << help.out;
  }
}

}  // namespace
