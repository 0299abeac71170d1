// The module runs on the host's threads only. (a) It leaves no thread of its own running: the
// process's threads are counted before the module's first instance and again after instances
// have been created, drawn and destroyed (from level 5 after copies of the module have been
// loaded, used and unloaded too); more threads afterwards were started by the module and left
// running. (b) It writes its log lines on the thread that called it: every line's thread is
// noted while the module is driven (ReleaseModule and InitModule with every load-time answer,
// instances, frames), and a line from any other thread is quoted.
//
// The GL driver starts threads of its own, some only on the first compile or draw (Mesa's
// llvmpipe and its shader cache), which must not count against the module. So the host warms
// the driver up first with a program and a draw of its own (not with an instance of the module,
// whose leaked thread would then hide in the count it is compared with), and the count is taken
// after that. Should the driver still start a thread during the module's first instance, that
// thread stays while the next instances come and go, whereas a module that leaks leaks again:
// the count is therefore taken once more after the first cycle. Growth after it fails; growth
// during the first cycle only is a warning (a driver's late thread, or one the module keeps).
#include <GL/glew.h>

#include <mutex>
#include <thread>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/ModuleAnswers.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/ThreadCount.h"
#include "tools/plughost/gl/InputTexture.h"
#include "tools/plughost/gl/PassThroughCopy.h"

namespace plughost::check {
namespace {

constexpr int kCycles[] = {0, 0, 3, 3, 4, 6, 8, 10, 12, 14, 16};
constexpr std::uint32_t kWidth = 64, kHeight = 48;

#ifdef _WIN32
// Windows' loader keeps worker threads of its own for a while after LoadLibrary: the threads
// are counted before the reloads there, which then show only what they log.
constexpr bool kCountAfterReloads = false;
#else
constexpr bool kCountAfterReloads = true;
#endif

int ReloadsAt(int level) {
  return level >= 5 ? level - 3 : 0;
}

// The log lines written on a thread other than the one driving the module.
struct LogThreads {
  std::mutex mutex;
  std::thread::id host;
  std::vector<std::string> foreign;
};

LogThreads& Noted() {
  static LogThreads noted;
  return noted;
}

void NoteLogLine(const char* line) {
  {
    LogThreads& noted = Noted();
    std::lock_guard<std::mutex> lock(noted.mutex);
    if (std::this_thread::get_id() != noted.host) noted.foreign.emplace_back(line ? line : "");
  }
  client::ModuleLog::Receiver()(line);  // the lines still go where the host keeps them
}

// Installs NoteLogLine on a module for as long as it lives; puts the host's receiver back.
class LogThreadWatch {
 public:
  explicit LogThreadWatch(const client::PluginModule& module) : module(module) {
    {
      std::lock_guard<std::mutex> lock(Noted().mutex);
      Noted().host = std::this_thread::get_id();
    }
    installed = module.InstallLogCallback(NoteLogLine);
  }
  ~LogThreadWatch() {
    if (installed) module.InstallLogCallback(client::ModuleLog::Receiver());
  }
  LogThreadWatch(const LogThreadWatch&) = delete;
  LogThreadWatch& operator=(const LogThreadWatch&) = delete;
  // The first line from another thread; false when there is none.
  static bool Foreign(std::string* line) {
    std::lock_guard<std::mutex> lock(Noted().mutex);
    if (Noted().foreign.empty()) return false;
    *line = Noted().foreign.front();
    return true;
  }

