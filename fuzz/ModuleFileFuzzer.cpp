// libFuzzer target over the module-file layout check (client/ModuleFile.h): every input is a
// module file's bytes, written to a scratch file and checked as an ELF module and as a PE one, and
// searched for a mangled plugMain as plughost searches a module that exports none. Beyond the
// sanitizers' own checks it holds the check to its contract: a refusal is one line of text; a
// file is taken only when it holds the header of its format; a file of the other format, and
// one of neither format checked as a DLL, is refused; a name found is a mangled plugMain.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/ModuleFile.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "module_file_fuzzer: broken contract: %s\n", what);
  std::abort();
}

const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/module-file-fuzz-" +
           std::to_string(getpid());
  }();
  return path;
}

bool WriteScratch(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(ScratchPath().c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

void CheckAs(client::ModuleFormat format, const std::uint8_t* data, std::size_t size) {
  std::string error;
  const bool taken = client::CheckModuleFile(ScratchPath(), format, &error);
  if (!taken) {
    Check(!error.empty(), "a refusal without a reason");
    Check(error.find('\n') == std::string::npos, "a reason of more than one line");
    return;
  }
  const bool elf = size >= 4 && std::memcmp(data,
                                            "\x7f"
                                            "ELF",
                                            4) == 0;
  const bool pe = size >= 2 && data[0] == 'M' && data[1] == 'Z';
  if (format == client::ModuleFormat::kPe) {
    Check(pe, "a DLL taken without an MZ header");
    Check(size >= 64, "a DLL taken without its whole DOS header");
  } else {
    Check(!pe, "a DLL taken as an ELF module");
    const std::size_t headerSize = size > 4 && data[4] == 1 ? 52 : 64;
    Check(!elf || size >= headerSize, "an ELF module taken without its whole header");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Written for each input and removed after it: only a failing input leaves it behind.
  if (!WriteScratch(data, size)) return 0;
  CheckAs(client::ModuleFormat::kElf, data, size);
  CheckAs(client::ModuleFormat::kPe, data, size);
  const std::string mangled = client::MangledExport(ScratchPath(), "plugMain");
  Check(mangled.empty() ||
            (mangled.rfind("_Z", 0) == 0 && mangled.find("8plugMain") != std::string::npos),
        "a name found that is no mangled plugMain");
  std::remove(ScratchPath().c_str());
  return 0;
}
