#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

#include "client/Win32Text.h"
#include "tools/plughost/platform/ChildProcess.h"
#include "tools/plughost/platform/Leftovers.h"

namespace plughost {

using client::SystemErrorText;
using client::WidenText;

namespace {

// Room for a good part of a video frame, so the encoder and plughost do not take turns.
constexpr DWORD kPipeBufferBytes = 1 << 20;
// One ReadFile or WriteFile moves at most this much (the calls take a DWORD).
constexpr std::size_t kMaximumTransfer = 1 << 30;
// Exit codes from here up are NTSTATUS failures (access violation, ...): the child crashed.
constexpr DWORD kFirstCrashStatus = 0xC0000000;

// Children inherit every inheritable handle that exists while they are created. Starts are
// taken one at a time, and each closes its child's ends before the next begins, so a child
// never holds another child's pipe open (which would keep that pipe from ever ending).
std::mutex& StartMutex() {
  static std::mutex mutex;
  return mutex;
}

void CloseIfOpen(HANDLE* handle) {
  if (*handle) CloseHandle(*handle);
  *handle = nullptr;
}

// One argument as the C runtime and CommandLineToArgvW read it back: quoted when it holds
// blanks or quotes, with the backslashes before a quote doubled.
std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == argument.size()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(argument[i]);
  }
  quoted.push_back(L'"');
  return quoted;
}

std::wstring CommandLineFor(const std::vector<std::string>& argv) {
  std::wstring commandLine;
  for (const std::string& argument : argv) {
    if (!commandLine.empty()) commandLine.push_back(L' ');
    commandLine += QuoteArgument(WidenText(argument));
  }
  return commandLine;
}

// Our ends and the child's of the data pipe and of the one for its standard error. Only the
// child's ends are inheritable.
struct PipeEnds {
  HANDLE ourEnd = nullptr;
  HANDLE childEnd = nullptr;
  HANDLE ourErrorEnd = nullptr;
  HANDLE childErrorEnd = nullptr;
};

bool CreatePipes(bool toChild, SECURITY_ATTRIBUTES* inheritable, PipeEnds* ends,
                 std::string* error) {
  HANDLE dataRead = nullptr, dataWrite = nullptr;
  if (!CreatePipe(&dataRead, &dataWrite, inheritable, kPipeBufferBytes)) {
    *error = "cannot create a pipe: " + SystemErrorText(GetLastError());
    return false;
  }
  if (!CreatePipe(&ends->ourErrorEnd, &ends->childErrorEnd, inheritable, 0)) {
    *error = "cannot create a pipe: " + SystemErrorText(GetLastError());
    CloseIfOpen(&dataRead);
    CloseIfOpen(&dataWrite);
    return false;
  }
  ends->ourEnd = toChild ? dataWrite : dataRead;
  ends->childEnd = toChild ? dataRead : dataWrite;
  SetHandleInformation(ends->ourEnd, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(ends->ourErrorEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// Starts the child with `input`, `output` and `errorOutput` as its standard streams. False with
// GetLastError's code in `createError` when it cannot be started.
bool CreateChild(std::wstring& commandLine, HANDLE input, HANDLE output, HANDLE errorOutput,
                 ChildProcess::Priority priority, PROCESS_INFORMATION* started,
                 DWORD* createError) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errorOutput;
  // No application name: CreateProcess looks argv[0] up itself (beside plughost, the current
  // folder, the system folders, PATH) and adds ".exe". A process group of its own keeps the
  // console's Ctrl-C from the child: plughost decides when it ends.
  const DWORD flags =
      CREATE_NEW_PROCESS_GROUP |
      (priority == ChildProcess::Priority::kBelowThisProcess ? BELOW_NORMAL_PRIORITY_CLASS : 0);
  const BOOL created = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, flags,
                                      nullptr, nullptr, &startup, started);
  *createError = GetLastError();
  return created != 0;
}

// Reads the child's standard error until the child has ended and the pipe holds nothing more,
// keeping the last ChildErrorText::kLimit bytes. It does not wait for the pipe to end: a process
// the child started (wine's desktop process, the first time a child opens a window) can inherit the
// child's standard error and keep the pipe open long after the child is gone.
void CollectErrorOutput(HANDLE pipe, HANDLE process, ChildErrorText* text) {
  char chunk[4096];
  for (;;) {
    DWORD available = 0;
    // Fails once every writer has closed its end: the ordinary end.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return;
    if (available == 0) {
      // Everything the child wrote is in the pipe before it ends.
      if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0 &&
          PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
        return;
      }
      continue;
    }
    DWORD got = 0;
    if (!ReadFile(pipe, chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr)) return;
    text->Append(chunk, got);
  }
}

}  // namespace

struct ChildProcess::Native {
  HANDLE process = nullptr;
  HANDLE pipe = nullptr;
  HANDLE errorPipe = nullptr;
  std::thread errorReader;
  int exitStatus = -1;
  DWORD exitCode = 0;
  bool waited = false;
  bool killed = false;
  int leftoverSlot = -1;
};

