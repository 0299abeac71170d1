// The module loads in a host that has none of plughost's own libraries. plughost links GLEW
// (and GLFW, the C++ runtime...), so a module that calls into one of them without linking it
// still loads and draws here, its symbols bound to plughost's copies, and fails in a real host.
// On Linux the module is loaded again by plughost-bareload (installed beside plughost): a
// process of the C runtime and the system's OpenGL alone, every symbol bound at load. On
// Windows, where a DLL names the DLL of each import, its import table is read: every DLL that
// is neither the system's nor beside the module is one a host cannot find.
#include <cctype>
#include <cstring>
#include <filesystem>

#include "client/ModuleFile.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/platform/ChildProcess.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace plughost::check {
namespace {

#ifndef _WIN32

constexpr const char* kExpected =
    "the module loads in a process without plughost's libraries (only the C runtime and the "
    "system's OpenGL, every symbol bound at load)";

constexpr const char* kBareLoad = "plughost-bareload";

// The sanitizer whose runtime a module built with it takes its symbols from, or "" when none:
// such a module loads only in a process that starts with that runtime.
std::string SanitizerOf(const std::vector<std::string>& undefined, std::string* symbol) {
  static const struct {
    const char* prefix;
    const char* name;
  } kRuntimes[] = {{"__asan_", "AddressSanitizer"},
                   {"__hwasan_", "HWAddressSanitizer"},
                   {"__tsan_", "ThreadSanitizer"},
                   {"__msan_", "MemorySanitizer"},
                   {"__ubsan_", "UndefinedBehaviorSanitizer"},
                   {"__sanitizer_", "a sanitizer"}};
  for (const auto& runtime : kRuntimes) {  // in order: AddressSanitizer brings UBSan along
    for (const std::string& name : undefined) {
      if (name.rfind(runtime.prefix, 0) != 0) continue;
      *symbol = name;
      return runtime.name;
    }
  }
  return "";
}

// The library plughost knows a symbol by its prefix (after any leading underscores), or "".
std::string KnownLibrary(const std::string& symbol) {
  static const struct {
    const char* prefix;
    const char* library;
  } kLibraries[] = {{"glew", "GLEW"},
                    {"GLEW", "GLEW"},
                    {"glfw", "GLFW"},
                    {"png_", "libpng"},
                    {"jpeg_", "libjpeg"}};
  const std::size_t start = symbol.find_first_not_of('_');
  if (start == std::string::npos) return "";
  for (const auto& known : kLibraries) {
    if (symbol.compare(start, std::strlen(known.prefix), known.prefix) == 0) return known.library;
  }
  return "";
}

// The file in this process that provides `symbol` (the library plughost itself loads for it),
// or "".
std::string ProvidingFile(const std::string& symbol) {
  void* address = dlsym(RTLD_DEFAULT, symbol.c_str());
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname) return "";
  return std::filesystem::path(info.dli_fname).filename().string();
}

// What the loader said, in words that name the library and the fix where plughost knows them.
std::string Explain(const std::string& loaderText) {
  const std::string marker = "undefined symbol: ";
  const std::size_t at = loaderText.find(marker);
  if (at == std::string::npos) return "it does not load: " + loaderText;
  const std::size_t start = at + marker.size();
  const std::string symbol =
      loaderText.substr(start, loaderText.find_first_of(", \n", start) - start);
  const std::string library = KnownLibrary(symbol);
  const std::string file = ProvidingFile(symbol);
  std::string text = "undefined symbol " + symbol;
  if (library.empty() && file.empty()) return text + " (" + loaderText + ")";
  text += ": it is " + (library.empty() ? "from " + file : library + "'s");
  if (!library.empty() && !file.empty()) text += " (" + file + ")";
  return text + ", which plughost loads for itself and a host need not: link it, or load it " +
         "yourself";
}

