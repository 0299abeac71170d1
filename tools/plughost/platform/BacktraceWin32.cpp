#include <windows.h>

#include "client/LoadedModules.h"
#include "tools/plughost/platform/Backtrace.h"

// The frames are unwound from the exception's context with the unwind data every x64 function
// that touches the stack carries (RtlVirtualUnwind); other machines collect none. DLLs seldom
// carry symbols the loader could read, so names come from each file's export table, as
// exported functions are what a module's author can name anyway.
namespace plughost {

namespace {

// A frame's file name, one buffer for each frame: the handler does not allocate.
char fileNames[kMaxCrashFrames][MAX_PATH * 3];

// The nearest function `module` exports at or below `address`: none when it exports none there.
void NameFromExports(HMODULE module, std::uintptr_t address, CrashFrame* frame) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return;
  const IMAGE_DATA_DIRECTORY& table =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (table.VirtualAddress == 0 || table.Size == 0) return;
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + table.VirtualAddress);
  const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    if (ordinals[i] >= exports->NumberOfFunctions) continue;
    const DWORD rva = functions[ordinals[i]];
    // A forwarded export names another DLL's function: its address lies in the table.
    if (rva >= table.VirtualAddress && rva < table.VirtualAddress + table.Size) continue;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + rva;
    if (at <= address && at > frame->symbolAddress) {
      frame->symbolAddress = at;
      frame->symbol = reinterpret_cast<const char*>(base + names[i]);
    }
  }
}

// The file holding `lookup` (the instruction, or the call before a return address).
void Name(int index, std::uintptr_t lookup, CrashFrame* frame) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(lookup), &module)) {
    return;
  }
  wchar_t wide[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, wide, MAX_PATH);
  char* name = fileNames[index];
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), name,
                          static_cast<int>(sizeof fileNames[index]) - 1, nullptr, nullptr);
  name[bytes > 0 ? bytes : 0] = '\0';
  frame->file = name;
  frame->fileBase = reinterpret_cast<std::uintptr_t>(module);
  frame->inModule = client::IsLoadedModule(module);
  NameFromExports(module, lookup, frame);
}

}  // namespace

void PrepareCrashFrames() {}

int CollectCrashFrames(void* context, CrashFrame* frames, int capacity) {
#if defined(__x86_64__) || defined(_M_X64)
  if (!context) return 0;
  CONTEXT current = *static_cast<const CONTEXT*>(context);
  ULONG_PTR stackLow = 0, stackHigh = 0;
  GetCurrentThreadStackLimits(&stackLow, &stackHigh);
  int used = 0;
  while (used < capacity && current.Rip != 0) {
    CrashFrame& frame = frames[used];
    frame = CrashFrame();
    frame.address = current.Rip;
    Name(used, used == 0 ? current.Rip : current.Rip - 1, &frame);
    ++used;
    const DWORD64 stackBefore = current.Rsp;
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(current.Rip, &imageBase, nullptr);
    if (function) {
      PVOID handlerData = nullptr;
      DWORD64 establisher = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, current.Rip, function, &current, &handlerData,
                       &establisher, nullptr);
    } else if (current.Rsp >= stackLow && current.Rsp + 8 <= stackHigh) {
      // A leaf function, or code without unwind data: the return address is on top.
      current.Rip = *reinterpret_cast<const DWORD64*>(current.Rsp);
      current.Rsp += 8;
    } else {
      break;
    }
    // The stack only grows back towards its base; anything else is a broken chain.
    if (current.Rsp <= stackBefore || current.Rsp > stackHigh) break;
  }
  return used;
#else
  (void)context;
  (void)frames;
  (void)capacity;
  return 0;
#endif
}

}  // namespace plughost
