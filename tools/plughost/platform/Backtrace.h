// The crashing thread's call stack, collected and named inside a crash handler: no allocation
// and no lock of its own. Each frame is named as the loader knows it: the file it lies in and
// the nearest exported (dynamic) symbol below it, mangled as the file holds it, and whether the
// file is a module this process loaded (client/LoadedModules.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plughost {

constexpr int kMaxCrashFrames = 48;

// Texts point into the loader's own tables: valid until the crashed process ends.
struct CrashFrame {
  std::uintptr_t address = 0;        // the faulting instruction for the first, else a return
  const char* file = "";             // "" when no loaded file holds the address
  std::uintptr_t fileBase = 0;       // where that file is mapped
  const char* symbol = "";           // "" when the file exports none below the address
  std::uintptr_t symbolAddress = 0;  //
  bool inModule = false;
};

// Loads what collecting needs ahead (glibc loads its unwinder on first use), so that the
// handler does not have to.
void PrepareCrashFrames();
// The frames from the one that crashed outwards, at most `capacity`: from the signal's context
// (the third argument of an SA_SIGINFO handler; on Windows the exception's CONTEXT).
int CollectCrashFrames(void* context, CrashFrame* frames, int capacity);

// One frame as a backtrace line shows it, into `out` (always terminated):
// "#2 [module] Effect.so: effect::Draw()+0x1c", "#5 libc.so.6+0x29d90". `shownSymbol`, when
// given, stands for the frame's mangled symbol (its demangled form).
void FormatCrashFrame(int index, const CrashFrame& frame, const char* shownSymbol, char* out,
                      std::size_t size);
// A mangled C++ name's qualified name without parameter types ("a::B::f(...)", "a::f()"),
// demangled in place into `out` without allocating: false (out untouched) for names it does
// not take apart (templates, operators, special names), which are then shown as they are.
bool DemangleSimply(const char* mangled, char* out, std::size_t size);

}  // namespace plughost