void LoadAlone(CheckContext& context) {
  const std::string& path = context.Module().Path();
  const std::string loader =
      (std::filesystem::path(OwnExecutablePath()).parent_path() / kBareLoad).string();
  std::error_code error;
  if (!std::filesystem::is_regular_file(loader, error)) {
    context.Skip(std::string(kBareLoad) + " is not beside plughost (" + loader +
                 "): install plughost whole");
    return;
  }
  std::string symbol;
  const std::string sanitizer = SanitizerOf(client::UndefinedSymbols(path), &symbol);
  if (!sanitizer.empty()) {
    context.Skip("the module is built with " + sanitizer + " (it takes " + symbol +
                 " from its runtime), which only a process started with that runtime loads");
    return;
  }
  context.Call(std::string(kBareLoad) + ": dlopen with RTLD_NOW | RTLD_LOCAL");
  std::string output, errorOutput, startError;
  int status = -1;
  // A name without a slash would send dlopen searching the library path instead.
  const std::string file = std::filesystem::absolute(path, error).string();
  if (!RunAndCollect({loader, file}, &output, &status, &errorOutput, &startError)) {
    context.Skip("cannot start " + loader + ": " + startError);
    return;
  }
  if (status == 0) return;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (output.empty()) {
    output = (status < 0 ? "ended by a signal" : "exit status " + std::to_string(status)) +
             (errorOutput.empty() ? "" : ": " + errorOutput);
  }
  context.Fail(kExpected, Explain(output));
}

#else

constexpr const char* kExpected =
    "the module imports only DLLs a host has: the system's, and those beside the module";

// DLLs every Windows system has (the Windows API's, OpenGL's, the C runtime's), and the Visual
// C++ runtime, which every host built with Visual C++ brings; compared without regard to case.
bool IsSystemDll(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.rfind("api-ms-win-", 0) == 0 || name.rfind("ext-ms-", 0) == 0) return true;
  static const char* const kSystem[] = {
      "kernel32.dll",     "user32.dll",         "gdi32.dll",   "opengl32.dll", "msvcrt.dll",
      "ucrtbase.dll",     "advapi32.dll",       "shell32.dll", "ole32.dll",    "oleaut32.dll",
      "ws2_32.dll",       "winmm.dll",          "ntdll.dll",   "comctl32.dll", "comdlg32.dll",
      "shlwapi.dll",      "version.dll",        "bcrypt.dll",  "imm32.dll",    "dwmapi.dll",
      "uxtheme.dll",      "setupapi.dll",       "crypt32.dll", "dxgi.dll",     "d3d11.dll",
      "dbghelp.dll",      "psapi.dll",          "userenv.dll", "secur32.dll",  "mfplat.dll",
      "vcruntime140.dll", "vcruntime140_1.dll", "msvcp140.dll"};
  for (const char* system : kSystem) {
    if (name == system) return true;
  }
  return false;
}

// How to do without `dll`: MinGW's runtime linked in, GLEW shipped or linked in.
std::string DllFix(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.rfind("libgcc_s_", 0) == 0 || name.rfind("libstdc++", 0) == 0 ||
      name.rfind("libwinpthread", 0) == 0) {
    return "MinGW's runtime: link with -static-libgcc -static-libstdc++ (or -static)";
  }
  if (name.rfind("glew32", 0) == 0) {
    return "GLEW: ship it beside the module, or link GLEW statically (glew32s, GLEW_STATIC)";
  }
  return "ship it beside the module, or link it statically";
}

void ReadImports(CheckContext& context) {
  const std::string& path = context.Module().Path();
  std::vector<std::string> dlls;
  std::string error;
  if (!client::ImportedDlls(path, &dlls, &error)) {
    context.Fail("the module's import table reads", error);
    return;
  }
  const std::filesystem::path folder = std::filesystem::u8path(path).parent_path();
  std::string missing;
  for (const std::string& dll : dlls) {
    std::error_code ignored;
    if (IsSystemDll(dll) ||
        std::filesystem::exists(folder / std::filesystem::u8path(dll), ignored)) {
      continue;
    }
    missing += (missing.empty() ? "" : "; ") + dll + " (" + DllFix(dll) + ")";
  }
  if (missing.empty()) return;
  context.Fail(kExpected,
               "it imports DLLs that are neither the system's nor beside it: " + missing);
}

#endif

class Dependencies final : public Check {
 public:
  CheckInfo Info() const override {
    return {"dependencies", "loading", 1,
            "loads without plughost's own libraries (GLEW, the C++ runtime)", false};
  }
  void Run(CheckContext& context) const override {
#ifndef _WIN32
    LoadAlone(context);
#else
    ReadImports(context);
#endif
  }
};

CHECK_REGISTER(Dependencies);

}  // namespace
}  // namespace plughost::check
