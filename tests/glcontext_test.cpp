// The display glcontext finds for a host: on an X server someone else started, which resets
// (forgetting everything and dropping connections in progress) whenever its last client
// leaves, the host stays connected from the check to its end, so the window toolkit's own
// connection made after the check cannot land in a reset.
#include "tools/glcontext/GLContext.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Xlib's macros (None, Bool, Status) would rename gtest's own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// An Xvfb as a user may run one: without -noreset. Stopped and DISPLAY put back at the end.
class ResettingServer {
 public:
  ResettingServer() {
    if (const char* display = std::getenv("DISPLAY")) previousDisplay = display;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    std::size_t used = 0;
    while (used < sizeof number - 1 && read(fds[0], number + used, 1) == 1 &&
           number[used] != '\n') {
      ++used;
    }
    close(fds[0]);
    number[used] = '\0';
    if (used > 0) {
      name = std::string(":") + number;
      setenv("DISPLAY", name.c_str(), 1);
    }
  }
  ~ResettingServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (previousDisplay.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", previousDisplay.c_str(), 1);
    }
  }
  bool Running() const { return !name.empty(); }

 private:
  pid_t pid = -1;
  std::string name;
  std::string previousDisplay;
};

// Opens the display, retrying while the server is resetting.
Display* Open() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    usleep(20000);
  }
  return nullptr;
}

// Sets a mark on the root window from a client of its own, which then leaves.
void SetMark() {
  Display* display = Open();
  ASSERT_NE(display, nullptr);
  const Atom mark = XInternAtom(display, "GLCONTEXT_TEST_MARK", False);
  const unsigned char value[] = "kept";
  XChangeProperty(display, DefaultRootWindow(display), mark, XA_STRING, 8, PropModeReplace, value,
                  4);
  XCloseDisplay(display);
}

// Whether the root window still has the mark: a reset in between clears it.
bool HasMark() {
  Display* display = Open();
  if (!display) return false;
  const Atom mark = XInternAtom(display, "GLCONTEXT_TEST_MARK", True);
  bool found = false;
  if (mark != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    found = XGetWindowProperty(display, DefaultRootWindow(display), mark, 0, 16, False,
                               AnyPropertyType, &type, &format, &items, &left, &data) == Success &&
            items == 4;
    if (data) XFree(data);
  }
  XCloseDisplay(display);
  return found;
}

TEST(HeadlessDisplay, StaysConnectedToAServerItDidNotStartSoThatItDoesNotReset) {
  ResettingServer server;
  ASSERT_TRUE(server.Running()) << "Xvfb did not start";
  {
    glcontext::HeadlessDisplay display;
    std::string error;
    ASSERT_TRUE(display.Ensure(&error)) << error;
    EXPECT_FALSE(display.StartedOwnServer());
    SetMark();
    EXPECT_TRUE(HasMark()) << "the server reset while a host had checked it";
  }
  // Without the host the server resets after each client, which is what made the check fail.
  SetMark();
  EXPECT_FALSE(HasMark());
}

}  // namespace
