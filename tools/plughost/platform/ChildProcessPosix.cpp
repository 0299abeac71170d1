#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "tools/plughost/platform/ChildProcess.h"
#include "tools/plughost/platform/Leftovers.h"

extern char** environ;

namespace plughost {

namespace {

// Room for a good part of a video frame (Linux pipes hold 64 KiB unless asked): a 1280x720
// RGBA frame then crosses in four turns instead of fifty-seven, each a wake-up of the other side.
constexpr int kPipeBufferBytes = 1 << 20;
// Priority::kBelowThisProcess, in nice steps.
constexpr int kLowerPriorityBy = 10;

// A child that exits early must turn our writes into errors, not end this process.
void IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

// The data pipe and the one for the child's standard error, both closed on exec: the child
// gets its ends through dup2 alone, and no other child inherits them.
bool OpenPipes(int dataPipe[2], int errorPipe[2], std::string* error) {
  if (pipe2(dataPipe, O_CLOEXEC) != 0) {
    *error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    close(dataPipe[0]);
    close(dataPipe[1]);
    *error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The child's standard streams: `childEnd` as its input or its output, the null device as the
// other, and `errorEnd` as its standard error.
void ConnectStandardStreams(bool toChild, int childEnd, int errorEnd,
                            posix_spawn_file_actions_t* actions) {
  posix_spawn_file_actions_init(actions);
  if (toChild) {
    posix_spawn_file_actions_adddup2(actions, childEnd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions, childEnd, STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(actions, errorEnd, STDERR_FILENO);
}

// posix_spawnp's answer: 0 with the child's id in `pid`, or why argv[0] could not be started.
// The child starts a process group of its own: a terminal's Ctrl-C reaches its whole foreground
// group, and the child must end when plughost decides (an encoder finishing its file after
// plughost caught the interrupt), not with it. plughost ends its children itself (the
// destructor, or Leftovers.h when it ends at once).
int Spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t& actions,
          ChildProcess::Priority priority, pid_t* pid) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  int status = 0;
  auto spawn = [&] {
    status = posix_spawnp(pid, args[0], &actions, &attributes, args.data(), environ);
  };
#ifdef __linux__
  if (priority == ChildProcess::Priority::kBelowThisProcess) {
    // Linux keeps the nice value per thread, and a child starts with that of the thread that
    // spawned it: spawning from a thread that lowered its own leaves every other thread of
    // this process as it was, and the child's own threads inherit the lower priority.
    std::thread spawner([&] {
      setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + kLowerPriorityBy);
      spawn();
    });
    spawner.join();
  } else {
    spawn();
  }
#else
  (void)priority;
  spawn();
#endif
  posix_spawnattr_destroy(&attributes);
  return status;
}

// Reads the child's standard error until it ends, keeping the last ChildErrorText::kLimit bytes.
void CollectErrorOutput(int fd, ChildErrorText* text) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text->Append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

struct ChildProcess::Native {
  pid_t pid = -1;
  int pipeFd = -1;
  int errorFd = -1;
  std::thread errorReader;
  int exitStatus = -1;
  int signal = 0;  // the signal that ended the child, 0 when it exited
  int leftoverSlot = -1;
  bool killed = false;
  bool waited = false;
};

ChildProcess::ChildProcess() : native(new Native) {}

ChildProcess::~ChildProcess() {
  if (native->pid > 0 && !native->waited) {
    Kill();
    Wait();
  }
  ClosePipe();
  if (native->errorReader.joinable()) native->errorReader.join();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, Pipe pipe, std::string* error,
                         Priority priority) {
  IgnoreBrokenPipes();
  int dataPipe[2];
  int errorPipe[2];
  if (!OpenPipes(dataPipe, errorPipe, error)) return false;
  const bool toChild = pipe == Pipe::kToChildInput;
  const int childEnd = toChild ? dataPipe[0] : dataPipe[1];
  const int ourEnd = toChild ? dataPipe[1] : dataPipe[0];

  posix_spawn_file_actions_t actions;
  ConnectStandardStreams(toChild, childEnd, errorPipe[1], &actions);
  pid_t pid = -1;
  const int status = Spawn(argv, actions, priority, &pid);
  posix_spawn_file_actions_destroy(&actions);
  close(childEnd);
  close(errorPipe[1]);
  if (status != 0) {
    close(ourEnd);
    close(errorPipe[0]);
    *error = status == ENOENT ? "not found" : std::strerror(status);
    return false;
  }
#ifdef F_SETPIPE_SZ
  // Best effort: an unprivileged process may be held to a smaller limit; the pipe still works.
  fcntl(ourEnd, F_SETPIPE_SZ, kPipeBufferBytes);
#endif
  native->pid = pid;
  native->leftoverSlot = RegisterChild(pid);
  native->pipeFd = ourEnd;
  native->errorFd = errorPipe[0];
  native->errorReader = std::thread([n = native.get(), text = &errorText] {
    CollectErrorOutput(n->errorFd, text);
    close(n->errorFd);
    n->errorFd = -1;
  });
  return true;
}

std::size_t ChildProcess::Read(void* buffer, std::size_t size) {
  std::size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (native->pipeFd >= 0 && done < size) {
    const ssize_t got = read(native->pipeFd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool ChildProcess::Write(const void* data, std::size_t size) {
  std::size_t done = 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (native->pipeFd >= 0 && done < size) {
    const ssize_t put = write(native->pipeFd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return done == size;
}

void ChildProcess::ClosePipe() {
  if (native->pipeFd >= 0) close(native->pipeFd);
  native->pipeFd = -1;
}

int ChildProcess::Wait() {
  if (native->pid <= 0) return -1;
  if (!native->waited) {
    int status = 0;
    while (waitpid(native->pid, &status, 0) < 0 && errno == EINTR) {
    }
    Reap(status);
  }
  return native->exitStatus;
}

void ChildProcess::Reap(int status) {
  ForgetChild(native->leftoverSlot);
  native->leftoverSlot = -1;
  native->waited = true;
  native->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  native->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (native->errorReader.joinable()) native->errorReader.join();
}

bool ChildProcess::WaitFor(double seconds) {
  if (native->pid <= 0 || native->waited) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(native->pid, &status, WNOHANG);
    if (ended == native->pid) {
      Reap(status);
      return true;
    }
    if (ended < 0 && errno != EINTR) return Wait(), true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::Kill() {
  if (native->pid > 0 && !native->waited && kill(native->pid, SIGKILL) == 0) {
    native->killed = true;
  }
}

std::string ChildProcess::Termination() const {
  if (native->killed) return "killed";
  if (native->signal == 0) return "";
  const char* name = strsignal(native->signal);
  return "signal " + std::to_string(native->signal) + (name ? std::string(" (") + name + ")" : "");
}

std::string OwnExecutablePath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace plughost
