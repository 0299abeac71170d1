#include <dlfcn.h>
#include <execinfo.h>
#include <ucontext.h>

#include "client/LoadedModules.h"
#include "tools/plughost/platform/Backtrace.h"

namespace plughost {

namespace {

// The instruction the signal interrupted; 0 where this build does not know the context's layout.
std::uintptr_t InterruptedAt(void* context) {
  const auto* user = static_cast<const ucontext_t*>(context);
  if (!user) return 0;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.pc);
#else
  return 0;
#endif
}

// dladdr takes the loader's lock, which only a thread inside the loader holds, and that thread
// lets it go: the crashing thread, if it is the one, takes it again (it is recursive).
void Name(CrashFrame* frame, std::uintptr_t lookup) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(lookup), &info)) return;
  frame->file = info.dli_fname ? info.dli_fname : "";
  frame->fileBase = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  frame->symbol = info.dli_sname ? info.dli_sname : "";
  frame->symbolAddress = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
  frame->inModule = client::IsLoadedModule(info.dli_fbase);
}

}  // namespace

void PrepareCrashFrames() {
  void* first[1];
  backtrace(first, 1);
}

int CollectCrashFrames(void* context, CrashFrame* frames, int capacity) {
  void* raw[kMaxCrashFrames + 8];
  const int count = backtrace(raw, kMaxCrashFrames + 8);
  // The handler's own frames and the signal's trampoline come before the interrupted one.
  const std::uintptr_t interrupted = InterruptedAt(context);
  int from = 0;
  for (int i = 0; i < count && interrupted && from == 0; ++i) {
    if (reinterpret_cast<std::uintptr_t>(raw[i]) == interrupted) from = i;
  }
  int used = 0;
  for (int i = from; i < count && used < capacity; ++i) {
    CrashFrame& frame = frames[used];
    frame = CrashFrame();
    frame.address = reinterpret_cast<std::uintptr_t>(raw[i]);
    // A return address can be the first byte after its function: its call is the byte before.
    Name(&frame, i == from && interrupted ? frame.address : frame.address - 1);
    ++used;
  }
  return used;
}

}  // namespace plughost
