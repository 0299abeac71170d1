// What plughost's tests share: running the built plughost (or any program) and collecting its
// exit status and both outputs, one headless display for all of them, and a fixture with a
// fresh folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/LoadedModule.h"
#include "tools/glcontext/GLContext.h"
#include "tools/plughost/platform/ChildProcess.h"

namespace plughosttest {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// One display for every plughost this test process starts, instead of one Xvfb each.
inline void ShareOneDisplay() {
  static glcontext::HeadlessDisplay display;
  std::string error;
  display.Ensure(&error);
}

// Runs a program and collects what it says; `path` replaces PATH when not empty.
inline Outcome Execute(std::vector<std::string> argv, const std::string& path = "") {
  if (!path.empty()) argv.insert(argv.begin(), {"env", "PATH=" + path});
  Outcome run;
  std::string startError;
  if (!plughost::RunAndCollect(argv, &run.out, &run.status, &run.err, &startError)) {
    run.err = "cannot start " + argv[0] + ": " + startError;
  }
  return run;
}

inline Outcome Plughost(std::vector<std::string> args, const std::string& path = "") {
  args.insert(args.begin(), PLUGHOST_PATH);
  return Execute(args, path);
}

// Every frame's time in seconds in a video file, in display order (ffprobe).
inline std::vector<double> FrameTimes(const std::string& path) {
  const Outcome run = Execute({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "frame=best_effort_timestamp_time", "-of", "csv=p=0", path});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<double> times;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) times.push_back(std::atof(line.c_str()));  // side data adds blank lines
  }
  return times;
}

inline std::string Vex() {
  return testsupport::VexModulePath();
}

class PlughostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShareOneDisplay();
    char pattern[] = "/tmp/plughost-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string In(const std::string& name) const { return dir + "/" + name; }

  // A two-second 320x240 clip at 10 fps with a sine tone.
  std::string MakeClip() {
    const std::string clip = In("clip.mp4");
    const Outcome made = Execute({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=320x240:rate=10:duration=2", "-f", "lavfi", "-i",
                                  "sine=duration=2", "-shortest", "-pix_fmt", "yuv420p", clip});
    EXPECT_EQ(made.status, 0) << made.err;
    return clip;
  }

  std::string dir;
};

}  // namespace plughosttest