ChildProcess::ChildProcess() : native(new Native) {}

ChildProcess::~ChildProcess() {
  if (native->process && !native->waited) {
    Kill();
    Wait();
  }
  ClosePipe();
  if (native->errorReader.joinable()) native->errorReader.join();
  CloseIfOpen(&native->process);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, Pipe pipe, std::string* error,
                         Priority priority) {
  std::wstring commandLine = CommandLineFor(argv);
  const bool toChild = pipe == Pipe::kToChildInput;

  std::lock_guard<std::mutex> lock(StartMutex());
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  PipeEnds ends;
  if (!CreatePipes(toChild, &inheritable, &ends, error)) return false;
  HANDLE nullDevice =
      CreateFileW(L"NUL", toChild ? GENERIC_WRITE : GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (nullDevice == INVALID_HANDLE_VALUE) nullDevice = nullptr;

  PROCESS_INFORMATION started{};
  DWORD createError = 0;
  const bool created = CreateChild(commandLine, toChild ? ends.childEnd : nullDevice,
                                   toChild ? nullDevice : ends.childEnd, ends.childErrorEnd,
                                   priority, &started, &createError);
  CloseIfOpen(&ends.childEnd);
  CloseIfOpen(&ends.childErrorEnd);
  CloseIfOpen(&nullDevice);
  if (!created) {
    CloseIfOpen(&ends.ourEnd);
    CloseIfOpen(&ends.ourErrorEnd);
    *error = createError == ERROR_FILE_NOT_FOUND || createError == ERROR_PATH_NOT_FOUND
                 ? "not found"
                 : SystemErrorText(createError);
    return false;
  }
  CloseHandle(started.hThread);
  native->process = started.hProcess;
  native->leftoverSlot = RegisterChild(static_cast<long>(started.dwProcessId));
  native->pipe = ends.ourEnd;
  native->errorPipe = ends.ourErrorEnd;
  native->errorReader = std::thread([n = native.get(), text = &errorText] {
    CollectErrorOutput(n->errorPipe, n->process, text);
    CloseIfOpen(&n->errorPipe);
  });
  return true;
}

std::size_t ChildProcess::Read(void* buffer, std::size_t size) {
  std::size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (native->pipe && done < size) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(size - done, kMaximumTransfer));
    // The pipe ends with ERROR_BROKEN_PIPE once the child has closed its output.
    if (!ReadFile(native->pipe, bytes + done, wanted, &got, nullptr)) break;
    done += got;
  }
  return done;
}

bool ChildProcess::Write(const void* data, std::size_t size) {
  std::size_t done = 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (native->pipe && done < size) {
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(size - done, kMaximumTransfer));
    // A child that stopped reading fails the write (ERROR_NO_DATA); nothing is raised.
    if (!WriteFile(native->pipe, bytes + done, wanted, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return done == size;
}

void ChildProcess::ClosePipe() {
  CloseIfOpen(&native->pipe);
}

int ChildProcess::Wait() {
  if (!native->process) return -1;
  if (!native->waited) {
    WaitForSingleObject(native->process, INFINITE);
    DWORD code = 0;
    const bool known = GetExitCodeProcess(native->process, &code) != 0;
    Reap(known ? static_cast<int>(code) : -1);
  }
  return native->exitStatus;
}

void ChildProcess::Reap(int status) {
  ForgetChild(native->leftoverSlot);
  native->leftoverSlot = -1;
  const DWORD code = static_cast<DWORD>(status);
  native->waited = true;
  native->exitCode = code;
  // Killed or crashed stands where POSIX has "ended by a signal".
  native->exitStatus =
      status == -1 || native->killed || code >= kFirstCrashStatus ? -1 : static_cast<int>(code);
  if (native->errorReader.joinable()) native->errorReader.join();
}

bool ChildProcess::WaitFor(double seconds) {
  if (!native->process || native->waited) return true;
  const double milliseconds = seconds * 1000.0;
  const DWORD wait = milliseconds >= 4e9 ? INFINITE : static_cast<DWORD>(milliseconds);
  if (WaitForSingleObject(native->process, wait) != WAIT_OBJECT_0) return false;
  Wait();
  return true;
}

std::string ChildProcess::Termination() const {
  if (native->killed) return "killed";
  if (native->exitCode < kFirstCrashStatus) return "";
  char text[32];
  std::snprintf(text, sizeof text, "exception 0x%08lX",
                static_cast<unsigned long>(native->exitCode));
  return text;
}

std::string OwnExecutablePath() {
  // In the ANSI code page, as argv and every other path here (Win32Text.h).
  std::string path(32768, '\0');
  const DWORD length = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return "";
  path.resize(length);
  return path;
}

void ChildProcess::Kill() {
  if (native->process && !native->waited && TerminateProcess(native->process, 1)) {
    native->killed = true;
  }
}

}  // namespace plughost