 private:
  const client::PluginModule& module;
  bool installed = false;
};

// Starts the driver's own threads: a program of the host's compiled, linked and drawn with.
bool WarmUpDriver(CheckContext& context, DrawingRig& bench) {
  context.Call("the host compiles a program of its own and draws with it");
  InputTexture texture;
  texture.Create(kWidth, kHeight);
  PassThroughCopy copy;
  std::string error;
  if (!copy.Create(&error)) {
    context.Fail("a program of the host's own", error);
    return false;
  }
  copy.Draw(texture.Info(), bench.Frame().hostFramebuffer);
  bench.Pixels();
  copy.Destroy();
  glFinish();
  return true;
}

// One instance of `module` created, drawn twice and destroyed.
bool Cycle(CheckContext& context, client::PluginModule& module, DrawingRig& bench, int cycle) {
  client::InstanceSession session;
  if (!StartSession(context, module, &session, kWidth, kHeight)) return false;
  for (int frame = 0; frame < 2; ++frame) {
    if (!Draw(context, session, bench, 0.04 * (2 * cycle + frame))) return false;
  }
  context.Call("DestroyInstance");
  session.End();
  return true;
}

// A fresh copy of the module loaded, asked everything, used and unloaded, its log watched.
bool Reload(CheckContext& context, DrawingRig& bench, int cycle) {
  context.Call("load the module again from a fresh copy of its file (" + std::string(kLoadCall) +
               ")");
  client::PluginModule again;
  std::string error;
  if (!again.Load(context.Module().Path(), &error, client::Loading::kPrivateCopy)) {
    context.Fail("the module loads again", error);
    return false;
  }
  {
    LogThreadWatch watch(again);
    context.Call("every identity and parameter query");
    ReadAnswers(again);
    if (!Cycle(context, again, bench, cycle)) return false;
  }
  context.Call("ReleaseModule, unload the copy");
  return true;
}

// ReleaseModule and InitModule, and every answer a host reads at load, asked again.
void LoadTimeAnswers(CheckContext& context) {
  context.Call("ReleaseModule, InitModule, every identity and parameter query");
  context.Module().Call(FunctionCode::ReleaseModule);
  context.Module().Call(FunctionCode::InitModule);
  ReadAnswers(context.Module());
}

int Count(CheckContext& context) {
  const char* why = "";
  const int count = ThreadsOfProcess(&why);
  if (count < 0) context.Skip(std::string("the threads of the process cannot be counted: ") + why);
  return count;
}

class Threads final : public Check {
 public:
  CheckInfo Info() const override {
    return {"threads", "threads", 2,
            "no thread left running; log lines written on the calling thread", true};
  }
  std::string Intensity(int level) const override {
    std::string text = std::to_string(kCycles[level]) + " instance cycles";
    if (ReloadsAt(level) > 0) text += ", " + std::to_string(ReloadsAt(level)) + " reloads";
    return text;
  }
  void Run(CheckContext& context) const override {
    DrawingRig bench;
    if (!MakeRig(context, kWidth, kHeight, &bench)) return;
    if (!WarmUpDriver(context, bench)) return;
    const int before = Count(context);
    if (before < 0) return;
    LogThreadWatch watch(context.Module());
    LoadTimeAnswers(context);
    int afterFirst = before;
    for (int cycle = 0; cycle < kCycles[context.Level()]; ++cycle) {
      if (!Cycle(context, context.Module(), bench, cycle)) return;
      if (cycle == 0) afterFirst = Count(context);
    }
    int after = kCountAfterReloads ? 0 : Count(context);
    for (int reload = 0; reload < ReloadsAt(context.Level()); ++reload) {
      if (!Reload(context, bench, reload)) return;
    }
    if (kCountAfterReloads) after = Count(context);
    if (!NoneLeft(context, before, afterFirst, after)) return;
    std::string line;
    if (LogThreadWatch::Foreign(&line)) {
      context.Fail("every log line written on the thread that called the module",
                   "\"" + line + "\" came from another thread");
    }
  }

 private:
  // False after failing the check when the count grew after the first instance; a thread the
  // first instance left (the driver's, or one the module keeps for good) is worth a warning.
  static bool NoneLeft(CheckContext& context, int before, int afterFirst, int after) {
    const std::string counts = " (" + std::to_string(before) + " before the first instance, " +
                               std::to_string(afterFirst) + " after it, " + std::to_string(after) +
                               " after the last)";
    if (after > afterFirst) {
      context.Fail("no thread of the module's left running after its instances are destroyed",
                   std::to_string(after - before) + " more threads than before" + counts);
      return false;
    }
    if (after > before) {
      context.Warn(std::to_string(after - before) +
                   " more threads after the first instance, no more after the next" + counts +
                   ": the driver's, started late, or one the module keeps for good");
    }
    return true;
  }
};

CHECK_REGISTER(Threads);

}  // namespace
}  // namespace plughost::check
